/*
 * Checks the client's small text helpers: the URL encoder, the login query format, the
 * case-folding search and the microphone state texts. Each is a plain function of its arguments,
 * so the tests are mostly tables of input and expected output, with UTF-8 copies of the text to
 * make failures readable.
 */
#include "client/shell/ClientConstants.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

using client::ContainsText;
using client::URLEncodeUTF8;

namespace {

std::string Utf8(std::u16string_view s) {
  return platform::to_utf8(s);
}

}  // namespace

TEST(ClientConstants, UrlEncoderKeepsItsSetAndEscapesEveryOtherByte) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  // A space becomes a plus sign, while other bytes outside the kept set become a percent sign and
  // two upper-case hex digits. Escaping works on UTF-8 bytes, so one Chinese character gives three
  // escapes. The last row passes its length because the text holds a zero character.
  const Case cases[] = {
      {u"a b/c~", "a+b%2Fc%7E"},
      {u"中", "%E4%B8%AD"},
      {u"!$'()*-.@_", "!$'()*-.@_"},
      {u"+&=#%", "%2B%26%3D%23%25"},
      {u"AZaz09", "AZaz09"},
      {u"", ""},
      {u"\t\n\x7F", "%09%0A%7F"},
      {u"\"<>?,;:[]{}|\\^`", "%22%3C%3E%3F%2C%3B%3A%5B%5D%7B%7D%7C%5C%5E%60"},
      {u"\U0001F600", "%F0%9F%98%80"},                    // a surrogate pair is one character
      {std::u16string(1, char16_t{0xD800}), "%EF%BF%BD"},  // an unpaired one is U+FFFD
      {std::u16string(u"a\0b", 3), "a%00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(URLEncodeUTF8(c.in)), c.out) << Utf8(c.in);
    // The second argument makes no difference to the result.
    EXPECT_EQ(URLEncodeUTF8(c.in, true), URLEncodeUTF8(c.in, false));
  }
}

TEST(ClientConstants, UserQueryFormat) {
  EXPECT_EQ(client::GetUserQueryFormat(), u"%s?UserID=%d&UserPass=%s");
}

TEST(ClientConstants, ContainsTextFoldsAsciiLettersOnly) {
  struct Case {
    std::u16string text;
    std::u16string sub;
    bool found;
  };
  // An empty search text is never found, not even in an empty text, unlike a standard find, which
  // would report position 0.
  const Case cases[] = {
      {u"<SCRIPT>alert(1)</SCRIPT>", u"script", true},
      {u"width: xss:expression(alert(1))", u"XSS:EXPRESSION", true},
      {u"ScRiPt", u"sCrIpT", true},
      {u"scrip", u"script", false},
      {u"", u"script", false},
      {u"script", u"", false},
      {u"", u"", false},
      {u"des scripts", u"script", true},
      {u"xscriptx", u"SCRIPT", true},
      // Full-width letters are not folded, nor matched to ASCII.
      {u"ｓｃｒｉｐｔ", u"script", false},
      {u"ＳＣＲＩＰＴ", u"ｓｃｒｉｐｔ", false},
      {u"ＳＣＲＩＰＴ", u"ＳＣＲＩＰＴ", true},
      // Non-ASCII letters keep their case.
      {u"ÄÖ", u"äö", false},
      {u"中文script中文", u"SCRIPT", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsText(c.text, c.sub), c.found) << Utf8(c.text) << " / " << Utf8(c.sub);
  }
}

TEST(ClientConstants, MicStateHints) {
  const std::u16string expected[] = {u"",          u"在麦上",     u"排麦排麦中", u"VIP麦在VIP麦上", u"私麦在VIP麦上",
                                     u"对聊排麦中", u"",           u"",           u""};
  for (int s = 0; s <= 8; ++s) EXPECT_EQ(client::GetMicStateDesc(s), expected[s]) << s;
  EXPECT_EQ(client::GetMicStateDesc(-1), u"");
  // 257 cut down to one byte would be 1 and wrongly give the text of state 1.
  EXPECT_EQ(client::GetMicStateDesc(256 + 1), u"");
}
