/*
 * Gives the fake service its POSIX system calls: standard error, environment, files, sleeping, a
 * child process and a loopback socket. init has to run first, because the fake detects a closed
 * pipe by a failed write_error, and by default SIGPIPE would kill it before the write returned.
 * Sockets are plain file descriptors held in the Socket type.
 */
#include "fake_os.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fake_os {

void init() {
    // A write to a closed pipe fails instead of ending the program, so the fake can tell.
    ::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

// A short write counts as failure too, so true means that the whole text went out.
bool write_error(std::string_view bytes) {
    return ::write(STDERR_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A file that can't be opened gives an empty string, with no error.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

std::string console_report() { return "console: none"; }

void sleep_ms(int milliseconds) { ::usleep(static_cast<useconds_t>(milliseconds) * 1000); }

void sleep_forever() {
    for (;;) ::pause();
}

// The child is a fork that sleeps here and does not return into the caller's code. It stays in the
// parent's process group, so a signal to the group reaches both. A failed fork gives 0.
long start_sleeper() {
    const pid_t child = ::fork();
    if (child == 0) sleep_forever();
    return child > 0 ? child : 0;
}

Socket listen_loopback(int port, std::string& why) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a restarted fake bind the port while closed connections of the previous one are still
    // in TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
        // The text is taken before close, which may overwrite errno.
        why = std::strerror(errno);
        ::close(listener);
        return kNoSocket;
    }
    return listener;
}

Socket accept_client(Socket listener) { return ::accept(static_cast<int>(listener), nullptr, nullptr); }

long receive(Socket s, char* buffer, std::size_t size) { return ::recv(static_cast<int>(s), buffer, size, 0); }

void send_all(Socket s, std::string_view data) { ::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL); }

void close_socket(Socket s) { ::close(static_cast<int>(s)); }

}  // namespace fake_os
