#pragma once
// Helpers for the tests that use the real Windows platform (under Wine here): folders with names
// that are hard on paths, the environment, free ports, the process list, links.

#include "unique_handle.hpp"
#include "wide_text.hpp"
#include "windows_platform.hpp"

#include <tlhelp32.h>
#include <winioctl.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::testing_support {

namespace fs = std::filesystem;

// A path as the shell's rules take it: UTF-8.
inline std::string utf8(const fs::path& path) { return windows::from_wide(path.native()); }
inline fs::path wide_path(const std::string& text) { return fs::path(windows::to_wide(text, "path").value()); }

// A fresh folder under the temporary folder whose name has blanks and letters beyond ASCII, so
// every path the tests make has them too.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                (L"Quillmoor t\u00e9st \u65e5\u672c " + std::to_wstring(random() % 1000000000u));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shell's environment, which launches inherit.
inline void set_env(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = windows::to_wide(name, "name").value();
    if (value) {
        ::SetEnvironmentVariableW(wide_name.c_str(), windows::to_wide(*value, "value").value().c_str());
    } else {
        ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    }
}

// Sets a variable for one scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        previous_ = windows::WindowsEnvironment().get(name_);
        set_env(name_, value);
    }
    ~ScopedEnv() { set_env(name_, previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Winsock for the test's own sockets, for as long as the object lives.
struct WinsockSession {
    WinsockSession() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession() { ::WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

// A port nothing listens on right now, chosen by the system.
inline std::uint16_t free_port() {
    const WinsockSession session;
    windows::UniqueSocket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    return ::ntohs(addr.sin_port);
}

// The ids of every process the system lists.
inline std::set<std::uint32_t> process_list() {
    std::set<std::uint32_t> ids;
    windows::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        ids.insert(entry.th32ProcessID);
    }
    return ids;
}

inline bool is_listed(std::uint32_t pid) { return process_list().contains(pid); }

// The name of the program each listed process runs, by id.
inline std::map<std::uint32_t, std::wstring> program_names() {
    std::map<std::uint32_t, std::wstring> names;
    windows::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        names[entry.th32ProcessID] = entry.szExeFile;
    }
    return names;
}

// Whether the process still runs (an ended one may stay listed while someone holds a handle).
inline bool is_running(std::uint32_t pid) {
    windows::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// Ends the process when the scope is left, unless it has ended already, so a test that fails
// half-way leaves nothing running.
class EndedAtScopeExit {
public:
    explicit EndedAtScopeExit(Process& process) : process_(process) {}
    ~EndedAtScopeExit() {
        auto ended = process_.has_ended();
        if (ended && !ended.value()) (void)process_.terminate(1);
    }
    EndedAtScopeExit(const EndedAtScopeExit&) = delete;
    EndedAtScopeExit& operator=(const EndedAtScopeExit&) = delete;

private:
    Process& process_;
};

inline bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Makes `link` a junction to the folder `target`. Wine cannot make junctions, but shows the host's
// symbolic links as such; there the link is made with the host's `ln`. Answers how it was made, or
// the failure.
inline Result<std::string> make_junction(const fs::path& link, const fs::path& target) {
    fs::create_directories(link);
    {
        windows::UniqueHandle folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const std::wstring substitute = L"\\??\\" + target.native();
        const std::wstring print = target.native();
        // REPARSE_DATA_BUFFER for a mount point: header, four offsets, then both names with NULs.
        std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
        auto put16 = [&](std::size_t at, std::size_t v) {
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(buffer.data() + at, &w, 2);
        };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(buffer.data(), &tag, 4);
        put16(4, buffer.size() - 8);
        put16(8, 0);
        put16(10, substitute.size() * 2);
        put16(12, (substitute.size() + 1) * 2);
        put16(14, print.size() * 2);
        std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
        std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * 2, print.c_str(), (print.size() + 1) * 2);
        DWORD ignored = 0;
        if (folder && ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &ignored, nullptr)) {
            return std::string("a junction");
        }
        if (::GetLastError() != ERROR_NOT_SUPPORTED || !under_wine()) return Error{windows::last_error_text()};
    }
    fs::remove(link);
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return Error{"Wine gives no Unix names"};
    auto unix_of = [&](const fs::path& p) {
        char* name = unix_name(p.c_str());
        std::string out = name != nullptr ? name : "";
        ::HeapFree(::GetProcessHeap(), 0, name);
        return out;
    };
    const std::string line = "Z:\\bin\\ln -s \"" + unix_of(target) + "\" \"" + unix_of(link.parent_path()) + "/" +
                             utf8(link.filename()) + "\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring wide_line = windows::to_wide(line, "line").value();
    if (!::CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return Error{windows::last_error_text()};
    }
    windows::UniqueHandle process(info.hProcess);
    windows::UniqueHandle thread(info.hThread);
    ::WaitForSingleObject(process.get(), 10000);
    if (!(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) return Error{"ln made no link"};
    return std::string("a host symbolic link, which Wine shows as a reparse point (Wine cannot make junctions)");
}

// Accepts connections on a loopback port and answers each in its own way, until destroyed.
class ForeignListener {
public:
    ForeignListener(std::uint16_t port, std::function<void(SOCKET client)> answer) : answer_(std::move(answer)) {
        socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = ::htons(port);
        addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ok_ = ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(socket_.get(), 8) == 0;
        thread_ = std::thread([this, listening = socket_.get()] {
            for (;;) {
                windows::UniqueSocket client(::accept(listening, nullptr, nullptr));
                if (!client || stopping_) return;
                answer_(client.get());
                ::shutdown(client.get(), SD_SEND);
            }
        });
    }
    ~ForeignListener() {
        stopping_ = true;
        // Closing the listening socket ends the accept.
        socket_.reset();
        thread_.join();
    }
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    WinsockSession session_;
    windows::UniqueSocket socket_;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::function<void(SOCKET)> answer_;
    std::thread thread_;
};

inline void read_request(SOCKET client) {
    std::string request;
    char buffer[512];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
}

inline void send_text(SOCKET client, const std::string& text) {
    ::send(client, text.data(), static_cast<int>(text.size()), 0);
}

}  // namespace quillmoor::testing_support
