/*
 * Checks byte strings for well-formed UTF-8 and words the exit status of an ended process. Both
 * functions are pure and keep no state.
 */
#include "text.hpp"

#include <cstdint>
#include <cstdio>

namespace quillmoor {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Bounds for the second byte alone; some lead bytes narrow them. For example E0 80 80
        // fails because 80 is below A0. Later bytes use the full 80 to BF range.
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;  // overlong
            if (b0 == 0xED) hi = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;  // overlong
            if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            // Stray continuation bytes, C0, C1 and anything from F5 up cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the input is invalid, and the check keeps the reads
        // below in bounds.
        if (i + len > n) return false;
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto bk = static_cast<unsigned char>(bytes[i + k]);
            if (bk < 0x80 || bk > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

std::string exit_status_text(const ExitStatus& status) {
    if (status.kind == ExitStatus::Kind::Signal) return "signal: " + std::to_string(status.value);
    // 3221225477 has its top bit set and prints as 0xc0000005.
    if ((status.value & 0x80000000u) != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(status.value));
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(status.value);
}

}  // namespace quillmoor
