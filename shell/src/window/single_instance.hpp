#pragma once
// One running instance per user: the first start becomes the instance and takes hand-overs; a
// later start hands over its arguments and working folder, waits for the running instance to take
// them, and ends. The running instance ignores what they carry and brings its window to the front.
//
// Starts and ends are ordered by a lock: a start decides, under the lock, whether to hand over or
// to become the instance; an ending instance stops taking hand-overs and keeps holding the lock
// until it has stopped its service, so a start meanwhile waits and then starts afresh instead of
// handing over to an instance on its way out, or meeting the service that instance is stopping.
//
// POSIX (posix.single_instance.cpp): a Unix socket named by `address`, with the lock file
// `{address}.lock` beside it. Windows (windows.single_instance.cpp): the named mutex
// `Local\{address}.instance`, held for the instance's whole life, and a message-only window that
// takes hand-overs as WM_COPYDATA. What only one system has (the socket's descriptor, the callback
// the window runs) is in posix.single_instance.hpp or windows.single_instance.hpp.

#include "platform.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor {

class SingleInstance {
public:
    // Held by an ending instance until it has stopped what it owns; later starts wait for it.
    // Windows: it must end on the thread that acquired the instance (the event loop's).
    class ExitLock {
    public:
        struct Held;
        explicit ExitLock(std::unique_ptr<Held> held);
        ~ExitLock();  // releases the lock
        ExitLock(const ExitLock&) = delete;
        ExitLock& operator=(const ExitLock&) = delete;

    private:
        std::unique_ptr<Held> held_;
    };

    // The first instance's side. Destroying it retires it, releasing the lock at once.
    class Listener {
    public:
        struct State;
        explicit Listener(std::unique_ptr<State> state);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        // Takes every waiting hand-over and tells each start it was taken. Answers how many arrived.
        int accept_pending();
        // Stops taking hand-overs, so starts that were on their way start afresh, and answers the
        // lock, to be held until the service is stopped; none when the lock could not be taken.
        // Calling it again answers none.
        std::unique_ptr<ExitLock> retire();

        [[nodiscard]] State& state() { return *state_; }

    private:
        std::unique_ptr<State> state_;
    };

    // How long a later start waits for the running instance to take its hand-over.
    static constexpr std::chrono::seconds kHandOverTimeout{10};

    // Either a listener (this is the first instance) or none (an instance was already running and
    // has taken `args` and `working_folder`; this process should end).
    static Result<std::unique_ptr<Listener>> acquire(const std::string& address, const std::vector<std::string>& args,
                                                     const std::string& working_folder);
};

}  // namespace quillmoor
