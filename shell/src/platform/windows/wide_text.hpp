#pragma once
// Texts between the shell (UTF-8) and the system (UTF-16).
//
// Windows names and environment values may hold unpaired surrogates, which no UTF-8 text can
// carry. They travel as WTF-8 (a lone surrogate written as its own three bytes), so such a path
// still reaches the file it names, and the shell's UTF-8 check still sees that it is not Unicode.

#include "result.hpp"

#include <string>
#include <string_view>

namespace quillmoor::windows {

// Fails for bytes that are neither UTF-8 nor WTF-8, and for a NUL (which would cut the text short
// once handed to the system).
[[nodiscard]] Result<std::wstring> to_wide(std::string_view text, std::string_view what);

[[nodiscard]] std::string from_wide(std::wstring_view text);

}  // namespace quillmoor::windows
