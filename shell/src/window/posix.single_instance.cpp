#include "window/posix.single_instance.hpp"

#include "unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace quillmoor {

using posix::UniqueFd;

struct SingleInstance::ExitLock::Held {
    UniqueFd fd;  // closing it releases the lock
};

struct SingleInstance::Listener::State {
    State(UniqueFd listening, std::string socket_path, std::string lock_file)
        : fd(std::move(listening)), path(std::move(socket_path)), lock_path(std::move(lock_file)) {}
    UniqueFd fd;
    std::string path;
    std::string lock_path;
    // The socket file this instance made, told apart from one a later instance put in its place.
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

namespace {

constexpr std::string_view kTaken = "ok\n";
// A start sends a few hundred bytes; anything past this is not read.
constexpr std::size_t kMessageLimit = 64 * 1024;
// A running instance reads a hand-over on its event loop, so a start that stalls is cut short.
constexpr timeval kPeerTimeout{1, 0};

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

Result<sockaddr_un> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Error{"the instance socket path is too long: " + path};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

Result<UniqueFd> take_lock(const std::string& lock_path) {
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid()) return Error{system_error("cannot open " + lock_path)};
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return Error{system_error("cannot lock " + lock_path)};
    }
    return lock;
}

void set_timeouts(int fd, timeval limit) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

enum class Answer { Taken, Ending };

// Sends the message to the instance `peer` is connected to and waits for it to say it took it. An
// instance that closes the connection without saying so is on its way out.
Result<Answer> hand_over(const UniqueFd& peer, const std::string& message) {
    const int flags = ::fcntl(peer.get(), F_GETFL);
    ::fcntl(peer.get(), F_SETFL, flags & ~O_NONBLOCK);
    set_timeouts(peer.get(), {static_cast<time_t>(SingleInstance::kHandOverTimeout.count()), 0});
    const std::string no_answer = "the running instance did not answer within " +
                                  std::to_string(SingleInstance::kHandOverTimeout.count()) + " seconds";
    for (std::size_t sent = 0; sent < message.size();) {
        const auto n = ::send(peer.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Error{no_answer};
        if (n <= 0) return Answer::Ending;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer.get(), SHUT_WR);
    std::string answer;
    char buffer[16];
    while (answer.size() < kTaken.size()) {
        const auto n = ::recv(peer.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Error{no_answer};
        if (n <= 0) return Answer::Ending;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer.starts_with(kTaken) ? Answer::Taken : Answer::Ending;
}

}  // namespace

SingleInstance::ExitLock::ExitLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
SingleInstance::ExitLock::~ExitLock() = default;

// Made under the lock right after binding the socket, whose file it notes as its own.
SingleInstance::Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {
    struct stat info {};
    if (::stat(state_->path.c_str(), &info) == 0) {
        state_->device = info.st_dev;
        state_->inode = info.st_ino;
    }
}

SingleInstance::Listener::~Listener() { (void)retire(); }

int listener_fd(SingleInstance::Listener& listener) { return listener.state().fd.get(); }

int SingleInstance::Listener::accept_pending() {
    int count = 0;
    for (;;) {
        // The listener does not block; the connection it gives does, within kPeerTimeout.
        UniqueFd peer(::accept4(state_->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid()) return count;
        ++count;
        set_timeouts(peer.get(), kPeerTimeout);
        char buffer[4096];
        std::size_t read = 0;
        for (;;) {
            const auto n = ::recv(peer.get(), buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            read += static_cast<std::size_t>(n);
            if (read > kMessageLimit) break;
        }
        ::send(peer.get(), kTaken.data(), kTaken.size(), MSG_NOSIGNAL);
    }
}

std::unique_ptr<SingleInstance::ExitLock> SingleInstance::Listener::retire() {
    State& s = *state_;
    if (!s.fd.valid()) return nullptr;
    auto lock = take_lock(s.lock_path);
    if (lock) {
        // Removed before it is closed, and only when it is still ours: a later instance that has
        // bound the name since must keep it, or the next start would find nobody and start another.
        struct stat info {};
        if (::stat(s.path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == s.device &&
            info.st_ino == s.inode) {
            ::unlink(s.path.c_str());
        }
    }
    // Starts still queued on the socket see their connection close and start afresh.
    s.fd.reset();
    if (!lock) return nullptr;
    return std::make_unique<ExitLock>(std::make_unique<ExitLock::Held>(ExitLock::Held{std::move(lock).value()}));
}

Result<std::unique_ptr<SingleInstance::Listener>> SingleInstance::acquire(const std::string& socket_path,
                                                                          const std::vector<std::string>& args,
                                                                          const std::string& working_folder) {
    auto address = address_of(socket_path);
    if (!address) return Error{address.error()};
    const auto* socket_address = reinterpret_cast<const sockaddr*>(&address.value());
    const std::string message =
        nlohmann::json{{"args", args}, {"cwd", working_folder}}.dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace) +
        "\n";
    const std::string lock_path = socket_path + ".lock";

    // Each round ends in a hand-over, in this start becoming the instance, or in waiting for an
    // ending instance (which holds the lock until it is gone) before looking again.
    for (int round = 0; round < 100; ++round) {
        auto lock = take_lock(lock_path);
        if (!lock) return Error{lock.error()};

        // Not blocking: the running instance may itself be waiting for this lock, and a full queue
        // would otherwise hold both.
        UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!peer.valid()) return Error{system_error("cannot create the instance socket")};
        if (::connect(peer.get(), socket_address, sizeof address.value()) == 0) {
            lock.value().reset();
            auto answer = hand_over(peer, message);
            if (!answer) return Error{answer.error()};
            if (answer.value() == Answer::Taken) return std::unique_ptr<Listener>{};
            continue;
        }
        if (errno == EAGAIN) {
            // Its queue is full: the instance is busy, not gone.
            lock.value().reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }

        // Nobody answers: whatever socket file is there was left by an instance that has ended.
        ::unlink(socket_path.c_str());
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) return Error{system_error("cannot create the instance socket")};
        if (::bind(fd.get(), socket_address, sizeof address.value()) != 0) {
            return Error{system_error("cannot bind " + socket_path)};
        }
        ::chmod(socket_path.c_str(), 0600);
        if (::listen(fd.get(), 16) != 0) return Error{system_error("cannot listen on " + socket_path)};
        return std::make_unique<Listener>(std::make_unique<Listener::State>(std::move(fd), socket_path, lock_path));
    }
    return Error{"the running instance neither took the hand-over nor ended"};
}

}  // namespace quillmoor
