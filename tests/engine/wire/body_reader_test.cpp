/*
 * Decodes little-endian fields, texts, counts and records from byte bodies at explicit offsets and
 * compares them with values worked out by hand. A read that runs past the end doesn't throw: it
 * gives zeros or the part that is present, and read_short() reports it from then on. That flag
 * outlives later good reads, so the table tests build a new reader for each row and ask for the
 * flag only after reading. Later tests cover the text forms, whole and cut records, and a span
 * shorter than its buffer.
 */
#include "engine/wire/BodyReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Records.h"
#include "tests/support/Hex.h"

using namespace wire;
using testing_support::hex;

TEST(BodyReader, FieldsAtTheirOffsets) {
  // Offsets in this 30-byte body: u32 at 0, a byte at 4, four bytes at 5, i32 at 9, i64 at 13,
  // double at 21 and a last byte at 29.
  const auto body =
      hex("a6 00 00 00  02  01 00 00 80  fe ff ff ff  08 07 06 05 04 03 02 01  00 00 00 00 00 00 04 40  07");
  BodyReader r(body);
  EXPECT_EQ(r.u32(0), 166u);
  EXPECT_EQ(r.u8(4), 2);
  // Reads have no cursor, so the same bytes can be read twice: 01 00 00 80 is 1 as a u16 and
  // 0x80000001 as a u32.
  EXPECT_EQ(r.u16(5), 1);
  EXPECT_EQ(r.u32(5), 0x80000001u);
  EXPECT_EQ(r.i32(9), -2);
  EXPECT_EQ(r.i64(13), 0x0102030405060708);
  EXPECT_EQ(r.f64(21), 2.5);
  // A nonzero byte other than 1 also counts as true; this one is 7.
  EXPECT_TRUE(r.boolean(29));
  EXPECT_FALSE(r.read_short());
  // The byte 7 is a valid ordinal of TMicState but lies beyond the last TWeekStar. An out-of-range
  // enum keeps its raw byte and has no value, so the caller can still see what arrived.
  const auto e = r.enum8<common::TMicState>(29);
  EXPECT_EQ(e.raw, 7);
  EXPECT_EQ(e.value, common::TMicState::msGiftMic);
  const auto out_of_range = r.enum8<common::TWeekStar>(29);
  EXPECT_EQ(out_of_range.raw, 7);
  EXPECT_FALSE(out_of_range.value.has_value());
}

