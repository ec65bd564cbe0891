// The capture library's test card: moving colour bars, a red corner mark at
// the top left, and a stamp strip that says which picture it is. A picture
// that went through an encoder and a decoder can be read back and compared
// with the card it started as.
//
// The strip: two rows of 20 square blocks (each width / 20) starting one
// block below the top, holding the 16-bit frame number and then a 24-bit
// millisecond stamp, most significant bit first, white for 1. The corner mark
// is a red square, half a block, at the very top left.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace camtap {

struct CardStamp {
  uint16_t frame = 0;
  uint32_t ms = 0;  // 24 bits
  bool operator==(const CardStamp&) const = default;
};

// Draws the card of `frame` at `ms` into `bgr` (width x height, 24-bit BGR,
// rows top-down; resized when smaller).
void draw_card(int width, int height, uint16_t frame, uint32_t ms, std::vector<uint8_t>& bgr);

// Reads the stamp of a 320 x 240 picture in the preview's layout (24-bit BGR,
// rows bottom-up); nothing when a block is neither clearly white nor black.
std::optional<CardStamp> read_card_stamp(const uint8_t* bottom_up_320x240);

// Whether the corner mark is in a 320 x 240 bottom-up picture (in its last
// rows, first columns).
bool has_corner_mark(const uint8_t* bottom_up_320x240);

// PSNR (dB) of a bottom-up 320 x 240 picture against a top-down one.
double psnr_bottom_up(const uint8_t* bottom_up, const uint8_t* top_down);

}  // namespace camtap
