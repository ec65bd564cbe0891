/*
 * Builds bodies field by field at explicit offsets, then checks them by size, by exact bytes or by
 * reading them back with BodyReader. A writer starts with a zero-filled body of the given size,
 * and a length-prefixed text makes it grow. A write that doesn't fit returns false and spoils the
 * writer for good: later writes are refused and finish() gives no body.
 */
#include "engine/wire/BodyWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Records.h"
#include "engine/wire/BodyReader.h"
#include "tests/support/Hex.h"

using namespace wire;
using testing_support::hex;
using testing_support::to_hex;

namespace {
std::u16string units(std::size_t n) {
  return std::u16string(n, u'x');
}
}  // namespace

TEST(BodyWriter, TextLimits) {
  struct Case {
    const char* what;
    TextForm form;
    std::size_t offset;
    std::size_t text_units;
    bool accepted;
  };
  // Each unit takes two bytes, so 375 units are the 750 allowed and 376 are 752. A Byte length
  // can't hold 128 * 2 = 256. For the whole body, 214 + 2 + 750 = 966 fits in 1024, while 400 + 2
  // + 750 = 1152 does not.
  const Case cases[] = {
      {"750 bytes with a Word length", TextForm::Len16, 63, 375, true},
      {"752 bytes with a Word length", TextForm::Len16, 63, 376, false},
      {"750 bytes with an Integer length", TextForm::Len32, 13, 375, true},
      {"752 bytes with an Integer length", TextForm::Len32, 13, 376, false},
      {"254 bytes with a Byte length", TextForm::Len8, 26, 127, true},
      {"256 bytes with a Byte length", TextForm::Len8, 26, 128, false},
      {"a horn of 216 + 750 fits the body", TextForm::Len16, 214, 375, true},
      {"a text that would pass 1024 bytes", TextForm::Len16, 400, 375, false},
      {"the zero-terminated form is never sent", TextForm::ZeroTerminated, 4, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The body ends exactly where the text begins, so the length field and the text are both added
    // by text().
    BodyWriter w(c.offset);
    EXPECT_EQ(w.text(c.form, c.offset, units(c.text_units)), c.accepted);
    EXPECT_EQ(w.finish().has_value(), c.accepted);
    if (!c.accepted) continue;
    // finish() can be called again and still gives the body.
    const auto body = *w.finish();
    const std::size_t field = length_field_size(c.form);
    EXPECT_EQ(body.size(), c.offset + field + 2 * c.text_units);
    BodyReader r(body);
    EXPECT_EQ(r.text(c.form, c.offset), units(c.text_units));
  }
}

TEST(BodyWriter, ChatBodyBytes) {
  // A chat line with a two-character text: the whole body, by hand.
  common::TSysFontStyle font;
  font.FontName = u"A";
  font.FontSize = 9;
  // The 65 bytes include the length field at 63. The font record fills 13 to 62, and the text then
  // extends the body to 69 bytes.
  BodyWriter w(65);
  ASSERT_TRUE(w.u32(0, 166));
  ASSERT_TRUE(w.u8(4, 2));
  ASSERT_TRUE(w.u32(5, 1000));
  ASSERT_TRUE(w.u32(9, 0));
  ASSERT_TRUE(w.record(13, font));
  ASSERT_TRUE(w.text(TextForm::Len16, 63, u"hi"));
  const auto want =
      hex("a6 00 00 00  02  e8 03 00 00  00 00 00 00  41 00 0*40  09  00 00 00 00  00 00 00"
          "  04 00  68 00 69 00");
  EXPECT_EQ(to_hex(*w.finish()), to_hex(want));
}

TEST(BodyWriter, ZeroFilledAndBounded) {
  BodyWriter w(40);
  EXPECT_EQ(w.bytes().size(), 40u);
  for (auto b : w.bytes()) EXPECT_EQ(b, 0);
  EXPECT_TRUE(w.fixed_text(4, 4, u"abcdef"));  // cut to 4 units
  // Ends exactly at byte 40, the last position where eight bytes fit.
  EXPECT_TRUE(w.i64(32, -1));
  const auto body = *w.finish();
  BodyReader r(body);
  EXPECT_EQ(r.fixed_text(4, 4), u"abcd");
  // The array covers bytes 4 to 11, so an uncut "abcdef" would have put 'e' here.
  EXPECT_EQ(r.u16(12), 0);  // nothing written after the array
  EXPECT_EQ(r.i64(32), -1);

  struct Case {
    const char* what;
    std::function<bool(BodyWriter&)> write;
  };
  // The u32 would end at 41 and the fixed text at 30 + 12 = 42, both past 40. At SIZE_MAX, offset
  // plus size wraps to 0, so a plain sum would pass the bounds test.
  const Case refused[] = {
      {"a field past the body", [](BodyWriter& b) { return b.u32(37, 1); }},
      {"a fixed text past the body", [](BodyWriter& b) { return b.fixed_text(30, 6, u"x"); }},
      {"a record past the body", [](BodyWriter& b) { return b.record(0, common::TSysFontStyle{}); }},
      {"a huge offset", [](BodyWriter& b) { return b.u8(SIZE_MAX, 1); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    BodyWriter b(40);
    EXPECT_FALSE(c.write(b));
    EXPECT_FALSE(b.ok());
    EXPECT_FALSE(b.finish().has_value());
    // This byte would fit, so only the earlier failure can refuse it.
    EXPECT_FALSE(b.u8(0, 1));  // failed for good
  }
}

TEST(BodyWriter, BodySizeLimit) {
  EXPECT_TRUE(BodyWriter(1024).finish().has_value());
  // Too large a size fails in the constructor, before any write.
  BodyWriter big(1025);
  EXPECT_FALSE(big.ok());
  EXPECT_FALSE(big.finish().has_value());
}

TEST(BodyWriter, FixedTextRewriteClearsTheArray) {
  BodyWriter w(2 + 42 + 4);
  ASSERT_TRUE(w.u16(0, 0xFFFF));
  // The 22nd unit is cut; otherwise it would run into the integer at 44.
  ASSERT_TRUE(w.fixed_text(2, 21, std::u16string(22, u'n')));
  ASSERT_TRUE(w.i32(44, 0x12345678));
  ASSERT_TRUE(w.fixed_text(2, 21, u"z"));
  const auto body = *w.finish();
  BodyReader r(body);
  EXPECT_EQ(r.u16(0), 0xFFFF);
  EXPECT_EQ(r.fixed_text(2, 21), u"z");
  // Second unit of the array: without clearing, the old 'n' units would follow the "z".
  EXPECT_EQ(r.u16(4), 0);
  EXPECT_EQ(r.i32(44), 0x12345678);
}
