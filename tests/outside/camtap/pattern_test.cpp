// The test card: its stamp and corner mark read back from the preview's
// layout, and a picture compared with itself and with another frame.
#include <gtest/gtest.h>

#include <vector>

#include "outside/camtap/TestCard.h"

namespace {

// Top-down -> bottom-up, as the preview and the decoder hand pictures on.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& top_down) {
  std::vector<uint8_t> out(320 * 240 * 3);
  for (int y = 0; y < 240; ++y)
    std::copy_n(top_down.begin() + y * 320 * 3, 320 * 3, out.begin() + (239 - y) * 320 * 3);
  return out;
}

TEST(TestCard, StampsAndTheCornerMarkReadBack) {
  const struct {
    uint16_t frame;
    uint32_t ms;
  } cases[] = {{0, 0}, {1, 100}, {20, 2000}, {0xFFFF, 0xFFFFFF}, {0x5A5A, 0xA5A5A5}};
  for (const auto& c : cases) {
    std::vector<uint8_t> card;
    camtap::draw_card(320, 240, c.frame, c.ms, card);
    const auto bottom_up = flipped(card);
    const auto stamp = camtap::read_card_stamp(bottom_up.data());
    ASSERT_TRUE(stamp) << c.frame;
    EXPECT_EQ(*stamp, (camtap::CardStamp{c.frame, c.ms}));
    EXPECT_TRUE(camtap::has_corner_mark(bottom_up.data()));
    // Read the wrong way up, neither the mark nor the stamp is there.
    EXPECT_FALSE(camtap::has_corner_mark(card.data()));
    EXPECT_EQ(camtap::psnr_bottom_up(bottom_up.data(), card.data()), 99.0);
  }
}

TEST(TestCard, PicturesMoveFromFrameToFrame) {
  std::vector<uint8_t> a, b;
  camtap::draw_card(320, 240, 10, 1000, a);
  camtap::draw_card(320, 240, 11, 1000, b);
  EXPECT_LT(camtap::psnr_bottom_up(flipped(a).data(), b.data()), 25.0);
  // Larger cards keep the layout: the same blocks, twice the size.
  std::vector<uint8_t> big;
  camtap::draw_card(640, 480, 3, 300, big);
  EXPECT_EQ(big.size(), 640u * 480 * 3);
  EXPECT_EQ(big[0 * 3 + 2], 255);                         // the mark's corner
  // Frame 3 in the strip's first row: blocks 0..13 black, 14 and 15 white.
  EXPECT_EQ(big[(33 * 640 + 2) * 3], 0);
  EXPECT_EQ(big[(33 * 640 + 13 * 32 + 2) * 3], 0);
  EXPECT_EQ(big[(33 * 640 + 14 * 32 + 2) * 3], 255);
  EXPECT_EQ(big[(33 * 640 + 15 * 32 + 2) * 3], 255);
}

}  // namespace
