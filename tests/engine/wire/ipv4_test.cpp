/*
 * Checks the conversion between dotted text and a 32-bit address whose lowest byte is the first
 * octet, in both directions, and lists the texts the parser has to refuse.
 */
#include "engine/wire/Ipv4.h"

#include <gtest/gtest.h>

using namespace wire;

TEST(Ipv4, ToText) {
  struct Case {
    std::uint32_t address;
    const char* text;
  };
  // Read from the low byte up, 0x0901A8C0 is C0, A8, 01, 09, so 192.168.1.9.
  const Case cases[] = {
      {0x0100007F, "127.0.0.1"},   {0, "0.0.0.0"}, {0x0100000A, "10.0.0.1"}, {0xFFFFFFFF, "255.255.255.255"},
      {0x0901A8C0, "192.168.1.9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ipv4_to_text(c.address), c.text);
    EXPECT_EQ(ipv4_from_text(c.text), c.address) << c.text;
  }
}

TEST(Ipv4, StrictParse) {
  const char* bad[] = {"1.2.3",    "1.2.3.4.5", "1.2.3.256",  "a.b.c.d",  "",
                       "1..3.4",   ".1.2.3",    "1.2.3.4.",   " 1.2.3.4", "1.2.3.4 ",
                       "-1.2.3.4", "+1.2.3.4",  "1.2.3.0004", "1.2.3.4x", "999.1.1.1"};
  for (const char* text : bad) EXPECT_FALSE(ipv4_from_text(text).has_value()) << '"' << text << '"';
  EXPECT_EQ(ipv4_from_text("010.0.0.1"), 0x0100000Au);  // decimal, never octal
}
