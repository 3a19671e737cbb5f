#pragma once
// One running instance per user: the first start listens on a Unix socket in the user's runtime
// folder; a later start connects, hands over its arguments and working folder, waits for the
// running instance to take them, and ends.
//
// A lock file beside the socket orders the starts and the ends: a start binds, or decides to hand
// over, under the lock; an ending instance removes its socket under the lock and keeps holding it
// until it has stopped its service, so a start meanwhile waits and then starts afresh instead of
// handing over to an instance on its way out, or meeting the service that instance is stopping.

#include "platform.hpp"
#include "unique_fd.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor {

class SingleInstance {
public:
    // Held by an ending instance until it has stopped what it owns; later starts wait for it.
    class ExitLock {
    public:
        explicit ExitLock(posix::UniqueFd fd) : fd_(std::move(fd)) {}

    private:
        posix::UniqueFd fd_;  // closing it releases the lock
    };

    // The first instance's listener. Destroying it retires it, releasing the lock at once.
    class Listener {
    public:
        // Made under the lock right after binding `path`, whose file it notes as its own.
        Listener(posix::UniqueFd fd, std::string path, std::string lock_path);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        // Readable when a later start has connected.
        [[nodiscard]] int fd() const { return fd_.get(); }
        // Takes every waiting hand-over and tells each start it was taken. The running instance
        // ignores what they carry. Answers how many arrived.
        int accept_pending();
        // Stops taking hand-overs: under the lock, removes the socket (only if it is still this
        // instance's) and closes it, so starts that had connected start afresh. Answers the lock,
        // to be held until the service is stopped; none when the lock could not be taken (the
        // socket is closed all the same). Calling it again answers none.
        std::unique_ptr<ExitLock> retire();

    private:
        posix::UniqueFd fd_;
        std::string path_;
        std::string lock_path_;
        // The socket file this instance made, told apart from one a later instance put in its place.
        unsigned long long device_ = 0;
        unsigned long long inode_ = 0;
    };

    // How long a later start waits for the running instance to take its hand-over.
    static constexpr std::chrono::seconds kHandOverTimeout{10};

    // Either a listener (this is the first instance) or none (an instance was already running and
    // has taken `args` and `working_folder`; this process should end).
    static Result<std::unique_ptr<Listener>> acquire(const std::string& socket_path,
                                                     const std::vector<std::string>& args,
                                                     const std::string& working_folder);
};

}  // namespace quillmoor
