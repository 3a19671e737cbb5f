#pragma once
// One running instance per user: the first start listens on a Unix socket in the user's runtime
// folder; a later start connects, hands over its arguments and working folder, and ends.

#include "platform.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quillmoor {

class SingleInstance {
public:
    // The first instance's listener. Destroying it closes and removes the socket.
    class Listener {
    public:
        Listener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        // Readable when a later start has connected.
        [[nodiscard]] int fd() const { return fd_; }
        // Accepts and reads every waiting hand-over. The running instance ignores what they carry.
        // Answers how many arrived.
        int accept_pending();

    private:
        int fd_;
        std::string path_;
    };

    // Either a listener (this is the first instance) or none (an instance was already running and
    // has been handed `args` and `working_folder`; this process should end).
    static Result<std::unique_ptr<Listener>> acquire(const std::string& socket_path,
                                                     const std::vector<std::string>& args,
                                                     const std::string& working_folder);
};

}  // namespace quillmoor
