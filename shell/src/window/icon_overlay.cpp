/*
 * Blends one straight-alpha RGBA image over another, pixel by pixel. draw_over indexes both
 * buffers from their stated sizes without checking them, so each image must already satisfy
 * is_well_formed.
 */
#include "window/icon_overlay.hpp"

namespace quillmoor {

// Widening the width first keeps the product in size_t; a 2x2 image needs exactly 16 bytes.
bool is_well_formed(const RgbaImage& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == std::size_t{image.width} * image.height * 4;
}

RgbaImage draw_over(RgbaImage base, const RgbaImage& overlay, std::uint32_t left, std::uint32_t top,
                    std::uint32_t scale) {
    for (std::uint32_t y = 0; y < overlay.height * scale; ++y) {
        for (std::uint32_t x = 0; x < overlay.width * scale; ++x) {
            const std::uint32_t bx = left + x;
            const std::uint32_t by = top + y;
            if (bx >= base.width || by >= base.height) continue;
            // Integer division repeats source pixels: at scale 2, x = 0 and x = 1 both read
            // overlay column 0.
            const std::uint8_t* src = &overlay.rgba[(std::size_t{y / scale} * overlay.width + x / scale) * 4];
            std::uint8_t* dst = &base.rgba[(std::size_t{by} * base.width + bx) * 4];
            const unsigned src_alpha = src[3];
            // Besides saving work, this keeps out_alpha_255, the divisor below, above zero.
            if (src_alpha == 0) continue;
            const unsigned dst_alpha = dst[3];
            // Straight-alpha "over": weights in 1/255 * 1/255 units, rounded to the nearest value.
            const unsigned out_alpha_255 = src_alpha * 255 + dst_alpha * (255 - src_alpha);
            for (int c = 0; c < 3; ++c) {
                // White at alpha 128 over opaque black gives 8323200 / 65025, so 128.
                const unsigned weighted = src[c] * src_alpha * 255 + dst[c] * dst_alpha * (255 - src_alpha);
                dst[c] = static_cast<std::uint8_t>((weighted + out_alpha_255 / 2) / out_alpha_255);
            }
            dst[3] = static_cast<std::uint8_t>((out_alpha_255 + 127) / 255);
        }
    }
    return base;
}

}  // namespace quillmoor
