/*
 * Pins down how text travels in and out of pseudo links: EncodeSegment percent-encodes a value for
 * one path segment, DecodeSegment reverses it, and ParseParamLink splits a whole link into an
 * action and decoded segments. The tables fix exact spellings, and the round trip ties encoder and
 * decoder together. Most strings are compared as UTF-8, so a failure prints readable text.
 */
#include "engine/html/ChatLink.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

using chat_link::DecodeSegment;
using chat_link::EncodeSegment;
using chat_link::ParseParamLink;

// Text with one unit that a literal cannot hold (a lone surrogate).
std::u16string WithUnit(const char16_t* before, char16_t unit, const char16_t* after) {
  std::u16string s(before);
  s.push_back(unit);
  s.append(after);
  return s;
}

std::string U8(const std::u16string& s) {
  return platform::to_utf8(s);
}

TEST(ChatLink, EncodesSegments) {
  // Letters, digits and - . _ ~ stay; the other characters here become their UTF-8 bytes in
  // upper-case hex. A surrogate pair has to be joined first, so U+1F600 gives four bytes, while a
  // lone surrogate gives those of U+FFFD, EF BF BD.
  const std::vector<std::pair<std::u16string, std::u16string>> rows{
      {u"", u""},
      {u"AZaz09-._~", u"AZaz09-._~"},
      {u"1234", u"1234"},
      {u"a b/c#d?e%f", u"a%20b%2Fc%23d%3Fe%25f"},
      {u"\"'<>&\\`", u"%22%27%3C%3E%26%5C%60"},
      {u"欢迎", u"%E6%AC%A2%E8%BF%8E"},
      {u"\u00E9", u"%C3%A9"},
      {u"\U0001F600", u"%F0%9F%98%80"},
      {WithUnit(u"", 0xD800, u"x"), u"%EF%BF%BDx"},
      {WithUnit(u"x", 0xDC00, u""), u"x%EF%BF%BD"},
      {u"\r\n", u"%0D%0A"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(EncodeSegment(in)), U8(want)) << U8(in);
}

TEST(ChatLink, SegmentsRoundTrip) {
  const std::vector<std::u16string> values{u"",
                                           u"plain",
                                           u"a/b/c",
                                           u"%2F",
                                           u"100%",
                                           u"欢迎 Bob VIP1 进入本房间！",
                                           u"\U0001F600\u202E",
                                           u"http://param/AskMic/1/1/666",
                                           u"' onmouseover='x"};
  for (const auto& v : values) EXPECT_EQ(U8(DecodeSegment(EncodeSegment(v))), U8(v)) << U8(v);
}

TEST(ChatLink, DecodesLeniently) {
  // Broken escapes stay as typed, and lower-case hex is accepted. Bytes that are not valid UTF-8
  // become one U+FFFD, both for the cut-off E6 AC and for the encoded surrogate ED A0 80.
  const std::vector<std::pair<std::u16string, std::u16string>> rows{
      {u"%", u"%"},        {u"%4", u"%4"},         {u"%zz", u"%zz"},          {u"%e6%ac%a2", u"欢"},
      {u"%FF", u"\uFFFD"}, {u"%E6%AC", u"\uFFFD"}, {u"%ED%A0%80", u"\uFFFD"}, {u"欢%20", u"欢 "}};
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(DecodeSegment(in)), U8(want)) << U8(in);
}

TEST(ChatLink, ParsesLinks) {
  auto room = ParseParamLink(u"http://param/RoomID/7/-939480896/8080");
  ASSERT_TRUE(room);
  EXPECT_EQ(U8(room->action), "RoomID");
  EXPECT_EQ(room->segments, (std::vector<std::u16string>{u"7", u"-939480896", u"8080"}));

  // Splitting comes before decoding: %2F becomes a slash inside the second segment and does not
  // start a third.
  auto welcome = ParseParamLink(u"http://param/Welcome/1000/%E6%AC%A2%E8%BF%8E%20a%2Fb");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->segments, (std::vector<std::u16string>{u"1000", u"欢迎 a/b"}));

  auto user = ParseParamLink(u"http://paramuser/2000");
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->is_user_link());
  EXPECT_EQ(user->segments, (std::vector<std::u16string>{u"2000"}));

  EXPECT_FALSE(ParseParamLink(u"http://example/"));
  EXPECT_FALSE(ParseParamLink(u"http://param/"));
  EXPECT_FALSE(ParseParamLink(u"file:///x"));
}

}  // namespace
