#pragma once
// The taskbar attention badge: an orange disc the interface turns on when another agent finishes
// or asks for permission.

#include "platform.hpp"

namespace quillmoor {

inline constexpr std::uint32_t k_attention_badge_size = 32;

// A 32 x 32 RGBA image: opaque orange (255, 138, 42) where (x - 16)^2 + (y - 16)^2 <= 100, fully
// transparent elsewhere — a filled disc of radius 10 centred on pixel (16, 16).
RgbaImage make_attention_badge();

}  // namespace quillmoor