TEST(BodyReader, HostileBodies) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
    // Reads one thing and gives its text form for comparison.
    std::function<std::u16string(BodyReader&)> read;
    std::u16string want;
    // Set when the body lacks bytes that the read asked for. Rounding an odd length down, or
    // treating a negative length or count as none, does not set it.
    bool short_read;
  };
  // Turns numeric results into UTF-16 digits so that numbers and texts share the one `want`
  // column.
  auto number = [](std::uint64_t v) {
    std::u16string s;
    for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
    return s;
  };
  // Lengths count bytes, not characters. They are first clamped to what is left and then made
  // even: in "clamped and odd" the length 255 becomes the 5 remaining bytes, then 4, which is
  // "ab". In the hex strings, 0*26 stands for 26 zero bytes.
  const Case cases[] = {
      {"a field past the end reads 0", hex("01 02 03 04 05 06"),
       [&](BodyReader& r) { return number(r.u32(8)); }, u"0", true},
      {"a field cut by the end keeps the bytes present", hex("01 02 03 04 11 22"),
       [&](BodyReader& r) { return number(r.u32(4)); }, number(0x2211), true},
      {"a whole-offset overflow reads 0", hex("01 02 03 04"),
       [&](BodyReader& r) { return number(r.u32(SIZE_MAX - 1)); }, u"0", true},
      {"16-bit length larger than the rest is clamped", hex("a6 00 00 00  64 00  61 00 62 00"),
       [](BodyReader& r) { return r.text(TextForm::Len16, 4); }, u"ab", true},
      {"odd 16-bit length is made even", hex("a6 00 00 00  03 00  61 00 62 00"),
       [](BodyReader& r) { return r.text(TextForm::Len16, 4); }, u"a", false},
      {"clamped and odd", hex("a6 00 00 00  ff 00  61 00 62 00 63"),
       [](BodyReader& r) { return r.text(TextForm::Len16, 4); }, u"ab", true},
      {"16-bit length field itself missing", hex("a6 00 00 00  05"),
       [](BodyReader& r) { return r.text(TextForm::Len16, 4); }, u"", true},
      {"negative 32-bit length gives nothing", hex("01 00 00 00  ff ff ff ff  61 00"),
       [](BodyReader& r) { return r.text(TextForm::Len32, 4); }, u"", false},
      {"32-bit length of 2^31 gives nothing", hex("01 00 00 00  00 00 00 80  61 00"),
       [](BodyReader& r) { return r.text(TextForm::Len32, 4); }, u"", false},
      {"32-bit length of 2^31-1 is clamped", hex("01 00 00 00  ff ff ff 7f  61 00"),
       [](BodyReader& r) { return r.text(TextForm::Len32, 4); }, u"a", true},
      {"8-bit length larger than the rest is clamped", hex("0*26  ff  61 00 62 00"),
       [](BodyReader& r) { return r.text(TextForm::Len8, 26); }, u"ab", true},
      {"zero-terminated without a zero runs to the end", hex("0*4  61 00 62 00 63"),
       [](BodyReader& r) { return r.text(TextForm::ZeroTerminated, 4); }, u"ab", false},
      {"zero-terminated stops at the first zero unit", hex("0*4  61 00 00 00 62 00"),
       [](BodyReader& r) { return r.text(TextForm::ZeroTerminated, 4); }, u"a", false},
      {"zero-terminated starting past the end", hex("0*4"),
       [](BodyReader& r) { return r.text(TextForm::ZeroTerminated, 9); }, u"", false},
      {"fixed text cut by the end of the body", hex("0*9  4a 00 6f 00 65"),
       [](BodyReader& r) { return r.fixed_text(9, 21); }, u"Jo", true},
      {"fixed text stops at the first zero", hex("41 00 42 00 00 00 43 00"),
       [](BodyReader& r) { return r.fixed_text(0, 4); }, u"AB", false},
      {"a full fixed text has no terminator", hex("41 00 42 00 43 00 44 00"),
       [](BodyReader& r) { return r.fixed_text(0, 3); }, u"ABC", false},
      {"user-list count 65535 over two records",
       [] {
         // The count at offset 6 claims 65535 records, but after the 10 leading bytes only 2 * 113
         // = 226 bytes follow, so count() must answer 2.
         auto b = hex("4a 00 00 00  00 00  ff ff 00 00");
         b.resize(10 + 2 * 113, 0x33);
         return b;
       }(),
       [&](BodyReader& r) { return number(r.count(r.u16(6), 10, sizeof(common::TUserInRoomInfo))); }, u"2",
       true},
      {"a count that fits is kept", hex("0*10 0*113"),
       [&](BodyReader& r) { return number(r.count(1, 10, 113)); }, u"1", false},
      {"a negative count is none", hex("0*20"), [&](BodyReader& r) { return number(r.count(-5, 0, 4)); },
       u"0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BodyReader r(c.body);
    // The read has to come first, because read_short() reports on reads already made.
    EXPECT_EQ(c.read(r), c.want);
    EXPECT_EQ(r.read_short(), c.short_read);
  }
}

