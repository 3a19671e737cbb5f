# The window side's plain C++ rules (serving the embedded files, the command bridge, the
# navigation rule, the window facilities, the badge overlay) and the build-time asset embedder.
# Included by the window host and by its tests, so the rules are also tested in builds without
# the window (the sanitizer configuration).
include_guard(GLOBAL)

set(QUILLMOOR_WINDOW_SRC ${PROJECT_SOURCE_DIR}/src/window)

if(CMAKE_CROSSCOMPILING)
  # The cross build links its runtime in; zlib too (Debian's libz-mingw-w64-dev).
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

add_library(quillmoor_window_core STATIC
  ${QUILLMOOR_WINDOW_SRC}/asset_catalog.cpp
  ${QUILLMOOR_WINDOW_SRC}/bridge.cpp
  ${QUILLMOOR_WINDOW_SRC}/bridge_script.cpp
  ${QUILLMOOR_WINDOW_SRC}/facility_commands.cpp
  ${QUILLMOOR_WINDOW_SRC}/icon_overlay.cpp
  ${QUILLMOOR_WINDOW_SRC}/navigation_policy.cpp)
target_include_directories(quillmoor_window_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillmoor_window_core PUBLIC quillmoor_logic quillmoor_platform_api nlohmann_json::nlohmann_json
                      ZLIB::ZLIB PRIVATE quillmoor_warnings)

if(WIN32)
  # Windows: besides the rules above, single instance over a named mutex and a message-only
  # window, and the window system's extras (taskbar overlay, title bar colours, bringing the window
  # forward, the default handler for addresses) that the WebView2 host calls. Plain Win32, so they
  # are built and tested without a web view. The asset embedder is a build-time tool of the host's,
  # so it is not cross-built.
  add_library(quillmoor_single_instance STATIC ${QUILLMOOR_WINDOW_SRC}/windows.single_instance.cpp)
  target_include_directories(quillmoor_single_instance PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quillmoor_single_instance PUBLIC quillmoor_platform_windows nlohmann_json::nlohmann_json
                        user32 PRIVATE quillmoor_warnings)
  add_library(quillmoor_window_windows STATIC
    ${QUILLMOOR_WINDOW_SRC}/windows.taskbar.cpp
    ${QUILLMOOR_WINDOW_SRC}/windows.window_extras.cpp)
  target_include_directories(quillmoor_window_windows PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quillmoor_window_windows PUBLIC quillmoor_window_core quillmoor_platform_windows
                        ole32 shell32 dwmapi uuid user32 gdi32 PRIVATE quillmoor_warnings)
  return()
endif()

# Single instance over a Unix socket: POSIX only, no toolkit.
add_library(quillmoor_single_instance STATIC ${QUILLMOOR_WINDOW_SRC}/posix.single_instance.cpp)
target_include_directories(quillmoor_single_instance PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillmoor_single_instance PUBLIC quillmoor_platform_posix nlohmann_json::nlohmann_json
                      PRIVATE quillmoor_warnings)

add_executable(quillmoor_embed_assets ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cpp)
target_link_libraries(quillmoor_embed_assets PRIVATE ZLIB::ZLIB quillmoor_warnings)

# quillmoor_embed_assets(TARGET FUNCTION FOLDER=PREFIX...): compiles the folders' files into
# TARGET, reachable through `quillmoor::EmbeddedBundle FUNCTION()`.
function(quillmoor_embed_assets target function)
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  set(out_bin ${CMAKE_CURRENT_BINARY_DIR}/${function}.bin)
  set(deps)
  foreach(spec IN LISTS ARGN)
    string(REGEX REPLACE "=[^=]*$" "" folder "${spec}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
    list(APPEND deps ${files})
  endforeach()
  add_custom_command(OUTPUT ${out_cpp} ${out_bin}
    COMMAND quillmoor_embed_assets ${out_cpp} ${out_bin} ${function} ${ARGN}
    DEPENDS quillmoor_embed_assets ${deps}
    COMMENT "Embedding ${function}"
    VERBATIM)
  set_source_files_properties(${out_cpp} PROPERTIES OBJECT_DEPENDS ${out_bin})
  target_sources(${target} PRIVATE ${out_cpp})
endfunction()
