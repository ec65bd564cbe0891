#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, Utf16ToUtf8RoundTrips) {
  const std::u16string cases[] = {
      u"",
      u"abc",
      u"中文聊天室",
      u"\U0001F600 smile",  // a surrogate pair
      u"é ü ß",
      std::u16string(u"a\0b", 3),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::from_utf8(platform::to_utf8(c)), c);
  }
  EXPECT_EQ(platform::to_utf8(u"中文"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(platform::to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Text, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string in;
    std::string want;
  };
  const Case cases[] = {
      {std::u16string{u'a', char16_t(0xD800)}, "a\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD800), u'b'}, "\xEF\xBF\xBD" "b"},
      {std::u16string{char16_t(0xDC00)}, "\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::to_utf8(c.in), c.want);
}

TEST(Text, InvalidUtf8IsReplacedNeverThrown) {
  struct Case {
    std::string in;
    std::u16string want;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xE4\xB8", u"a\uFFFD"},                    // truncated at the end
      {"\xC0\xAF", u"\uFFFD"},                      // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD"},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},              // above U+10FFFF
      {"\xE4\xB8x", u"\uFFFDx"},                    // cut by an ASCII byte
      {"\x80\x80", u"\uFFFD\uFFFD"},                // stray continuations
  };
  for (const auto& c : cases) EXPECT_EQ(platform::from_utf8(c.in), c.want) << c.in;
}

TEST(Text, GbkCodePage) {
  EXPECT_EQ(platform::to_codepage(u"中文", "CP936"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(platform::from_codepage("\xD6\xD0\xCE\xC4", "CP936"), u"中文");
  EXPECT_EQ(platform::to_codepage(u"AB中", "CP936"), "AB\xD6\xD0");
  // The default system code page is CP936.
  EXPECT_EQ(platform::to_codepage(u"中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(platform::from_codepage("\xD6\xD0\xCE\xC4"), u"中文");
}

TEST(Text, CodePageLossIsMarkedNotFatal) {
  // A character GBK cannot hold and a lone surrogate both become '?'.
  EXPECT_EQ(platform::to_codepage(u"a\U0001F600b", "CP936"), "a?b");
  EXPECT_EQ(platform::to_codepage(std::u16string{u'a', char16_t(0xD800)}, "CP936"), "a?");
  // A truncated double-byte character at the end becomes U+FFFD.
  EXPECT_EQ(platform::from_codepage("A\xD6", "CP936"), u"A\uFFFD");
  EXPECT_THROW(platform::to_codepage(u"a", "NO-SUCH-CODEPAGE"), std::invalid_argument);
}