TEST(BodyReader, EachBodyUsesItsOwnTextForm) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
    TextForm form;
    std::size_t offset;
    // Equals the offset plus the length field plus the text bytes: the chat line gives 63 + 2 + 4
    // = 69. The zero-terminated form has no length field and its terminator is not counted, so 281
    // + 0 + 4 = 285.
    std::size_t next;  // where the text ends
  };
  const Case cases[] = {
      {"system message: Integer at +4", hex("01 00 00 00  04 00 00 00  68 00 69 00"), TextForm::Len32, 4, 12},
      {"room text: Integer at +5", hex("3b 00 00 00  02  04 00 00 00  68 00 69 00"), TextForm::Len32, 5, 13},
      {"set room text: Integer at +13", hex("df 00 00 00  0*8  01  04 00 00 00  68 00 69 00"),
       TextForm::Len32, 13, 21},
      {"gift word: Byte at +26", hex("59 00 00 00  0*22  04  68 00 69 00"), TextForm::Len8, 26, 31},
      {"chat line: Word at +63",
       [] {
         auto b = hex("a6 00 00 00 0*59  04 00  68 00 69 00");
         return b;
       }(),
       TextForm::Len16, 63, 69},
      {"login answer: zero-terminated at +281",
       [] {
         // The ff ff after the terminator would show up in the text if the reader ran past the
         // zero unit.
         auto b = hex("06 00 00 00 0*277  68 00 69 00 00 00 ff ff");
         return b;
       }(),
       TextForm::ZeroTerminated, 281, 285},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BodyReader r(c.body);
    EXPECT_EQ(r.text(c.form, c.offset), u"hi");
    const std::size_t field = length_field_size(c.form);
    EXPECT_EQ(c.offset + field + r.text_bytes(c.form, c.offset), c.next);
    EXPECT_FALSE(r.read_short());
  }
}

TEST(BodyReader, RecordsReadWholeOrZeroFilled) {
  common::TUserMicInfo m;
  m.MicID = 3;
  m.UserID = 42;
  m.IsOpen = true;
  // Four zero bytes go in front, so the record is read from a nonzero offset.
  const auto bytes = common::record_bytes(m);
  std::vector<std::uint8_t> body = hex("00 00 00 00");
  body.insert(body.end(), bytes.begin(), bytes.end());

  BodyReader whole(body);
  const auto got = whole.record<common::TUserMicInfo>(4);
  EXPECT_EQ(got.UserID.get(), 42u);
  EXPECT_TRUE(got.IsOpen.get());
  EXPECT_FALSE(whole.read_short());

  // Ten bytes of the record remain. MicID and UserID lie within them, while IsOpen falls in the
  // missing tail and must read as false although it was written as true.
  body.resize(4 + 10);
  BodyReader cut(body);
  const auto part = cut.record<common::TUserMicInfo>(4);
  EXPECT_EQ(part.MicID, 3);
  EXPECT_EQ(part.UserID.get(), 42u);
  EXPECT_FALSE(part.IsOpen.get());
  EXPECT_TRUE(cut.read_short());
}

TEST(BodyReader, NeverLooksPastTheGivenLength) {
  // The span ends before the buffer does; the bytes after it must not leak
  // into any read (as stale bytes of a reused block would).
  std::vector<std::uint8_t> buffer = hex("01 00 00 00  06 00  61 00  ee ee ee ee ee ee ee ee");
  BodyReader r(std::span<const std::uint8_t>(buffer).first(8));
  // The length asks for 6 bytes and the span has 2 left after the length field, so one unit comes
  // back.
  EXPECT_EQ(r.text(TextForm::Len16, 4), u"a");
  // Two bytes are present and two are missing: 61 00 gives 0x61, where reading on into the buffer
  // would give 0xEEEE0061.
  EXPECT_EQ(r.u32(6), 0x61u);
  EXPECT_EQ(r.fixed_text(6, 4), u"a");
  EXPECT_EQ(r.text(TextForm::ZeroTerminated, 6), u"a");
  // The flag was raised by the earlier reads; the zero-terminated read just before would not raise
  // it by itself.
  EXPECT_TRUE(r.read_short());
}
