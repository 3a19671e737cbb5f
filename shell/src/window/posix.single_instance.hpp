#pragma once
// What only the POSIX single instance has: the listening socket's descriptor, which the event loop
// watches for starts that have connected.

#include "window/single_instance.hpp"

namespace quillmoor {

// Readable when a later start has connected; then call accept_pending().
[[nodiscard]] int listener_fd(SingleInstance::Listener& listener);

}  // namespace quillmoor
