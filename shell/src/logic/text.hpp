#pragma once
// Small text rules shared by the shell's logic.

#include "platform.hpp"

#include <string>
#include <string_view>

namespace quillmoor {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// How the shell prints an ended process's status: "exit code: 3"; a code with its high bit set
// (a Windows NTSTATUS such as an access violation) prints in hexadecimal, "exit code: 0xc0000005";
// a POSIX process ended by a signal prints "signal: 9".
[[nodiscard]] std::string exit_status_text(const ExitStatus& status);

}  // namespace quillmoor
