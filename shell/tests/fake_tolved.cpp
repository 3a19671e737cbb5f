// A stand-in for the background service, launched by the supervisor in the tests that use real
// processes: it takes the same arguments ("-m tolved --port N") and does what FAKE_TOLVED_MODE says.
//   serve          answer GET /health like a desktop service (launch mode from QUILLMOOR_LAUNCH_MODE)
//   tree           start a grandchild (its pid goes to FAKE_TOLVED_PIDFILE), then serve
//   orphan         start that grandchild, then exit with 0 (leaving it in the process group)
//   exit:N         write 120 numbered lines to standard error, then exit with N
//   invalid-utf8   write a good line and a line that is not UTF-8, then keep writing until the pipe
//                  is closed (exit 7) or 10 seconds pass (exit 0)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void say(const std::string& text) {
    const std::string line = text + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) std::_Exit(7);
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::string read_token() {
    std::ifstream in(env_or("QUILLMOOR_DATA_DIR", "/nonexistent") + "/auth/tolved_token.json");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string key = "\"token\": \"";
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto end = text.find('"', at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

int serve(int port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
        say(std::string("cannot listen: ") + std::strerror(errno));
        return 3;
    }
    say("listening on " + std::to_string(port));
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer;
        if (request.find("Authorization: Bearer " + read_token() + "\r\n") == std::string::npos) {
            answer = "HTTP/1.0 401 Unauthorized\r\n\r\n{\"detail\":\"bad token\"}";
        } else {
            answer = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"service\": \"tolved\", \"launch_mode\": \"" +
                     env_or("QUILLMOOR_LAUNCH_MODE", "server") + "\"}";
        }
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);
    }
    const std::string mode = env_or("FAKE_TOLVED_MODE", "serve");
    if (mode == "serve") return serve(port);
    if (mode == "tree" || mode == "orphan") {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            for (;;) ::pause();
        }
        std::ofstream(env_or("FAKE_TOLVED_PIDFILE", "/dev/null")) << grandchild << "\n";
        return mode == "tree" ? serve(port) : 0;
    }
    if (mode.rfind("exit:", 0) == 0) {
        for (int i = 1; i <= 120; ++i) say("line " + std::to_string(i));
        return std::atoi(mode.c_str() + 5);
    }
    if (mode == "invalid-utf8") {
        ::signal(SIGPIPE, SIG_IGN);
        say("before");
        say("bad \xff\xfe line");
        for (int i = 0; i < 200; ++i) {
            ::usleep(50 * 1000);
            const char after[] = "after\n";
            if (::write(STDERR_FILENO, after, sizeof after - 1) < 0 && errno == EPIPE) return 7;
        }
        return 0;
    }
    say("unknown mode " + mode);
    return 2;
}
