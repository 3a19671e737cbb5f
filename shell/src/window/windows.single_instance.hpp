#pragma once
// What only the Windows single instance has: the work its message window does for each hand-over.
// Hand-overs arrive while the thread that acquired the instance takes its messages (the event
// loop; accept_pending() takes them outside one).

#include "window/single_instance.hpp"

#include <functional>

namespace quillmoor {

// Runs `on_hand_over` on that thread after each hand-over has been answered: the program shows,
// un-minimises and focuses its window there.
void on_hand_over(SingleInstance::Listener& listener, std::function<void()> on_hand_over);

}  // namespace quillmoor
