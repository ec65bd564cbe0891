#include "engine/udp/Addresses.h"

#include <gtest/gtest.h>

#include "platform/Text.h"

using namespace engine;
using namespace std::string_view_literals;

namespace {
std::string narrow(const std::u16string& s) {
  return platform::to_utf8(s);
}
}  // namespace

TEST(Addresses, CardinalAndTextBothWays) {
  struct Case {
    uint32_t ip;
    std::u16string_view text;
  };
  const Case cases[] = {
      {0, u"0.0.0.0"},
      {0x0100007F, u"127.0.0.1"},
      {0x0100000A, u"10.0.0.1"},
      {0xFFFFFFFF, u"255.255.255.255"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CardinalToIP(c.ip), c.text) << std::hex << c.ip;
    EXPECT_EQ(IPToCardinal(c.text), c.ip) << narrow(std::u16string(c.text));
  }
}

TEST(Addresses, TextThatIsNotFourPartsIsRefused) {
  // "1.2.3.4.5" would shift its fifth part by 32; "1.2.3.256" would carry
  // into the next octet; neither may come out as an address.
  const std::u16string_view bad[] = {
      u"1.2.3.4.5",   u"1.2.3.256", u"",        u" 1.2.3.4", u"1.2.3.4 ",
      u"1. 2.3.4",    u"1.2.3",     u"a.b.c.d", u"1..2.3",   u"\uFF11.2.3.4",  // a full-width digit
      u"1.2.3.4\0"sv,                                                          // a zero after the address
  };
  for (const auto text : bad) EXPECT_FALSE(IPToCardinal(text).has_value()) << narrow(std::u16string(text));
}

TEST(Addresses, HostNamesResolveToTheirFirstIPv4Address) {
  EXPECT_EQ(GetHostIP("localhost"), u"127.0.0.1");
  EXPECT_EQ(GetHostIP("10.0.0.1"), u"10.0.0.1");
  // .invalid never resolves; an empty name or one with a zero in it is no name.
  EXPECT_EQ(GetHostIP("nosuch.invalid"), u"");
  EXPECT_EQ(GetHostIP(""), u"");
  EXPECT_EQ(GetHostIP(std::string_view("localhost\0.invalid", 18)), u"");
}
