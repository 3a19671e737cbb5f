/*
 * Checks the generated badge bitmap byte by byte. The first test samples hand-picked pixels at the
 * disc's edge; the second recomputes the disc for the whole image.
 */
#include "attention_badge.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quillmoor {
namespace {

struct Pixel {
    std::uint32_t x, y;
    bool orange;
};

// A pixel belongs to the disc when its squared distance from (16, 16) is at most 100. So (26, 16)
// is in at exactly 100 and (27, 16) is out at 121; on the diagonal (23, 23) gives 98 and (24, 23)
// gives 113.
TEST(AttentionBadge, IsAThirtyTwoPixelRgbaDiscOfRadiusTen) {
    const RgbaImage badge = make_attention_badge();
    ASSERT_EQ(badge.width, 32u);
    ASSERT_EQ(badge.height, 32u);
    // Fatal on mismatch, because the loop below indexes the buffer by raw offset.
    ASSERT_EQ(badge.rgba.size(), 32u * 32u * 4u);

    // The disc's edge along both axes and a diagonal, the centre and the corners.
    constexpr std::array<Pixel, 12> cases{{{16, 16, true},
                                           {26, 16, true},
                                           {27, 16, false},
                                           {6, 16, true},
                                           {5, 16, false},
                                           {16, 6, true},
                                           {16, 5, false},
                                           {23, 23, true},
                                           {24, 23, false},
                                           {0, 0, false},
                                           {31, 31, false},
                                           {16, 26, true}}};
    for (const auto& c : cases) {
        // Rows are stored top to bottom, four bytes a pixel: (16, 16) starts at byte (16 * 32 +
        // 16) * 4 = 2112.
        const std::uint8_t* p = &badge.rgba[(c.y * 32 + c.x) * 4];
        const std::array<std::uint8_t, 4> got{p[0], p[1], p[2], p[3]};
        const std::array<std::uint8_t, 4> want =
            c.orange ? std::array<std::uint8_t, 4>{255, 138, 42, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
        EXPECT_EQ(got, want) << "pixel (" << c.x << ", " << c.y << ")";
    }
}

TEST(AttentionBadge, EveryPixelIsExactlyOrangeOrFullyClear) {
    const RgbaImage badge = make_attention_badge();
    int orange = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            const std::uint8_t* p = &badge.rgba[(y * 32 + x) * 4];
            // Cast before subtracting, so pixels left of the centre give negative distances: x = 6
            // gives -10.
            const int dx = static_cast<int>(x) - 16;
            const int dy = static_cast<int>(y) - 16;
            const bool inside = dx * dx + dy * dy <= 100;
            if (inside) {
                ++orange;
                EXPECT_TRUE(p[0] == 255 && p[1] == 138 && p[2] == 42 && p[3] == 255) << x << "," << y;
            } else {
                // Clear pixels have zero colour as well as zero alpha, and no edge pixel is
                // blended.
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) << x << "," << y;
            }
        }
    }
    // The lattice points within radius 10 of a point.
    EXPECT_EQ(orange, 317);
}

}  // namespace
}  // namespace quillmoor
