// A stand-in for the background service, launched by the supervisor in the tests that use real
// processes, on POSIX and on Windows: it takes the same arguments ("-m tolved --port N") and does
// what FAKE_TOLVED_MODE says.
//   serve          answer GET /health like a desktop service (launch mode from QUILLMOOR_LAUNCH_MODE)
//   tree           start a grandchild (its pid goes to FAKE_TOLVED_PIDFILE), then serve
//   orphan         start that grandchild, then exit with 0 (leaving it behind)
//   exit:N         write 120 numbered lines to standard error, then exit with N
//   invalid-utf8   write a good line and a line that is not UTF-8, then keep writing until the pipe
//                  is closed (exit 7) or 10 seconds pass (exit 0)
//   endless-line   write 150000 bytes without a line break, then exit with 0
//   args           write each argument and FAKE_TOLVED_ECHO on a line of its own, then exit with 0
//   console        write how the process is attached to a console, then exit with 0
//   record         write the first argument to the file FAKE_TOLVED_RECORD (an editor), then exit with 0
// `fake_tolved --sleep` is the grandchild: it sleeps until it is killed.
#include "fake_os.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void say(const std::string& text) {
    if (!fake_os::write_error(text + "\n")) std::_Exit(7);
}

std::string env_or(const char* name, const char* fallback) { return fake_os::env(name).value_or(fallback); }

std::string read_token() {
    const std::string text = fake_os::read_file(env_or("QUILLMOOR_DATA_DIR", "/nonexistent") + "/auth/tolved_token.json");
    const std::string key = "\"token\": \"";
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto end = text.find('"', at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

int serve(int port) {
    std::string why;
    const fake_os::Socket listener = fake_os::listen_loopback(port, why);
    if (listener == fake_os::kNoSocket) {
        say("cannot listen: " + why);
        return 3;
    }
    say("listening on " + std::to_string(port));
    for (;;) {
        const fake_os::Socket client = fake_os::accept_client(listener);
        if (client == fake_os::kNoSocket) continue;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const long n = fake_os::receive(client, buffer, sizeof buffer);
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
        fake_os::send_all(client, answer);
        fake_os::close_socket(client);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fake_os::init();
    const std::vector<std::string> args = fake_os::arguments(argc, argv);
    if (args.size() == 2 && args[1] == "--sleep") fake_os::sleep_forever();
    int port = 0;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--port") port = std::atoi(args[i + 1].c_str());
    }
    const std::string mode = env_or("FAKE_TOLVED_MODE", "serve");
    if (mode == "serve") return serve(port);
    if (mode == "tree" || mode == "orphan") {
        const long grandchild = fake_os::start_sleeper();
        fake_os::write_file(env_or("FAKE_TOLVED_PIDFILE", "/dev/null"), std::to_string(grandchild) + "\n");
        return mode == "tree" ? serve(port) : 0;
    }
    if (mode.rfind("exit:", 0) == 0) {
        for (int i = 1; i <= 120; ++i) say("line " + std::to_string(i));
        return std::atoi(mode.c_str() + 5);
    }
    if (mode == "invalid-utf8") {
        say("before");
        say("bad \xff\xfe line");
        for (int i = 0; i < 200; ++i) {
            fake_os::sleep_ms(50);
            if (!fake_os::write_error("after\n")) return 7;
        }
        return 0;
    }
    if (mode == "endless-line") {
        const std::string piece(1000, 'x');
        for (int i = 0; i < 150; ++i) {
            if (!fake_os::write_error(piece)) return 7;
        }
        return 0;
    }
    if (mode == "args") {
        for (std::size_t i = 1; i < args.size(); ++i) say(args[i]);
        say(env_or("FAKE_TOLVED_ECHO", "(unset)"));
        return 0;
    }
    if (mode == "console") {
        say(fake_os::console_report());
        return 0;
    }
    if (mode == "record") {
        fake_os::write_file(env_or("FAKE_TOLVED_RECORD", "/dev/null"), args.size() > 1 ? args[1] : "");
        return 0;
    }
    say("unknown mode " + mode);
    return 2;
}
