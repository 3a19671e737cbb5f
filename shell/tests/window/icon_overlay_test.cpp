/*
 * Checks `draw_over`, which lays one image over another at a given corner and scale, by reading
 * single pixels of the result. The test images are squares of one colour, so each expected value
 * can be worked out by hand. `is_well_formed` is checked separately, on buffers that do and do not
 * fit the stated size.
 */
#include "attention_badge.hpp"
#include "window/icon_overlay.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quillmoor {
namespace {

RgbaImage filled(std::uint32_t size, std::array<std::uint8_t, 4> rgba) {
    // Widened to `size_t` first, so the product is not worked out in 32 bits.
    RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = rgba[i % 4];
    return image;
}

// Rows follow each other without padding, four bytes to a pixel: in an image 4 wide, (3, 3) starts
// at byte (3 * 4 + 3) * 4 = 60. The position is not checked, so it must lie inside the image.
std::array<std::uint8_t, 4> at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(IconOverlay, DrawsTheBadgeEnlargedIntoTheLowerRightQuarter) {
    const RgbaImage base = filled(128, {23, 19, 26, 255});
    const RgbaImage marked = draw_over(base, make_attention_badge(), 64, 64, 2);
    const std::array<std::uint8_t, 4> orange{255, 138, 42, 255};
    const std::array<std::uint8_t, 4> icon{23, 19, 26, 255};
    // Badge pixel (16, 16) becomes the 2 x 2 block at (96, 96); its edge pixel (26, 16) lands at
    // x = 64 + 52 and 53; (27, 16) stays clear, so the icon shows through.
    EXPECT_EQ(at(marked, 96, 96), orange);
    EXPECT_EQ(at(marked, 97, 97), orange);
    EXPECT_EQ(at(marked, 117, 96), orange);
    EXPECT_EQ(at(marked, 118, 96), icon);
    EXPECT_EQ(at(marked, 10, 10), icon);
    // One column left of the badge's area, which starts at x = 64.
    EXPECT_EQ(at(marked, 63, 96), icon);
}

TEST(IconOverlay, BlendsOverTransparencyAndClipsAtTheEdge) {
    const RgbaImage clear = filled(4, {0, 0, 0, 0});
    const RgbaImage half = filled(2, {200, 100, 0, 128});
    // Placed at (3, 3) on a 4 x 4 image, only the overlay's first pixel lands inside; the other
    // three are cut off. Over full transparency the colour stays 200, 100, 0 and is not darkened
    // by its alpha.
    const RgbaImage over_clear = draw_over(clear, half, 3, 3, 1);
    EXPECT_EQ(at(over_clear, 3, 3), (std::array<std::uint8_t, 4>{200, 100, 0, 128}));
    EXPECT_EQ(at(over_clear, 2, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    const RgbaImage white = filled(1, {255, 255, 255, 255});
    const RgbaImage over_white = draw_over(white, half, 0, 0, 1);
    // 200 * 128/255 + 255 * 127/255 = 227.4; 100 * 128/255 + 255 * 127/255 = 177.2.
    EXPECT_EQ(at(over_white, 0, 0), (std::array<std::uint8_t, 4>{227, 177, 127, 255}));
}

TEST(IconOverlay, RecognisesABufferThatDoesNotMatchItsSize) {
    EXPECT_TRUE(is_well_formed(make_attention_badge()));
    // 32 x 32 pixels need 32 * 32 * 4 = 4096 bytes, not 10.
    EXPECT_FALSE(is_well_formed(RgbaImage{32, 32, std::vector<std::uint8_t>(10)}));
    EXPECT_FALSE(is_well_formed(RgbaImage{}));
}

}  // namespace
}  // namespace quillmoor
