/*
 * Checks how UTF-16 text is written into the fixed arrays inside records and read back. A write is
 * cut to the array's size and fills the rest with zeros; a read stops at the first zero or at the
 * array's end, so a full array needs no terminator. Besides reading the text back, the tests look
 * at the record's bytes and at other fields to catch leftovers and spills.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Records.h"

using namespace common;

namespace {
// Letters repeat after 26, so neighbouring units differ and a cut or shift by one shows up in a
// comparison.
std::u16string units(std::size_t n, char16_t first = u'a') {
  std::u16string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(first + i % 26));
  return s;
}

// Copies n bytes of the record from a byte offset; one text unit takes two of them.
template <typename T>
std::vector<std::uint8_t> bytes_at(const T& r, std::size_t offset, std::size_t n) {
  auto s = record_bytes(r);
  return {s.begin() + offset, s.begin() + offset + n};
}
}  // namespace

TEST(FixedText, WritesAreCutAndReadsStop) {
  struct Case {
    const char* what;
    std::u16string written;
    std::u16string read;
    std::size_t zero_units_at_end;
  };
  const Case cases[] = {
      {"longer than the array keeps the first 21, no zero", units(22), units(21), 0},
      {"exactly full", units(21), units(21), 0},
      {"short text is zero-filled", u"Bob", u"Bob", 18},
      {"empty", u"", u"", 21},
      {"an embedded zero ends the read", std::u16string(u"ab\0cd", 5), u"ab", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TUserInRoomInfo u;
    u.HeadImgIndex = 0x7F6F5F4F;
    u.NickName.set(c.written);
    EXPECT_EQ(u.NickName.str(), c.read);
    EXPECT_EQ(u.HeadImgIndex.get(), 0x7F6F5F4F);  // the field after the array
    // NickName starts at byte 9 and takes 42 bytes, 21 units. For "Bob" the 18 zero units start at
    // 9 + 42 - 36 = 15, right after its 6 bytes.
    const auto tail = bytes_at(u, 9 + 42 - 2 * c.zero_units_at_end, 2 * c.zero_units_at_end);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(2 * c.zero_units_at_end, 0));
    if (c.zero_units_at_end == 0) {
      EXPECT_NE(u.NickName.unit(20), 0);
    }
  }
}

TEST(FixedText, RewriteClearsTheOldText) {
  TUserInHallInfo h;
  h.szNickName = units(21);
  h.szNickName = u"x";
  EXPECT_EQ(h.szNickName.str(), u"x");
  // The name starts at byte 40, so "x" takes bytes 40 and 41 and the other 20 units must be zero,
  // with nothing left of the 21 letters.
  EXPECT_EQ(bytes_at(h, 40 + 2, 40), std::vector<std::uint8_t>(40, 0));
}

TEST(FixedText, PasswordFillsLoginArrayWithoutTouchingRoomPassword) {
  TLoginRoom l;
  // Written first, so that a spill from the later Password write would damage it and be seen.
  l.RoomPassword = u"room";
  l.Password = units(32, u'A');
  EXPECT_EQ(l.Password.str(), units(32, u'A'));
  EXPECT_EQ(l.Password.length(), 32u);
  EXPECT_EQ(l.RoomPassword.str(), u"room");
  const auto b = bytes_at(l, 72, 8);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{'r', 0, 'o', 0, 'o', 0, 'm', 0}));
}

TEST(FixedText, SurrogatePairCutAtTheEndIsKept) {
  // 20 letters then a pair: only the high half fits; it stays as it was.
  std::u16string s = units(20) + u"\U0001F600";
  // The text has 22 units and the array 21, so the cut falls between 0xD83D and its low half.
  TSysFontStyle f;
  f.FontName = s;
  EXPECT_EQ(f.FontName.str().size(), 21u);
  EXPECT_EQ(f.FontName.unit(20), char16_t(0xD83D));
  EXPECT_EQ(f.FontSize, 0);
}
