/*
 * Converts between UTF-8 and UTF-16 by hand, letting lone surrogates through in both directions so
 * that system names which are not valid Unicode survive the round trip. Decoding is strict about
 * everything else and stops at the first bad sequence with an error naming the text; encoding has
 * no failure case.
 */
#include "wide_text.hpp"

#include <cstdint>

namespace quillmoor::windows {

Result<std::wstring> to_wide(std::string_view text, std::string_view what) {
    const std::string not_unicode = std::string(what) + " is not valid UTF-8";
    std::wstring out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes: four
    // bytes become two units.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 == 0) return Error{std::string(what) + " contains a NUL character"};
        std::uint32_t code = 0;
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (b0 < 0x80) {
            code = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            code = b0 & 0x1Fu;
            len = 2;
            // The smallest code point that needs this length; the check after the loop uses it to
            // reject overlong forms.
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            code = b0 & 0x0Fu;
            len = 3;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            code = b0 & 0x07u;
            len = 4;
            min = 0x10000;
        } else {
            return Error{not_unicode};
        }
        // Must come before the loop, which reads the following bytes without checking bounds.
        if (i + len > text.size()) return Error{not_unicode};
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0u) != 0x80u) return Error{not_unicode};
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            code = (code << 6) | (b & 0x3Fu);
        }
        // Surrogates are let through one at a time (WTF-8); overlong forms and values past
        // U+10FFFF are not.
        if (code < min || code > 0x10FFFF) return Error{not_unicode};
        if (code >= 0x10000) {
            // Splits the remaining 20 bits over two surrogates: U+1F600 leaves 0xF600, giving D83D
            // and DE00.
            code -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FFu)));
        } else {
            out.push_back(static_cast<wchar_t>(code));
        }
        i += len;
    }
    return out;
}

std::string from_wide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(text[i]);
        // A high surrogate without a low one after it keeps its own value and takes the three-byte
        // branch below, so D800 becomes ED A0 80.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // The low half is already used, so the loop must not encode it again.
                ++i;
            }
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace quillmoor::windows
