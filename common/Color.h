#pragma once

// Colours stay Windows colour numbers (blue-green-red: red in the low byte) on
// the wire and in files; only display code turns them into 0xRRGGBB.

#include <cstdint>

namespace common {

constexpr std::uint32_t bgr_to_rgb(std::uint32_t bgr) {
  return ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

constexpr std::uint32_t bgr_to_rgb(std::int32_t bgr) {
  return bgr_to_rgb(static_cast<std::uint32_t>(bgr));
}

}  // namespace common
