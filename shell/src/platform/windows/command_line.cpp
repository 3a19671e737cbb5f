#include "command_line.hpp"

namespace quillmoor::windows {

std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped with one more.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Before the closing quote they are doubled, or they would escape it.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

Result<std::wstring> command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
    if (program.find(L'"') != std::wstring::npos) return Error{"a program name cannot contain a quote"};
    // The program name is read by simpler rules than the arguments: up to the closing quote, with
    // no escapes.
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& arg : args) line += L" " + quote_argument(arg);
    return line;
}

}  // namespace quillmoor::windows
