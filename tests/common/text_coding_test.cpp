// The shared text codings: which characters each rule changes and which it
// leaves, so that a rule made for one reader does not creep into another's.

#include "common/TextCoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

using common::EntityRule;
using common::EscapeEntities;
using common::PercentEncode;
using common::PercentRule;

std::string U8(std::u16string_view s) {
  return platform::to_utf8(s);
}

TEST(TextCoding, EachEntityRuleEscapesItsOwnSet) {
  struct Row {
    std::u16string in;
    std::u16string xml;
    std::u16string html;
  };
  const Row rows[] = {
      {u"", u"", u""},
      {u"plain 张三 text", u"plain 张三 text", u"plain 张三 text"},
      {u"&", u"&amp;", u"&amp;"},
      {u"<>", u"&lt;&gt;", u"&lt;&gt;"},
      {u"\"", u"&quot;", u"&quot;"},
      // Only the markup rule writes the apostrophe as an entity.
      {u"it's", u"it's", u"it&#39;s"},
      // An entity already in the text is escaped again, by both.
      {u"&amp;", u"&amp;amp;", u"&amp;amp;"},
      // The XML coding keeps U+0000 (its decoder must give it back); markup
      // replaces it.
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3), u"a\uFFFDb"},
      // Direction controls and other units pass both unchanged.
      {u"\u202Ex\u2066", u"\u202Ex\u2066", u"\u202Ex\u2066"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EscapeEntities(r.in, EntityRule::Xml), r.xml) << U8(r.in);
    EXPECT_EQ(EscapeEntities(r.in, EntityRule::Html), r.html) << U8(r.in);
  }
}

TEST(TextCoding, EachPercentRuleKeepsItsOwnSet) {
  struct Row {
    std::u16string in;
    std::string form;
    std::string segment;
    std::string path;
  };
  const Row rows[] = {
      {u"", "", "", ""},
      {u"AZaz09", "AZaz09", "AZaz09", "AZaz09"},
      {u"-._", "-._", "-._", "-._"},
      // The blank: "+" only in form data; a plus itself is encoded by all.
      {u" ", "+", "%20", "%20"},
      {u"+", "%2B", "%2B", "%2B"},
      // The form rule's own marks.
      {u"!$'()*@", "!$'()*@", "%21%24%27%28%29%2A%40", "%21%24%27%28%29%2A%40"},
      // The tilde stays in links and paths only, the slash in paths only.
      {u"~", "%7E", "~", "~"},
      {u"/", "%2F", "%2F", "/"},
      {u"#?%&=\"<>", "%23%3F%25%26%3D%22%3C%3E", "%23%3F%25%26%3D%22%3C%3E", "%23%3F%25%26%3D%22%3C%3E"},
      {u"\t\x7F", "%09%7F", "%09%7F", "%09%7F"},
      // UTF-8 bytes, upper-case hex; a lone surrogate is U+FFFD.
      {u"中", "%E4%B8%AD", "%E4%B8%AD", "%E4%B8%AD"},
      {std::u16string(1, char16_t{0xDC00}), "%EF%BF%BD", "%EF%BF%BD", "%EF%BF%BD"},
      {std::u16string(u"a\0b", 3), "a%00b", "a%00b", "a%00b"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(U8(PercentEncode(r.in, PercentRule::Form)), r.form) << U8(r.in);
    EXPECT_EQ(U8(PercentEncode(r.in, PercentRule::Segment)), r.segment) << U8(r.in);
    EXPECT_EQ(U8(PercentEncode(r.in, PercentRule::Path)), r.path) << U8(r.in);
    // Bytes appended to a narrow text come out the same.
    std::string narrow = "x";
    common::AppendPercentEncoded(narrow, U8(r.in), PercentRule::Path);
    EXPECT_EQ(narrow, "x" + r.path) << U8(r.in);
  }
}

}  // namespace
