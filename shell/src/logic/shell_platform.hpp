#pragma once
// The platform pieces the shell's logic reaches for, handed in together. The references must
// outlive everything built from them; the log is shared because the service's output relays keep
// writing to it on their own threads.

#include "platform.hpp"

#include <memory>

namespace quillmoor {

struct ShellPlatform {
    Processes& processes;
    FileSystem& files;
    Sockets& sockets;
    Environment& env;
    Clock& clock;
    std::shared_ptr<Log> log;
    PathStyle style;
};

}  // namespace quillmoor
