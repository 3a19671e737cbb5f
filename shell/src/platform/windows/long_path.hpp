#pragma once
// Paths as the file system calls take them.

#include "result.hpp"

#include <string>

namespace quillmoor::windows {

// The full path of `path` (the current folder before a relative one, "." and ".." resolved the way
// Windows resolves them, "/" made "\"), with the long-path prefix "\\?\" when it is too long for
// the classic 260-character limit. A path that already has the prefix is left as it is.
[[nodiscard]] Result<std::wstring> native_path(const std::string& path);

}  // namespace quillmoor::windows
