#include "output_tail.hpp"

#include "text.hpp"

#include <array>

namespace quillmoor {

std::uint64_t OutputTail::begin_generation() {
    std::lock_guard lock(mutex_);
    ++generation_;
    lines_.clear();
    return generation_;
}

void OutputTail::append(std::uint64_t generation, std::string line) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    lines_.push_back(std::move(line));
    while (lines_.size() > kMaxLines) lines_.pop_front();
}

std::vector<std::string> OutputTail::lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

namespace {

// Answers false when the line is not UTF-8 and the relay must end.
bool emit(std::string line, OutputTail& tail, std::uint64_t generation, Log& log) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return false;
    log.line("[tolved] " + line);
    tail.append(generation, std::move(line));
    return true;
}

// Where to cut an over-long line without splitting a UTF-8 sequence.
std::size_t cut_point(const std::string& pending) {
    std::size_t cut = kMaxRelayedLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80) --cut;
    return cut == 0 ? kMaxRelayedLineBytes : cut;
}

}  // namespace

void relay_service_output(ByteStream& stream, OutputTail& tail, std::uint64_t generation, Log& log) {
    std::array<char, 8192> buffer{};
    std::string pending;
    for (;;) {
        auto got = stream.read(buffer);
        if (!got) return;
        if (got.value() == 0) break;
        pending.append(buffer.data(), got.value());
        std::size_t start = 0;
        for (std::size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
            if (!emit(pending.substr(start, lf - start), tail, generation, log)) return;
        }
        pending.erase(0, start);
        while (pending.size() > kMaxRelayedLineBytes) {
            const std::size_t cut = cut_point(pending);
            if (!emit(pending.substr(0, cut), tail, generation, log)) return;
            pending.erase(0, cut);
        }
    }
    // The last words of a process that ended without a final line break still count.
    if (!pending.empty()) emit(std::move(pending), tail, generation, log);
}

}  // namespace quillmoor
