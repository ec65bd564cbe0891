/*
 * Pins where set_bit, get_bit and clear_bit place a numbered flag, by comparing raw bytes as well
 * as reading back through the helpers. Flags are reached through a LeU32 field, an enumerator
 * applied to a record's field, and a plain byte span. Flag numbers past the end must change
 * nothing.
 */
#include "common/BitSet.h"

#include <gtest/gtest.h>

#include <array>

#include "common/Enums.h"
#include "common/Records.h"

using namespace common;

namespace {
// Copies the field as it lies in memory, since get() would give a number and hide the byte order.
std::array<std::uint8_t, 4> bytes(const LeU32& field) {
  std::array<std::uint8_t, 4> out{};
  std::memcpy(out.data(), &field, 4);
  return out;
}
}  // namespace

TEST(Bits, FlagsLiveInMemoryOrder) {
  struct Case {
    const char* what;
    std::size_t flag;
    std::size_t byte;
    std::uint8_t mask;
  };
  // Flags count from the top bit of the first byte: flag 31 lies in byte 31 / 8 = 3 with mask 0x80
  // >> 7 = 0x01.
  const Case cases[] = {
      {"usCanSpeak", ordinal(TUserStateType::usCanSpeak), 0, 0x80},
      {"usRecvChatMsg", ordinal(TUserStateType::usRecvChatMsg), 1, 0x80},
      {"rsLocked", ordinal(TRoomStateType::rsLocked), 1, 0x20},
      {"rsNoAccliam", ordinal(TRoomStateType::rsNoAccliam), 1, 0x10},
      {"usDisablePriChat", ordinal(TUserStateType::usDisablePriChat), 1, 0x04},
      {"usNoDUiliaoFlag", ordinal(TUserStateType::usNoDUiliaoFlag), 0, 0x01},
      {"flag 31", 31, 3, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LeU32 field;
    set_bit(field, c.flag);
    std::array<std::uint8_t, 4> want{};
    want[c.byte] = c.mask;
    EXPECT_EQ(bytes(field), want);
    EXPECT_TRUE(get_bit(field, c.flag));

    // Clearing it keeps every other bit.
    LeU32 full;
    full = 0xFFFFFFFFu;
    clear_bit(full, c.flag);
    auto expect = std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF};
    expect[c.byte] = static_cast<std::uint8_t>(0xFF & ~c.mask);
    EXPECT_EQ(bytes(full), expect);
    EXPECT_FALSE(get_bit(full, c.flag));

    // The byte-string helpers agree.
    std::array<std::uint8_t, 4> raw{};
    set_bit(std::span<std::uint8_t>(raw), c.flag, true);
    EXPECT_EQ(raw, want);
    EXPECT_TRUE(get_bit(std::span<const std::uint8_t>(raw), c.flag));
  }
}

TEST(Bits, EnumerationFlagsOnRecords) {
  TUserInRoomInfo u;
  set_bit(u.State.StateData, TUserStateType::usDisablePriChat);
  set_bit(u.State.StateData, TUserStateType::usCanSpeak);
  EXPECT_TRUE(get_bit(u.State.StateData, TUserStateType::usDisablePriChat));
  EXPECT_FALSE(get_bit(u.State.StateData, TUserStateType::usDisablePubChat));
  clear_bit(u.State.StateData, TUserStateType::usDisablePriChat);
  EXPECT_TRUE(get_bit(u.State.StateData, TUserStateType::usCanSpeak));
  EXPECT_FALSE(get_bit(u.State.StateData, TUserStateType::usDisablePriChat));

  TRoomInfo r;
  set_bit(r.RoomState, TRoomStateType::rsNoAccliam, true);
  // The table above gives rsNoAccliam byte 1 and mask 0x10, so that byte of the field must hold it
  // inside the record too.
  EXPECT_EQ(record_bytes(r)[374 + 1], 0x10);
}

TEST(Bits, ByteStringPastTheEndIsFalseAndUntouched) {
  // Two bytes hold flags 0 to 15, so 16 is the first outside; with all bits set, a stray clear
  // would show.
  std::array<std::uint8_t, 2> raw{0xFF, 0xFF};
  EXPECT_FALSE(get_bit(std::span<const std::uint8_t>(raw), 16));
  set_bit(std::span<std::uint8_t>(raw), 16, false);
  EXPECT_EQ(raw, (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
  LeU32 field;
  set_bit(field, 32);
  EXPECT_EQ(field.get(), 0u);
}
