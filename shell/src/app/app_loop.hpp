#pragma once
// The application's event loop and its exit: the run-loop hooks see "exit requested" and then
// "exit", in that order, whatever ended the application (the window closed, quit_app, SIGINT,
// SIGTERM or SIGHUP).

#include "platform.hpp"

#include <functional>

namespace quillmoor {

class AppLoop final : public AppControl {
public:
    using Hook = std::function<void()>;

    // Runs on the event-loop thread when the application has been asked to end; it never vetoes.
    void on_exit_requested(Hook hook) { exit_requested_ = std::move(hook); }
    // Runs after the loop has ended, before run() returns.
    void on_exit(Hook hook) { exit_ = std::move(hook); }
    // Runs when the loop is about to end, after "exit requested": the window is closed here.
    void on_close_windows(Hook hook) { close_windows_ = std::move(hook); }

    // SIGINT, SIGTERM and SIGHUP end the application like closing its window.
    void watch_termination_signals();

    // Safe to call from a command handler: the exit happens once the handler has answered.
    void request_exit(int code) override;

    // Runs the event loop until the application ends; answers the exit code.
    int run();

private:
    void finish_exit();

    Hook exit_requested_;
    Hook exit_;
    Hook close_windows_;
    int code_ = 0;
    bool exiting_ = false;
};

}  // namespace quillmoor
