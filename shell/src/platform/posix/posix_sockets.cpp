/*
 * Opens IPv4 TCP connections and moves bytes over them with non-blocking sockets, so that
 * time-outs come from poll rather than from the socket calls. A connect attempt that cannot finish
 * at once waits until the socket is writable, then reads its result from SO_ERROR. On success the
 * descriptor passes to a connection object, which closes it when destroyed. Sending tries first
 * and waits only when the socket cannot take more, while receiving waits first.
 */
#include "posix_platform.hpp"
#include "unique_fd.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace quillmoor::posix {

namespace {

// Waits for `events` on the socket; false on time-out or error, with the reason in `why`.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout, std::string& why) {
    // The deadline is fixed once, so a poll interrupted 300 ms into a 1000 ms wait resumes for
    // about 700 ms instead of starting over.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative time-out would make poll wait forever, so it must not get that far; zero
        // still polls once.
        if (left.count() < 0) {
            why = "timed out";
            return false;
        }
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // Also reached for POLLERR and POLLHUP, which poll reports unasked; the caller's next
        // socket call then brings out the actual error.
        if (ready > 0) return true;
        if (ready == 0) {
            why = "timed out";
            return false;
        }
        if (errno != EINTR) {
            why = error_text(errno);
            return false;
        }
    }
}

class TcpConnection final : public Connection {
public:
    explicit TcpConnection(UniqueFd fd) : fd_(std::move(fd)) {}

    Status send_all(std::string_view data, std::chrono::milliseconds timeout) override {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
            // SIGPIPE that could end the process.
            const ssize_t n = ::send(fd_.get(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Error{error_text(errno)};
            std::string why;
            // Each wait gets the whole timeout again, so it limits one stall, not the full
            // transfer.
            if (!wait_for(fd_.get(), POLLOUT, timeout, why)) return Error{why};
        }
        return done();
    }

    Result<std::size_t> receive(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        for (;;) {
            std::string why;
            if (!wait_for(fd_.get(), POLLIN, timeout, why)) return Error{why};
            const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
            // Zero is a success here: for a non-empty buffer it means the peer has finished
            // sending.
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Error{error_text(errno)};
        }
    }

private:
    UniqueFd fd_;
};

}  // namespace

ConnectOutcome PosixSockets::connect(const std::string& address, std::uint16_t port,
                                     std::chrono::milliseconds timeout) {
    ConnectOutcome outcome;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        outcome.error = "not an IPv4 address: " + address;
        return outcome;
    }
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        outcome.error = error_text(errno);
        return outcome;
    }
    int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (rc != 0 && errno == EINPROGRESS) {
        std::string why;
        if (!wait_for(fd.get(), POLLOUT, timeout, why)) {
            outcome.error = why;
            return outcome;
        }
        int so_error = 0;
        socklen_t len = sizeof so_error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &so_error, &len);
        rc = so_error == 0 ? 0 : -1;
        // Puts the delayed result where an immediate failure leaves it, so the block below handles
        // both.
        errno = so_error;
    }
    if (rc != 0) {
        outcome.refused = errno == ECONNREFUSED;
        outcome.error = error_text(errno);
        return outcome;
    }
    outcome.connection = std::make_unique<TcpConnection>(std::move(fd));
    return outcome;
}

}  // namespace quillmoor::posix
