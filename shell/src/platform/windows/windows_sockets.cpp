/*
 * Opens IPv4 TCP connections with a time limit and moves bytes over them. Sockets are switched to
 * non-blocking before connecting and stay so; a call that would block goes through a select-based
 * wait that carries the caller's time limit. A successful connect hands its socket to a connection
 * object, which then owns it. Winsock has to be started first, so connecting checks the result
 * kept from construction.
 */
#include "windows_platform.hpp"

#include "unique_handle.hpp"

#include <mstcpip.h>
#include <ws2tcpip.h>

namespace quillmoor::windows {

namespace {

enum class Wait { Read, Write };

// Waits until the socket is ready, or has failed (a connection attempt that failed shows in the
// exception set); false on time-out or error, with the reason in `why`.
bool wait_for(SOCKET s, Wait what, std::chrono::milliseconds timeout, std::string& why) {
    // A fixed deadline keeps the total bounded when an interrupted select sends the loop round
    // again.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Exactly 0 ms left still gets one select, so a zero time-out acts as a poll.
        if (left.count() < 0) {
            why = "timed out";
            return false;
        }
        // select overwrites the sets it is given, so they are filled anew on each pass.
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 µs.
        timeval limit{static_cast<long>(left.count() / 1000), static_cast<long>((left.count() % 1000) * 1000)};
        const int n = ::select(0, what == Wait::Read ? &ready : nullptr, what == Wait::Write ? &ready : nullptr,
                               &failed, &limit);
        // Also reached when only the exception set fired, so true does not prove success; the
        // caller's next socket call or SO_ERROR tells.
        if (n > 0) return true;
        if (n == 0) {
            why = "timed out";
            return false;
        }
        if (::WSAGetLastError() != WSAEINTR) {
            why = error_text(static_cast<unsigned long>(::WSAGetLastError()));
            return false;
        }
    }
}

// Expects a socket that is already non-blocking: send and recv are relied on to report
// WSAEWOULDBLOCK instead of stalling past the time limit.
class TcpConnection final : public Connection {
public:
    explicit TcpConnection(UniqueSocket s) : socket_(std::move(s)) {}

    // The time limit applies to each wait for buffer room, not to the whole transfer. On an error,
    // part of the data may already have been sent.
    Status send_all(std::string_view data, std::chrono::milliseconds timeout) override {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // The cap of 1 MiB keeps the length within int; 2.5 MiB takes at least three sends.
            const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1u << 20));
            const int n = ::send(socket_.get(), data.data() + sent, chunk, 0);
            if (n != SOCKET_ERROR) {
                // send may accept fewer bytes than offered, so the next pass continues after those
                // taken.
                sent += static_cast<std::size_t>(n);
                continue;
            }
            const int error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK) return Error{error_text(static_cast<unsigned long>(error))};
            std::string why;
            if (!wait_for(socket_.get(), Wait::Write, timeout, why)) return Error{why};
        }
        return done();
    }

    // Returns as soon as some bytes arrive, not when the buffer is full. With a non-empty buffer,
    // 0 means the peer has closed its sending side.
    Result<std::size_t> receive(std::span<char> buffer, std::chrono::milliseconds timeout) override {
        for (;;) {
            std::string why;
            if (!wait_for(socket_.get(), Wait::Read, timeout, why)) return Error{why};
            const int want = static_cast<int>(std::min<std::size_t>(buffer.size(), 1u << 20));
            const int n = ::recv(socket_.get(), buffer.data(), want, 0);
            if (n != SOCKET_ERROR) return static_cast<std::size_t>(n);
            const int error = ::WSAGetLastError();
            // Readiness can be gone by the time recv runs; WSAEWOULDBLOCK then leads back to
            // waiting, with the full time limit again.
            if (error != WSAEWOULDBLOCK) return Error{error_text(static_cast<unsigned long>(error))};
        }
    }

private:
    UniqueSocket socket_;
};

}  // namespace

WindowsSockets::WindowsSockets() {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WindowsSockets::~WindowsSockets() {
    // Each successful WSAStartup needs one matching WSACleanup; a failed one must have none.
    if (started_) ::WSACleanup();
}

ConnectOutcome WindowsSockets::connect(const std::string& address, std::uint16_t port,
                                       std::chrono::milliseconds timeout) {
    ConnectOutcome outcome;
    if (!started_) {
        outcome.error = "Winsock could not be started";
        return outcome;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        outcome.error = "not an IPv4 address: " + address;
        return outcome;
    }
    // Not inherited by the programs the shell starts: the probe's connection is the shell's alone.
    UniqueSocket s(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!s) {
        outcome.error = error_text(static_cast<unsigned long>(::WSAGetLastError()));
        return outcome;
    }
    // Windows answers a refused connection by sending its SYN again twice, so "nothing listens on
    // 127.0.0.1" would take about two seconds to learn at every start; without the retries a
    // refusal is seen at once. Systems that do not know the setting keep their own behaviour.
    TCP_INITIAL_RTO_PARAMETERS rto{TCP_INITIAL_RTO_UNSPECIFIED_RTT, TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS};
    // Without an OVERLAPPED structure, WSAIoctl requires a place for the byte count, even though
    // no output is requested.
    DWORD ignored = 0;
    ::WSAIoctl(s.get(), SIO_TCP_INITIAL_RTO, &rto, sizeof rto, nullptr, 0, &ignored, nullptr, nullptr);
    // Must precede connect, which would otherwise block for as long as the system likes,
    // regardless of the time limit.
    u_long non_blocking = 1;
    ::ioctlsocket(s.get(), FIONBIO, &non_blocking);
    int error = 0;
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
        error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            std::string why;
            if (!wait_for(s.get(), Wait::Write, timeout, why)) {
                outcome.error = why;
                return outcome;
            }
            // The wait ends for success and failure alike; SO_ERROR tells them apart, with 0
            // meaning connected.
            int so_error = 0;
            int len = sizeof so_error;
            ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
            error = so_error;
        }
    }
    if (error != 0) {
        // Lets the caller tell a port where nothing listens from other failures; a time-out has
        // already returned above.
        outcome.refused = error == WSAECONNREFUSED;
        outcome.error = error_text(static_cast<unsigned long>(error));
        return outcome;
    }
    outcome.connection = std::make_unique<TcpConnection>(std::move(s));
    return outcome;
}

}  // namespace quillmoor::windows
