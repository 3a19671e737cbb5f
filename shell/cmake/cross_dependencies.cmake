# What a cross build takes from the host: Debian's packages are built for Linux, so the header-only
# JSON library is borrowed from the host's headers and GoogleTest is built from Debian's source
# package with the cross compiler.
include_guard(GLOBAL)

# Only the library's own folder is put on the include path: the host's /usr/include as a whole
# would shadow the target's C library.
set(QUILLMOOR_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "The cross build needs the JSON library's headers: apt-get install nlohmann-json3-dev")
endif()
file(MAKE_DIRECTORY ${QUILLMOOR_HOST_HEADERS})
file(CREATE_LINK /usr/include/nlohmann ${QUILLMOOR_HOST_HEADERS}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QUILLMOOR_HOST_HEADERS})

set(QUILLMOOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
if(NOT EXISTS ${QUILLMOOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "The cross build needs GoogleTest's sources: apt-get install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUILLMOOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest names its targets GTest::gtest and GTest::gtest_main itself.
