# Cross-building the shell for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour,
# which the C++ standard library's threads need), running its programs under Wine.
#   cmake -S shell -B build/shell-windows -DCMAKE_TOOLCHAIN_FILE=shell/cmake/mingw-w64.toolchain.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLMOOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLMOOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLMOOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLMOOR_MINGW_PREFIX}-windres)

# Libraries and headers come from the mingw-w64 tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMOOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs link their runtime in, so Wine (or a Windows machine) needs no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the test programs through Wine; the Makefile's test-windows target gives it its own
# prefix (WINEPREFIX) and quiets it (WINEDEBUG).
find_program(QUILLMOOR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUILLMOOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMOOR_WINE})
endif()
