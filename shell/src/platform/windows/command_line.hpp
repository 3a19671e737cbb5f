#pragma once
// The one command line CreateProcessW takes, built from a program and its arguments so that the
// program reads back exactly those arguments (the parsing rules of CommandLineToArgvW and the C
// runtime: quotes group, backslashes escape only before a quote).

#include "result.hpp"

#include <string>
#include <vector>

namespace quillmoor::windows {

[[nodiscard]] std::wstring quote_argument(const std::wstring& arg);

// The program is always quoted, since it may hold blanks; a program name with a quote in it names
// no file and is refused.
[[nodiscard]] Result<std::wstring> command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace quillmoor::windows
