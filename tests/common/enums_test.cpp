/*
 * Checks that the shared enumerations keep their member counts and ordinals, since a record can
 * hold a member as one raw byte that is turned back into a member by range. The byte test follows
 * such a value through a record field: it is stored as given and judged when read. The colour test
 * covers the swap between BGR and RGB byte order.
 */
#include "common/Enums.h"

#include <gtest/gtest.h>

#include "common/Color.h"
#include "common/Records.h"

using namespace common;

TEST(Enums, MemberCounts) {
  const std::uint8_t counts[] = {
      enum_count_v<TUserLevel>,     enum_count_v<TMngLevel>,    enum_count_v<TSpecialLevel>,
      enum_count_v<TConsumeStar>,   enum_count_v<TWeekStar>,    enum_count_v<TOnlineState>,
      enum_count_v<TMicState>,      enum_count_v<TNetType>,     enum_count_v<TGiveError>,
      enum_count_v<TFontType>,      enum_count_v<TSetMicType>,  enum_count_v<TSetPubMicType>,
      enum_count_v<TManageType>,    enum_count_v<TKickType>,    enum_count_v<TUserStateType>,
      enum_count_v<TRoomStateType>, enum_count_v<TMsgEditType>, enum_count_v<TFontSizeType>,
      enum_count_v<TResType>,       enum_count_v<TEWndType>,
  };
  // Matched to counts by position, so an enumeration added above needs its number at the same
  // place here. A failure prints the index from 0: 6 is TMicState with its 8 members.
  const std::uint8_t want[] = {16, 28, 21, 7, 4, 5, 8, 4, 7, 4, 5, 5, 8, 11, 14, 12, 6, 3, 10, 3};
  ASSERT_EQ(std::size(counts), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(counts[i], want[i]) << "enumeration " << i;
}

TEST(Enums, Ordinals) {
  struct Case {
    const char* what;
    std::uint8_t got;
    std::uint8_t want;
  };
  // A count stays the same when two members trade places, so single ordinals are pinned as well.
  // ktUserMax is 10, the last of 11 kick types.
  const Case cases[] = {
      {"msGiftMic", ordinal(TMicState::msGiftMic), 7},  {"ktUserMax", ordinal(TKickType::ktUserMax), 10},
      {"TYPE_TIET", ordinal(TNetType::TYPE_TIET), 3},   {"mlGaoGuan", ordinal(TMngLevel::mlGaoGuan), 25},
      {"ulShouMai", ordinal(TUserLevel::ulShouMai), 2}, {"slDancer3", ordinal(TSpecialLevel::slDancer3), 8},
      {"osHide", ordinal(TOnlineState::osHide), 3},     {"rtLecture", ordinal(TResType::rtLecture), 9},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Enums, RawBytesAreCheckedOnRead) {
  struct Case {
    std::uint8_t raw;
    bool valid;
  };
  // TMicState has 8 members, so 7 is the last valid byte and 8 the first invalid one.
  const Case cases[] = {{0, true}, {7, true}, {8, false}, {200, false}, {255, false}};
  for (const auto& c : cases) {
    TOnlineUserState s;
    s.MicState.set_raw(c.raw);
    EXPECT_EQ(s.MicState.raw(), c.raw);
    EXPECT_EQ(s.MicState.get().has_value(), c.valid) << int(c.raw);
    if (c.valid) {
      EXPECT_EQ(ordinal(*s.MicState.get()), c.raw);
    }
    // An invalid byte falls back to the given default, while raw() above still returns it
    // unchanged.
    EXPECT_EQ(s.MicState.value_or(TMicState::msNone),
              c.valid ? static_cast<TMicState>(c.raw) : TMicState::msNone);
  }
}

TEST(Color, BgrToRgbSwapsRedAndBlue) {
  struct Case {
    std::uint32_t bgr;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {0x0000FF, 0xFF0000},                          // red
      {0xFF0000, 0x0000FF},                          // blue
      {0x00FF00, 0x00FF00},                          // green
      {0x123456, 0x563412}, {0xAB123456, 0x563412},  // the unused high byte is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(bgr_to_rgb(c.bgr), c.rgb) << std::hex << c.bgr;
  // A signed argument gives the same unsigned result.
  EXPECT_EQ(bgr_to_rgb(std::int32_t{0x0000FF}), 0xFF0000u);
}
