// The other process of the single-instance tests on Windows.
//   single_instance_helper serve NAME   become the instance with a minimised window of its own;
//                                       at the first hand-over bring it to the front, say how it
//                                       stands, and end
//   single_instance_helper start NAME   start once and say what came of it ("handed over", "a fresh
//                                       instance"), then end
// Lines go to standard error, one each, flushed at once.
#include "window/windows.single_instance.hpp"
#include "window/windows.window_extras.hpp"

#include <cstdio>
#include <string>

namespace {

void say(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmoor;
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    auto started = SingleInstance::acquire(argv[2], {"single_instance_helper"}, "C:\\");
    if (!started) {
        say("failed: " + started.error());
        return 1;
    }
    if (!started.value()) {
        say("handed over");
        return 0;
    }
    say("a fresh instance");
    if (mode != "serve") return 0;

    // A window like the program's, minimised and in the background.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"Quillmoor test window", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(window, SW_SHOWMINNOACTIVE);
    say(std::string("window minimised=") + (::IsIconic(window) ? "yes" : "no"));
    on_hand_over(*started.value(), [window] {
        const bool front = windows::present_window(window);
        say(std::string("presented: visible=") + (::IsWindowVisible(window) ? "yes" : "no") +
            ", minimised=" + (::IsIconic(window) ? "yes" : "no") + ", foreground=" + (front ? "yes" : "no"));
        ::PostQuitMessage(0);
    });
    // The program's event loop, here for at most 60 seconds.
    ::SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) break;
        ::DispatchMessageW(&message);
    }
    return 0;
}
