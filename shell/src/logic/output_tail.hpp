#pragma once
// The last lines of the current service's error output, shared between the shell's state and the
// relay threads. Every launch starts a new output generation; a relay keeps appending only while
// its generation is still the current one, so a restart's old process can never fill the new tail.

#include "platform.hpp"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace quillmoor {

class OutputTail {
public:
    static constexpr std::size_t kMaxLines = 50;

    // Clears the lines and starts a new generation, whose number is answered.
    std::uint64_t begin_generation();
    // Keeps the line (dropping the oldest beyond kMaxLines) only while `generation` is current.
    void append(std::uint64_t generation, std::string line);
    // Oldest first.
    [[nodiscard]] std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::uint64_t generation_ = 0;
};

// A line longer than this is cut there and relayed in pieces, so a service that never writes a
// line break cannot make the shell hold its whole output.
inline constexpr std::size_t kMaxRelayedLineBytes = 64 * 1024;

// Reads the service's error output through an 8 KiB buffer until it ends, line by line (a line
// ends at LF; one CR before the LF is dropped): writes "[tolved] {line}" to the log and appends the
// line to the tail under `generation`. Stops at the end of the stream, at a read error, or at a
// line that is not valid UTF-8; the caller then drops the stream, which closes the pipe.
void relay_service_output(ByteStream& stream, OutputTail& tail, std::uint64_t generation, Log& log);

}  // namespace quillmoor
