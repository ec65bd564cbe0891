// The shared text codings: which characters each rule changes and which it
// leaves, so that a rule made for one reader does not creep into another's.

#include "common/TextCoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

using common::EntityRule;
using common::EscapeEntities;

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

}  // namespace
