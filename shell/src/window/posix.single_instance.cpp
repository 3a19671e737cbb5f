#include "window/single_instance.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace quillmoor {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Result<sockaddr_un> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Error{"the instance socket path is too long: " + path};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when a running instance took the hand-over.
bool hand_over(const sockaddr_un& address, const std::string& message) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const auto n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // The running instance has been reached even if it did not read everything; it ignores the
    // message anyway.
    return true;
}

}  // namespace

SingleInstance::Listener::~Listener() {
    ::close(fd_);
    ::unlink(path_.c_str());
}

int SingleInstance::Listener::accept_pending() {
    int count = 0;
    for (;;) {
        Fd peer(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer.get() < 0) return count;
        ++count;
        char buffer[4096];
        while (::recv(peer.get(), buffer, sizeof buffer, 0) > 0) {
        }
    }
}

Result<std::unique_ptr<SingleInstance::Listener>> SingleInstance::acquire(const std::string& socket_path,
                                                                          const std::vector<std::string>& args,
                                                                          const std::string& working_folder) {
    auto address = address_of(socket_path);
    if (!address) return Error{address.error()};
    const std::string message =
        nlohmann::json{{"args", args}, {"cwd", working_folder}}.dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace) +
        "\n";

    // Two starts at the same moment: the lock makes one of them bind and the other hand over.
    const std::string lock_path = socket_path + ".lock";
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) return Error{system_error("cannot open " + lock_path)};
    if (::flock(lock.get(), LOCK_EX) != 0) return Error{system_error("cannot lock " + lock_path)};

    if (hand_over(address.value(), message)) return std::unique_ptr<Listener>{};

    // Nobody answers: whatever socket file is there was left by an instance that has ended.
    ::unlink(socket_path.c_str());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return Error{system_error("cannot create the instance socket")};
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value()) != 0) {
        return Error{system_error("cannot bind " + socket_path)};
    }
    ::chmod(socket_path.c_str(), 0600);
    if (::listen(fd.get(), 8) != 0) return Error{system_error("cannot listen on " + socket_path)};
    return std::make_unique<Listener>(fd.release(), socket_path);
}

}  // namespace quillmoor
