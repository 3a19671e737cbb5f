#pragma once
// Drawing the attention badge over the application icon, for window systems whose taskbar has no
// overlay of its own (the GTK window icon).

#include "platform.hpp"

namespace quillmoor {

// `overlay` drawn over `base` with its top-left corner at (left, top), every overlay pixel
// enlarged to a `scale` x `scale` square, blended source-over (straight alpha). Overlay pixels
// that fall outside `base` are dropped.
RgbaImage draw_over(RgbaImage base, const RgbaImage& overlay, std::uint32_t left, std::uint32_t top,
                    std::uint32_t scale);

// Whether the pixel buffer matches the stated size.
bool is_well_formed(const RgbaImage& image);

}  // namespace quillmoor
