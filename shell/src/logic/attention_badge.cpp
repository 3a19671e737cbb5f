/*
 * Rasterises the badge by testing each pixel of a transparent square against a circle.
 */
#include "attention_badge.hpp"

namespace quillmoor {

RgbaImage make_attention_badge() {
    constexpr std::uint32_t size = k_attention_badge_size;
    constexpr int centre = 16;
    constexpr int radius_squared = 100;
    RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4, 0)};
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // Signed, so x = 0 gives -16 instead of wrapping.
            const int dx = static_cast<int>(x) - centre;
            const int dy = static_cast<int>(y) - centre;
            // Comparing squares needs no root: (26, 16) gives 100 and is painted, (26, 17) gives
            // 101 and stays transparent.
            if (dx * dx + dy * dy > radius_squared) continue;
            std::uint8_t* pixel = &image.rgba[(std::size_t{y} * size + x) * 4];
            pixel[0] = 255;
            pixel[1] = 138;
            pixel[2] = 42;
            pixel[3] = 255;
        }
    }
    return image;
}

}  // namespace quillmoor
