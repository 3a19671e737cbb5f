// Files, environment, clock and log on Windows.
#include "windows_platform.hpp"

#include "long_path.hpp"
#include "unique_handle.hpp"
#include "wide_text.hpp"

#include <array>
#include <cwctype>

namespace quillmoor::windows {

namespace {

// Past this many characters the classic path functions fail (folders are limited to 248), so
// longer paths take the long-path form. The margin leaves room for a file name inside a folder.
constexpr std::size_t kClassicPathLimit = 240;

bool starts_with(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

DWORD attributes_of(const std::string& path) {
    auto native = native_path(path);
    if (!native) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(native->c_str());
}

// Opens a file or a folder for reading its attributes, following links and junctions.
Result<UniqueHandle> open_existing(const std::string& path, DWORD access) {
    auto native = native_path(path);
    if (!native) return Error{native.error()};
    UniqueHandle handle(::CreateFileW(native->c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return Error{last_error_text()};
    return handle;
}

}  // namespace

std::string error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (len > 0 && buffer != nullptr) text.assign(buffer, len);
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    const std::string number = "os error " + std::to_string(code);
    return text.empty() ? number : from_wide(text) + " (" + number + ")";
}

std::string last_error_text() { return error_text(::GetLastError()); }

Result<std::wstring> native_path(const std::string& path) {
    auto wide = to_wide(path, "the path");
    if (!wide) return Error{wide.error()};
    // "\\?\C:\…" and devices ("\\.\…") are taken as they stand.
    if (starts_with(wide.value(), L"\\\\?\\") || starts_with(wide.value(), L"\\\\.\\")) return wide;
    const DWORD needed = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0) return Error{last_error_text()};
    std::wstring full(needed, L'\0');
    const DWORD len = ::GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (len == 0 || len >= needed) return Error{last_error_text()};
    full.resize(len);
    if (full.size() <= kClassicPathLimit) return full;
    // "\\server\share\…" becomes "\\?\UNC\server\share\…".
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool WindowsFileSystem::exists(const std::string& path) const { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

bool WindowsFileSystem::is_file(const std::string& path) const {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<std::string> WindowsFileSystem::read_file(const std::string& path, std::size_t max_bytes) const {
    auto opened = open_existing(path, GENERIC_READ);
    if (!opened) return Error{opened.error()};
    const HANDLE file = opened->get();
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error{"not a regular file"};
    }
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    const ULONGLONG size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > max_bytes) return Error{too_large};
    std::string content;
    std::array<char, 8192> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return Error{last_error_text()};
        }
        if (got == 0) break;
        content.append(buffer.data(), got);
        // The file may grow while it is read.
        if (content.size() > max_bytes) return Error{too_large};
    }
    return content;
}

namespace {

Result<std::string> final_path_through_parent(const std::string& path);

// The path the file system itself gives the file or folder at `path`, once every link, junction,
// "." and ".." on the way is followed.
Result<std::string> final_path(const std::string& path) {
    auto opened = open_existing(path, FILE_READ_ATTRIBUTES);
    if (!opened) return Error{opened.error()};
    constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    constexpr std::size_t kLongestPath = 32768;
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len =
            ::GetFinalPathNameByHandleW(opened->get(), found.data(), static_cast<DWORD>(found.size()), kFlags);
        if (len == 0 && ::GetLastError() == ERROR_MORE_DATA) {
            // Some systems only say the room was too small, not how much is needed; Wine says so
            // for every path longer than 260 characters, however much room there is.
            if (found.size() < kLongestPath) {
                found.resize(kLongestPath);
                continue;
            }
            return final_path_through_parent(path);
        }
        if (len == 0) return Error{last_error_text()};
        if (len < found.size()) {
            found.resize(len);
            return from_wide(found);
        }
        // Too small: the answer is the size needed, terminating NUL included.
        found.resize(len);
    }
}

// For a path too long for the system to answer: the final path of its folder, and its own name as
// that folder lists it. A name that is itself a link or junction is refused, since only the system
// can say where it leads.
Result<std::string> final_path_through_parent(const std::string& path) {
    auto native = native_path(path);
    if (!native) return Error{native.error()};
    const std::wstring& full = native.value();
    const auto cut = full.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut + 1 == full.size()) return Error{error_text(ERROR_MORE_DATA)};
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(full.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return Error{last_error_text()};
    ::FindClose(search);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Error{"cannot follow the link " + from_wide(entry.cFileName) + " in so long a path"};
    }
    std::wstring parent = full.substr(0, cut);
    // "\\?\C:" is no folder; "\\?\C:\" is.
    if (parent.ends_with(L':')) parent.push_back(L'\\');
    auto folder = final_path(from_wide(parent));
    if (!folder) return folder;
    std::string joined = std::move(folder).value();
    if (!joined.ends_with('\\')) joined.push_back('\\');
    return joined + from_wide(entry.cFileName);
}

}  // namespace

Result<std::string> WindowsFileSystem::canonical(const std::string& path) const { return final_path(path); }

std::optional<std::string> WindowsEnvironment::get(std::string_view name) const {
    auto wide = to_wide(name, "the variable name");
    if (!wide) return std::nullopt;
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD len = ::GetEnvironmentVariableW(wide->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (len == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (len < value.size()) {
            value.resize(len);
            return from_wide(value);
        }
        // Too small (or the value grew meanwhile): the answer is the size needed.
        value.resize(len);
    }
}

Result<std::string> WindowsEnvironment::executable_folder() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (len == 0) return Error{last_error_text()};
        if (len < path.size()) {
            path.resize(len);
            break;
        }
        // Cut short: try again with more room.
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return Error{"the program's path has no folder: " + from_wide(path)};
    // "C:\program.exe" lives in "C:\", not in "C:".
    if (slash == 2 && path[1] == L':') return from_wide(path.substr(0, 3));
    return from_wide(path.substr(0, slash));
}

std::chrono::steady_clock::time_point SteadyClock::now() const { return std::chrono::steady_clock::now(); }

void StderrLog::line(std::string_view text) {
    std::string out(text);
    out.push_back('\n');
    std::lock_guard lock(mutex_);
    const HANDLE stream = ::GetStdHandle(STD_ERROR_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    std::size_t written = 0;
    while (written < out.size()) {
        DWORD n = 0;
        if (!::WriteFile(stream, out.data() + written, static_cast<DWORD>(out.size() - written), &n, nullptr) ||
            n == 0) {
            return;  // nowhere left to report a failing log
        }
        written += n;
    }
}

}  // namespace quillmoor::windows
