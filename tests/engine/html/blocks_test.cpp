// The building blocks: escaping, font names, file URLs, colours, the template
// filler, and the private pieces that later fragment families use.

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/html/HtmlFormat.h"
#include "platform/Text.h"
#include "tests/engine/html/Fixture.h"

namespace html {

// Reaches the private building blocks.
struct HtmlFormatTestAccess {
  // The private functions are static and take the picture and level sources as an argument. The
  // wrapper takes them from the formatter under test, so a test sees the paths its own Env was set
  // up with.
  static SafeHtml HornUser(THtmlFormat& f, std::int32_t id, const Plain& name, int level, int special) {
    return THtmlFormat::GetHornUserHtml(*f.sources(), id, name, level, special);
  }
  static SafeHtml HornFromRoom(std::int32_t id, const Plain& name, std::uint32_t ip, std::uint16_t port) {
    return THtmlFormat::GetHornFromRoom(id, name, ip, port);
  }
  // The caption is already markup and is placed in the link as given, unlike the room name in
  // HornFromRoom, which is plain text and gets escaped.
  static SafeHtml FireFromRoom(std::int32_t id, std::uint32_t ip, std::uint16_t port,
                               const SafeHtml& caption) {
    return THtmlFormat::GetFireFromRoom(id, ip, port, caption);
  }
  static SafeHtml NumTip(int count) { return THtmlFormat::GetNumTip(count); }
  static SafeHtml MicWord(int mic) { return THtmlFormat::GetMicWord(mic); }
  static SafeHtml Img(THtmlFormat& f, int kind) { return THtmlFormat::GetImgHtml(*f.sources(), kind); }
  // The colour is fixed to the standard link colour, so tests vary only the user. A null user is a
  // valid argument and gives an empty result.
  static SafeHtml UserLink(THtmlFormat& f, const common::TUserInRoomInfo* u) {
    return THtmlFormat::GetUserLinkHtml(*f.sources(), u, THtmlFormat::LinkColor());
  }
};

}  // namespace html

