/*
 * Gives callers UTF-8 strings and plain integer results on top of the wide-character Win32 API and
 * Winsock. Text goes in through wide() and comes back through from_wide(), so the ANSI code page
 * is never involved. init() has to run before the socket functions, since Winsock refuses them
 * until WSAStartup. A listener from listen_loopback() goes to accept_client(), and the socket that
 * returns serves receive(), send_all() and close_socket().
 */
#include "fake_os.hpp"

#include "unique_handle.hpp"
#include "wide_text.hpp"

#include <shellapi.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fake_os {

using quillmoor::windows::from_wide;
using quillmoor::windows::to_wide;

namespace {

// Text that cannot be converted becomes an empty string, so env(), read_file() and write_file() go
// on with an empty name or path instead of an error.
std::wstring wide(const std::string& text) {
    auto converted = to_wide(text, "text");
    return converted ? converted.value() : std::wstring();
}

}  // namespace

void init() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
}

std::vector<std::string> arguments(int /*argc*/, char** /*argv: in the ANSI code page*/) {
    int count = 0;
    // The command line is split again from its wide form, because argv has already lost the
    // characters the ANSI code page lacks.
    wchar_t** wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(from_wide(wide_args[i]));
    ::LocalFree(wide_args);
    return out;
}

// True only when every byte was written; a pipe whose reader has gone makes WriteFile fail, which
// is how the caller learns of it.
bool write_error(std::string_view bytes) {
    DWORD written = 0;
    return ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) &&
           written == bytes.size();
}

std::optional<std::string> env(const char* name) {
    const wchar_t* value = ::_wgetenv(wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return from_wide(value);
}

std::string read_file(const std::string& path) {
    std::ifstream in(std::filesystem::path(wide(path)));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream(std::filesystem::path(wide(path))) << content;
}

std::string console_report() {
    DWORD ids[16];
    // The call returns how many processes share the console, even if more than 16 do, and 0 when
    // there is no console; the ids themselves are not used.
    const DWORD count = ::GetConsoleProcessList(ids, 16);
    if (count == 0) return "console: none";
    return std::string("console: window=") + (::GetConsoleWindow() != nullptr ? "shown" : "none") +
           ", processes=" + std::to_string(count);
}

void sleep_ms(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

void sleep_forever() {
    for (;;) ::Sleep(INFINITE);
}

long start_sleeper() {
    wchar_t self[MAX_PATH * 4];
    if (::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self))) == 0) return 0;
    // The quotes keep a program path with blanks in one piece.
    std::wstring line = L"\"" + std::wstring(self) + L"\" --sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &info)) {
        return 0;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<long>(info.dwProcessId);
}

Socket listen_loopback(int port, std::string& why) {
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
        // The error is read before closesocket, which could replace it.
        why = "winsock error " + std::to_string(::WSAGetLastError());
        ::closesocket(listener);
        return kNoSocket;
    }
    return static_cast<Socket>(listener);
}

Socket accept_client(Socket listener) {
    const SOCKET client = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return client == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(client);
}

long receive(Socket s, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(s), buffer, static_cast<int>(size), 0);
}

void send_all(Socket s, std::string_view data) {
    ::send(static_cast<SOCKET>(s), data.data(), static_cast<int>(data.size()), 0);
}

void close_socket(Socket s) {
    // Lets the answer reach the peer before the connection goes.
    ::shutdown(static_cast<SOCKET>(s), SD_SEND);
    ::closesocket(static_cast<SOCKET>(s));
}

}  // namespace fake_os
