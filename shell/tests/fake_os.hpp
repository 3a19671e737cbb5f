#pragma once
// What the fake service needs from the system it runs on, so that one fake serves the POSIX tests
// and the Windows tests under Wine: posix.fake_os.cpp and windows.fake_os.cpp, chosen by CMake.
// Texts (paths, environment values) are UTF-8 on both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_os {

// Called once at the start.
void init();

// The program's arguments in UTF-8, the program itself first.
std::vector<std::string> arguments(int argc, char** argv);

// Writes bytes to standard error; false once nobody reads them any more (the pipe was closed).
bool write_error(std::string_view bytes);

std::optional<std::string> env(const char* name);
// Empty when the file cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// How this process is attached to a console, for the tests of launches without a console window.
std::string console_report();

void sleep_ms(int milliseconds);
[[noreturn]] void sleep_forever();

// Starts a process of this program, run as `fake_tolved --sleep`, that sleeps until it is killed, as a
// child of this one; answers its id, or 0.
long start_sleeper();

// Loopback TCP, just enough for answering one request per connection.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
// A socket listening on 127.0.0.1:port, or kNoSocket with the reason in `why`.
Socket listen_loopback(int port, std::string& why);
Socket accept_client(Socket listener);
// Bytes read; 0 or less when the peer closed or failed.
long receive(Socket s, char* buffer, std::size_t size);
void send_all(Socket s, std::string_view data);
void close_socket(Socket s);

}  // namespace fake_os