namespace html_test {
namespace {

using html::HtmlFormatTestAccess;
using html::Plain;
using html::SafeHtml;

// Expected and actual texts are compared as UTF-8, so that a failing test prints readable text and
// narrow literals can be used for the wanted side.
std::string U8(const std::u16string& s) {
  return platform::to_utf8(s);
}

// A message must be markup: a bare string or Plain text does not compile.
using PublicChat = html::SafeHtml (html::THtmlFormat::*)(const TUserInRoomInfo*, const TUserInRoomInfo*,
                                                         const html::SafeHtml&, const TSysFontStyle&,
                                                         int) const;
// The positive case is the control for the two below it: the same argument list compiles with
// SafeHtml, so when the others are rejected, the message type is the only possible reason.
static_assert(std::is_invocable_v<PublicChat, const html::THtmlFormat&, const TUserInRoomInfo*,
                                  const TUserInRoomInfo*, html::SafeHtml, const TSysFontStyle&, int>);
static_assert(!std::is_invocable_v<PublicChat, const html::THtmlFormat&, const TUserInRoomInfo*,
                                   const TUserInRoomInfo*, std::u16string, const TSysFontStyle&, int>);
static_assert(!std::is_invocable_v<PublicChat, const html::THtmlFormat&, const TUserInRoomInfo*,
                                   const TUserInRoomInfo*, html::Plain, const TSysFontStyle&, int>);
// Conversion and construction are tested separately, since an explicit constructor would pass the
// first test and still turn raw text into markup. Markup is made from a string by calling
// SafeHtml::FromEscaped by name.
static_assert(!std::is_convertible_v<std::u16string, html::SafeHtml>);
static_assert(!std::is_constructible_v<html::SafeHtml, std::u16string>);
// Only the implicit conversion is ruled out. Plain(text) still compiles and is used throughout the
// tests, so marking a string as plain text is visible at the call.
static_assert(!std::is_convertible_v<std::u16string, html::Plain>);
// Markup cannot be escaped a second time.
static_assert(!std::is_invocable_v<decltype(&html::Escape), html::SafeHtml>);
// The filler knows its placeholders at compile time.
static_assert(html::Template(u"a%sb%dc%").count() == 2);
// Indexes start at 0, so 1 is the second placeholder. The % at the end of that template has no
// letter after it and counts as ordinary text.
static_assert(html::Template(u"a%sb%dc%").kind(1) == u'd');
// A doubled % is no escape here: "%x" is ordinary text, the first % of "%%" stands for itself, and
// the second one starts "%s". If "%%" were an escape, the count would be 0.
static_assert(html::Template(u"%x%%s").count() == 1);

TEST(HtmlBlocks, EscapesPlainText) {
  // An existing entity is not recognised: "&lt;" becomes "&amp;lt;". In the direction rows, open
  // controls are closed innermost first, so U+202E U+2067 ends with U+2069 U+202C. Closing an
  // isolate also ends an embedding opened inside it, so that row gains no extra U+202C. A U+202C
  // inside an isolate that holds no embedding closes nothing and is removed.
  const std::vector<std::pair<std::u16string, std::u16string>> rows{
      {u"", u""},
      {u"abc 宋体", u"abc 宋体"},
      {u"&", u"&amp;"},
      {u"<b>", u"&lt;b&gt;"},
      {u"\"q\"", u"&quot;q&quot;"},
      {u"it's", u"it&#39;s"},
      {u"&lt;", u"&amp;lt;"},
      {u"\r\n/#?%\\`", u"\r\n/#?%\\`"},
      {WithUnit(u"a", 0, u"b"), u"a\uFFFDb"},
      // Direction controls a piece opens are closed at its end, so that
      // what follows it (the line's own frame) reads in order; closers
      // that close nothing of the piece's own go.
      {u"nick\u202E", u"nick\u202E\u202C"},
      {u"\u202Aa\u202Bb\u202Dc", u"\u202Aa\u202Bb\u202Dc\u202C\u202C\u202C"},
      {u"\u2066a\u2067b\u2068c", u"\u2066a\u2067b\u2068c\u2069\u2069\u2069"},
      {u"\u202Ea\u202C b", u"\u202Ea\u202C b"},
      {u"\u2067a\u2069b", u"\u2067a\u2069b"},
      {u"\u2067\u202Ea\u2069b", u"\u2067\u202Ea\u2069b"},
      {u"\u202E\u2067a", u"\u202E\u2067a\u2069\u202C"},
      {u"a\u202C\u2069b", u"ab"},
      {u"\u2067a\u202Cb", u"\u2067ab\u2069"},
  };
  // The input is printed with a failure, because all rows share this one line and could not be
  // told apart otherwise.
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(html::Escape(Plain(in)).str()), U8(want)) << U8(in);
}

TEST(HtmlBlocks, MarkupNeverHoldsNul) {
  // FromEscaped leaves tags alone but still replaces a NUL, so the rule holds for ready-made
  // markup as well as for escaped text. WithUnit inserts the unit by number, since a NUL inside a
  // literal would end the string early.
  EXPECT_EQ(U8(SafeHtml::FromEscaped(WithUnit(u"<b>", 0, u"</b>")).str()), U8(u"<b>\uFFFD</b>"));
}

TEST(HtmlBlocks, JoinsEscapeThePlainSide) {
  // The left side keeps its tag and the right side is escaped: each operand is treated by its
  // type, not by its content.
  const SafeHtml joined = SafeHtml::FromEscaped(u"<b>") + Plain(u"<i>");
  EXPECT_EQ(U8(joined.str()), "<b>&lt;i&gt;");
}

TEST(HtmlBlocks, FillsTemplates) {
  // Plain arguments are escaped, markup arguments go in unchanged and numbers print in decimal.
  // The final "100%" shows that a % without a placeholder letter is copied as it is.
  EXPECT_EQ(U8(html::Fill<u"[%s|%d|%s] 100%">(Plain(u"a<"), -7, SafeHtml::FromEscaped(u"<br/>")).str()),
            "[a&lt;|-7|<br/>] 100%");
  // The value does not fit in 32 bits, so a filler that narrowed its numbers would print something
  // else.
  EXPECT_EQ(U8(html::Fill<u"%d">(std::int64_t{-1234567890123}).str()), "-1234567890123");
  // An argument holding a placeholder is not filled again.
  EXPECT_EQ(U8(html::Fill<u"%s-%s">(Plain(u"%s"), Plain(u"%d")).str()), "%s-%d");
}

TEST(HtmlBlocks, FiltersFontNames) {
  // Characters outside the permitted set are dropped, not escaped, so the rest of the name closes
  // up. Letters of several scripts, digits, spaces, "_" and "-" stay. When nothing is left, the
  // name falls back to 宋体. Long names are cut to 20 characters: the alphabet row ends at "t". The
  // last row loses both a direction control and a lone surrogate.
  const std::vector<std::pair<std::u16string, std::u16string>> rows{
      {u"宋体", u"宋体"},
      {u"楷体_GB2312", u"楷体_GB2312"},
      {u"x;background:url(http://e)", u"xbackgroundurlhttpe"},
      {u"宋体\"onmouseover=\"x", u"宋体onmouseoverx"},
      {u"", u"宋体"},
      {u";:\"'<>", u"宋体"},
      {u"Microsoft YaHei-UI", u"Microsoft YaHei-UI"},
      {u"ＭＳ ゴシック", u"ＭＳ ゴシック"},
      {u"맑은 고딕", u"맑은 고딕"},
      {u"Ωμέγα Шрифт", u"Ωμέγα Шрифт"},
      {u"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrst"},
      {WithUnit(u"\u202Eevil", 0xD800, u""), u"evil"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(html::FilterFontName(in)), U8(want)) << U8(in);
}

TEST(HtmlBlocks, FileUrlPrefixes) {
  // A missing final slash is added and an existing one is not doubled, so a file name can be
  // appended directly. Slashes inside the path stay, while other special characters are
  // percent-encoded byte by byte from UTF-8: 数 takes three bytes and becomes %E6%95%B0.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"/res/level", "file:///res/level/"},
      {"/res/level/", "file:///res/level/"},
      {"/home/a b/pics", "file:///home/a%20b/pics/"},
      {"/x/#1/it's", "file:///x/%231/it%27s/"},
      {"/数据/图", "file:///%E6%95%B0%E6%8D%AE/%E5%9B%BE/"},
      {"/a\\b\"<", "file:///a%5Cb%22%3C/"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(html::FileUrlPrefix(in).str()), want) << in;
}

TEST(HtmlBlocks, ColourTextPutsRedFirst) {
  // The lowest byte is red and is printed first: 0x123456 gives 56, then 34, then 12. 16711680 is
  // 0xFF0000, which puts the full byte last, as blue. The top byte is ignored, so 0xFF000000
  // prints as black.
  const std::vector<std::pair<std::uint32_t, std::string>> rows{{255, "#ff0000"},
                                                                {16711680, "#0000ff"},
                                                                {0x00FF00, "#00ff00"},
                                                                {0x123456, "#563412"},
                                                                {0xFF000000u, "#000000"}};
  for (const auto& [in, want] : rows) EXPECT_EQ(U8(html::ColorText(in).str()), want) << in;
}

TEST(HtmlBlocks, TipPictures) {
  Env env;
  // The whole range from 1 to 16 is listed. Kinds 6 and 10 share one picture, so the file name
  // alone does not identify the kind.
  const std::vector<std::pair<int, std::string>> rows{
      {1, "private.png"},    {2, "roomnotice.png"}, {3, "xitong.gif"},   {4, "smalltrumpet.gif"},
      {5, "bigtrumpet.gif"}, {6, "gold.gif"},       {7, "tipg.png"},     {8, "sendgift.png"},
      {9, "give.gif"},       {10, "gold.gif"},      {11, "gonggao.png"}, {12, "500.png"},
      {13, "roombroad.png"}, {14, "guan.gif"},      {15, "game.gif"},    {16, "AppTip.png"}};
  for (const auto& [kind, file] : rows) {
    EXPECT_EQ(U8(HtmlFormatTestAccess::Img(env.fmt, kind).str()),
              "<img src=\"file:///res/tip/" + file + "\" align=\"absmiddle\"/>")
        << kind;
  }
  // The values on either side of the range, and a negative one, give empty markup and not an image
  // tag with a broken source.
  for (int kind : {0, 17, -1}) EXPECT_TRUE(HtmlFormatTestAccess::Img(env.fmt, kind).empty()) << kind;
}

TEST(HtmlBlocks, NumberTipsAndMicWords) {
  // Counts 1 and 10 have no phrase and give empty text, without even the brackets.
  const std::vector<std::pair<int, std::u16string>> tips{{1, u""},
                                                         {9, u"(长久)"},
                                                         {13, u"(一生)"},
                                                         {14, u"(一世)"},
                                                         {21, u"(爱你)"},
                                                         {66, u"(一切顺利)"},
                                                         {88, u"(发发)"},
                                                         {99, u"(爱你久久)"},
                                                         {521, u"(我爱你)"},
                                                         {666, u"(六六大顺)"},
                                                         {888, u"(发大财)"},
                                                         {999, u"(天长地久)"},
                                                         {1314, u"(一生一世)"},
                                                         {10, u""}};
  for (const auto& [n, want] : tips) EXPECT_EQ(U8(HtmlFormatTestAccess::NumTip(n).str()), U8(want)) << n;
  // The words cover mics 1 to 3; the neighbours 0 and 4 both fall back to 空 instead of an empty
  // text.
  const std::vector<std::pair<int, std::u16string>> mics{
      {1, u"一"}, {2, u"二"}, {3, u"三"}, {0, u"空"}, {4, u"空"}};
  for (const auto& [n, want] : mics) EXPECT_EQ(U8(HtmlFormatTestAccess::MicWord(n).str()), U8(want)) << n;
}

TEST(HtmlBlocks, HornAndRoomPieces) {
  Env env;
  // Special level 1 puts its own picture in front of the level picture. The plain name is escaped,
  // and the id follows it in brackets inside the same font.
  EXPECT_EQ(
      U8(HtmlFormatTestAccess::HornUser(env.fmt, 2002, Plain(u"C<"), 9, 1).str()),
      "<img src=\"file:///res/level/s_1.gif\" align=\"absmiddle\"/><img src=\"file:///res/level/u_9.gif\" "
      "align=\"absmiddle\"/><font style=\"font-size:12px; color:#ff0000; "
      "font-family:宋体;font-weight:bold;\">C&lt;(2002)</font>");
  // Special level 3 adds no picture, so only the level picture remains.
  EXPECT_EQ(U8(HtmlFormatTestAccess::HornUser(env.fmt, 2001, Plain(u"B"), 2, 3).str()),
            "<img src=\"file:///res/level/u_2.gif\" align=\"absmiddle\"/><font style=\"font-size:12px; "
            "color:#ff0000; font-family:宋体;font-weight:bold;\">B(2001)</font>");
  // The address is printed as a signed 32-bit number, so 0xFFFFFFFF appears as -1 in the link,
  // while the port stays unsigned.
  EXPECT_EQ(U8(HtmlFormatTestAccess::HornFromRoom(12, Plain(u"R\""), 0xFFFFFFFFu, 443).str()),
            "<font style=\"font-size:12px; color:#000000; font-family:宋体;\">来自</font><a "
            "href=\"http://param/RoomID/12/-1/443\" ><font style=\"font-size:12px; color:#0066cc; "
            "font-family:宋体;font-weight:bold;\">R&quot;(12)</font></a>");
  // 0x0100007F is 16777216 + 127 = 16777343; the top bit is clear, so the signed form looks the
  // same. The caption replaces the room name and id that the horn link shows.
  EXPECT_EQ(U8(HtmlFormatTestAccess::FireFromRoom(12, 0x0100007F, 80, SafeHtml::FromEscaped(u"go")).str()),
            "<a href=\"http://param/RoomID/12/16777343/80\" ><font style=\"font-size:12px; color:#0066cc; "
            "font-family:宋体;font-weight:bold;\">go</font></a>");
}

TEST(HtmlBlocks, SpecialLevelOtherThanOneShowsNoPicture) {
  Env env;
  // Level 4 with special level 2: the level picture appears and the special one does not.
  const TUserInRoomInfo u = MakeUser({7, u"x", 4, 2, 0});
  EXPECT_EQ(U8(HtmlFormatTestAccess::UserLink(env.fmt, &u).str()),
            "[<img src=\"file:///res/level/u_4.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
            "href=\"http://paramuser/7\" ><font style=\"font-size:14px; color:#0066cc; "
            "font-family:宋体;\">x</font></a>]");
  // Both link functions accept a null user and return empty markup, so a caller can join the
  // result without testing it first.
  EXPECT_TRUE(HtmlFormatTestAccess::UserLink(env.fmt, nullptr).empty());
  EXPECT_TRUE(env.fmt.GetUserLinkWithIDHtml(nullptr, html::THtmlFormat::LinkColor()).empty());
  // A user id above 2^31 prints as the signed number.
  const TUserInRoomInfo big = MakeUser({0x80000001u, u"y", 2, 0, 0});
  // 0x80000001 is 2147483649, and subtracting 2^32 gives -2147483647. This user has level 2 and
  // the link shows no level picture, although the horn piece above does show one for level 2.
  EXPECT_EQ(U8(HtmlFormatTestAccess::UserLink(env.fmt, &big).str()),
            "[<a href=\"http://paramuser/-2147483647\" ><font style=\"font-size:14px; color:#0066cc; "
            "font-family:宋体;\">y</font></a>]");
}

}  // namespace
}  // namespace html_test
