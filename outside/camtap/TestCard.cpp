#include "outside/camtap/TestCard.h"

#include <algorithm>
#include <cmath>

namespace camtap {

namespace {

constexpr int kBlocks = 20;  // stamp blocks a row
constexpr int kW = 320, kH = 240, kBlock = kW / kBlocks;

void fill(uint8_t* p, int width, int height, int x, int y, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  const int x0 = std::clamp(x, 0, width), x1 = std::clamp(x + w, 0, width);
  const int y0 = std::clamp(y, 0, height), y1 = std::clamp(y + h, 0, height);
  for (int row = y0; row < y1; ++row) {
    uint8_t* px = p + (static_cast<size_t>(row) * width + x0) * 3;
    for (int col = x0; col < x1; ++col, px += 3) {
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  }
}

const uint8_t* row_of(const uint8_t* bottom_up, int top_row) {
  return bottom_up + static_cast<size_t>(kH - 1 - top_row) * kW * 3;
}

}  // namespace

void draw_card(int width, int height, uint16_t frame, uint32_t ms, std::vector<uint8_t>& bgr) {
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  if (bgr.size() < bytes) bgr.resize(bytes);
  std::fill_n(bgr.begin(), bytes, uint8_t{48});
  uint8_t* p = bgr.data();
  const int block = width / kBlocks;
  // 75 % bars on a grey ground, soft enough for a low bit rate, moving one
  // fiftieth of the width a picture.
  static const uint8_t kBars[7][3] = {{191, 191, 191}, {32, 191, 191}, {191, 191, 32}, {32, 191, 32},
                                      {191, 32, 191},  {32, 32, 191},  {191, 32, 32}};
  const int bar_w = width / 7;
  const int shift = static_cast<int>(frame) * width / 50;
  const int bars_top = 3 * block + height / 10;
  for (int i = 0; i < 8; ++i) {
    const int x = (i * bar_w + shift) % (7 * bar_w) - bar_w;
    const auto& c = kBars[i % 7];
    fill(p, width, height, x, bars_top, bar_w, height / 3, c[0], c[1], c[2]);
  }
  // A box going to and fro under the bars.
  const int box = height / 6;
  const int span = std::max(width - box, 1);
  const int pos = static_cast<int>(frame) * 7 % (2 * span);
  const int bx = pos < span ? pos : 2 * span - pos;
  fill(p, width, height, bx, height - box - height / 20, box, box, 80, 80, 170);
  // The corner mark.
  fill(p, width, height, 0, 0, block / 2, block / 2, 0, 0, 255);
  // The stamp strip.
  const uint64_t bits = (uint64_t{frame} << 24) | (ms & 0xFFFFFF);
  for (int i = 0; i < 2 * kBlocks; ++i) {
    const uint8_t v = ((bits >> (39 - i)) & 1) != 0 ? 255 : 0;
    fill(p, width, height, (i % kBlocks) * block, (1 + i / kBlocks) * block, block, block, v, v, v);
  }
}

std::optional<CardStamp> read_card_stamp(const uint8_t* bottom_up) {
  uint64_t bits = 0;
  for (int i = 0; i < 2 * kBlocks; ++i) {
    const int bx = (i % kBlocks) * kBlock, by = (1 + i / kBlocks) * kBlock;
    int sum = 0;
    for (int y = by + 4; y < by + 12; ++y) {
      const uint8_t* row = row_of(bottom_up, y);
      for (int x = bx + 4; x < bx + 12; ++x) sum += row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2];
    }
    const int mean = sum / (8 * 8 * 3);
    if (mean > 80 && mean < 176) return std::nullopt;
    bits = (bits << 1) | (mean >= 176 ? 1 : 0);
  }
  return CardStamp{static_cast<uint16_t>(bits >> 24), static_cast<uint32_t>(bits & 0xFFFFFF)};
}

bool has_corner_mark(const uint8_t* bottom_up) {
  // The mark's inner pixels: clearly red, nothing else.
  for (int y = 1; y < kBlock / 2 - 1; ++y) {
    const uint8_t* row = row_of(bottom_up, y);
    for (int x = 1; x < kBlock / 2 - 1; ++x) {
      const uint8_t* px = row + x * 3;
      if (px[2] < 200 || px[1] > 60 || px[0] > 60) return false;
    }
  }
  return true;
}

double psnr_bottom_up(const uint8_t* bottom_up, const uint8_t* top_down) {
  double se = 0;
  for (int y = 0; y < kH; ++y) {
    const uint8_t* a = row_of(bottom_up, y);
    const uint8_t* b = top_down + static_cast<size_t>(y) * kW * 3;
    for (int i = 0; i < kW * 3; ++i) {
      const double d = double(a[i]) - double(b[i]);
      se += d * d;
    }
  }
  const double mse = se / (kW * kH * 3.0);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace camtap
