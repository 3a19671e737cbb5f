#pragma once
// The platform of the system the shell is built for, under one name for code that runs on every
// system (the program's start-up, the test helpers); CMake puts this folder's or the Windows
// folder's copy on the include path.

#include "posix_platform.hpp"

namespace quillmoor {

using NativePlatform = posix::PosixPlatform;
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;

}  // namespace quillmoor
