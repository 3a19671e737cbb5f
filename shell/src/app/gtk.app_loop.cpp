#include "app_loop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace quillmoor {

void AppLoop::watch_termination_signals() {
    const auto on_signal = [](gpointer data) -> gboolean {
        static_cast<AppLoop*>(data)->request_exit(0);
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGINT, on_signal, this);
    g_unix_signal_add(SIGTERM, on_signal, this);
    // A closed terminal: the window may stay useful without it, but a program started from a
    // terminal is expected to end with it, and to stop what it started on the way.
    g_unix_signal_add(SIGHUP, on_signal, this);
}

void AppLoop::request_exit(int code) {
    if (exiting_) return;
    exiting_ = true;
    code_ = code;
    g_idle_add(
        [](gpointer data) -> gboolean {
            static_cast<AppLoop*>(data)->finish_exit();
            return G_SOURCE_REMOVE;
        },
        this);
}

void AppLoop::finish_exit() {
    if (exit_requested_) exit_requested_();
    if (close_windows_) close_windows_();
    gtk_main_quit();
}

int AppLoop::run() {
    gtk_main();
    if (exit_) exit_();
    return code_;
}

}  // namespace quillmoor
