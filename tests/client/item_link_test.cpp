// The item links of the picker pages: what a click reports.
#include <gtest/gtest.h>

#include <string>

#include "client/base/ItemLink.h"

namespace {

using client::ItemLink;
using client::ParseItemLink;

struct LinkCase {
  const char16_t* address;
  int32_t id;
  const char16_t* type;
};

TEST(ItemLinks, ItemLinksReportTheirNumberAndKind) {
  const LinkCase cases[] = {
      {u"vxp://Emotion=12|smile", 12, u"Emotion"},
      {u"vxp://Emotion/item=12", 12, u"Emotion"},
      {u"vxp://Face=7", 7, u"Face"},
      {u"vxp://Seal?id=3|a|b", 3, u"Seal"},
      {u"vxp://Seal=-5", -5, u"Seal"},
      {u"vxp://Face", 0, u"Face"},          // no "=": nothing to read
      {u"vxp://Face=abc", 0, u"Face"},      // not a number
      {u"vxp://Face=12abc", 0, u"Face"},
      {u"vxp://Face=", 0, u"Face"},
      {u"vxp://Face=99999999999", 0, u"Face"},  // past 32 bits
      {u"vxp://Face=1=2", 0, u"Face"},      // the text after the first "="
      {u"vxp://Gift=4", 0, u""},            // unknown kind: still a pick of 0
      {u"vxp://", 0, u""},
      // The kind of the text as the earlier kinds left it: once "Seal" took
      // the number part, the later kinds are not seen again.
      {u"vxp://Seal=8|vxp://Face=9", 8, u"Seal"},
      // The Seal step runs first on the whole text, whatever comes first in it.
      {u"vxp://Face=9|vxp://Seal", 9, u"Seal"},
      // The scheme in any case, as the browser hands it over.
      {u"VXP://Face=3|人", 3, u"Face"},
      {u"Vxp://Emotion=12|smile", 12, u"Emotion"},
      {u"vxp://Seal_a=7", 7, u"Seal"},
      {u"vxp://Emotion=abc", 0, u"Emotion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address)));
    const auto link = ParseItemLink(c.address);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, (ItemLink{c.id, c.type}));
  }
}

TEST(ItemLinks, OtherAddressesNavigate) {
  for (const char16_t* address : {u"http://example.org/vxp://Face=1", u"about:blank", u"vxq://Face=1",
                                  u"file:///x/1.html", u"", u"vxp:/Face=1"}) {
    EXPECT_FALSE(ParseItemLink(address).has_value());
  }
}

}  // namespace
