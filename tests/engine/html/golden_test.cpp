// Whole fragments for given inputs, written by hand from the templates.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/engine/html/Golden.h"

namespace html_test {
namespace {

using html::Plain;
using html::SafeHtml;

// Compares chat lines, notices, tips, presence lines and room entries with complete expected
// fragments. Table rows name a case, call the formatter of an Env and give the text, which is
// joined from shared pieces for icon, speaker, target, message and time. Rows with an empty text
// fix which kinds and null users are refused. One test builds the formatter directly, to show
// which calls yield nothing before its other sources are set. Local users are static so that the
// rows' lambdas can reach them without a capture.
TEST(HtmlGolden, ChatLines) {
  // Kind 1 names both sides, kind 2 puts the own user first and needs the receiver, kind 3 puts
  // the own user last and needs the sender. Null is therefore fine on the side the own user takes:
  // kind 2 works with a null sender, but kind 1 or 2 with a null receiver gives nothing. Lines to
  // everyone know kinds 1 and 2, automatic replies just 3, and both leave out the user id even
  // where the other lines show it.
  RunTable({
      {"public 1", [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, &kCarol, Msg(u"hi"), kFont, 1); },
       kDiv + kAliceId + kTo + kCarolId + kSay + kHi + kTime + u"</div>"},
      {"public 2", [](Env& e) { return e.fmt.FormatPublicChat(nullptr, &kBob, Msg(u"hi"), kFont, 2); },
       kDiv + kYou + kTo + kBobId + kSay + kHi + kTime + u"</div>"},
      {"public 3", [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, nullptr, Msg(u"hi"), kFont, 3); },
       kDiv + kAliceId + kTo + kYou + kSay + kHi + kTime + u"</div>"},
      {"public 1 no receiver",
       [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, nullptr, Msg(u"hi"), kFont, 1); }, u""},
      {"public 2 no receiver",
       [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, nullptr, Msg(u"hi"), kFont, 2); }, u""},
      {"public 3 no sender",
       [](Env& e) { return e.fmt.FormatPublicChat(nullptr, &kBob, Msg(u"hi"), kFont, 3); }, u""},
      {"public kind 4", [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, &kBob, Msg(u"hi"), kFont, 4); },
       u""},
      {"private 1", [](Env& e) { return e.fmt.FormatPrivateChat(&kBob, &kCarol, Msg(u"hi"), kFont, 1); },
       kDiv + kTip1 + kBobId + kTo + kCarolId + kSay + kHi + kTime + u"</div>"},
      {"private 2", [](Env& e) { return e.fmt.FormatPrivateChat(nullptr, &kAlice, Msg(u"hi"), kFont, 2); },
       kDiv + kTip1 + kYou + kTo + kAliceId + kSay + kHi + kTime + u"</div>"},
      {"private 3", [](Env& e) { return e.fmt.FormatPrivateChat(&kBob, nullptr, Msg(u"hi"), kFont, 3); },
       kDiv + kTip1 + kBobId + kTo + kYou + kSay + kHi + kTime + u"</div>"},
      {"private 1 no sender",
       [](Env& e) { return e.fmt.FormatPrivateChat(nullptr, &kBob, Msg(u"hi"), kFont, 1); }, u""},
      {"to all 1", [](Env& e) { return e.fmt.FonrmatPublicToAllChat(&kBob, Msg(u"hi"), kFont, 1); },
       kDiv + kBobLink + kTo + kAll + kSay + kHi + kTime + u"</div>"},
      {"to all 2", [](Env& e) { return e.fmt.FonrmatPublicToAllChat(nullptr, Msg(u"hi"), kFont, 2); },
       kDiv + kYou + kTo + kAll + kSay + kHi + kTime + u"</div>"},
      {"to all 1 no user", [](Env& e) { return e.fmt.FonrmatPublicToAllChat(nullptr, Msg(u"hi"), kFont, 1); },
       u""},
      {"to all 3", [](Env& e) { return e.fmt.FonrmatPublicToAllChat(&kBob, Msg(u"hi"), kFont, 3); }, u""},
      {"auto reply", [](Env& e) { return e.fmt.FormatAutoReplyChat(&kCarol, Msg(u"hi"), kFont, 3); },
       kDiv + u"[自动回复]" + kCarolLink + kTo + kYou + kSay + kHi + kTime + u"</div>"},
      {"auto reply kind 1", [](Env& e) { return e.fmt.FormatAutoReplyChat(&kCarol, Msg(u"hi"), kFont, 1); },
       u""},
      {"auto reply no user", [](Env& e) { return e.fmt.FormatAutoReplyChat(nullptr, Msg(u"hi"), kFont, 3); },
       u""},
      {"welcome chat", [](Env& e) { return e.fmt.FormatWelcomeChat(Msg(u"hi"), kFont); },
       kDiv + kTip1 + kHi + kTime + u"</div>"},
      {"styled blue italic underline",
       [](Env& e) { return e.fmt.FormatWelcomeChat(Msg(u"x &amp; <IMG src=\"e.gif\">"), kBlueFont); },
       kDiv + kTip1 +
           u"<font style=\"font-size:10px; color:#0000ff; font-style:italic;text-decoration:underline;"
           u"font-family:楷体_GB2312;word-break:break-all;\">x &amp; <IMG src=\"e.gif\"></font>" +
           kTime + u"</div>"},
      {"trans public 1",
       [](Env& e) {
         // In kind 1 the speaker's place holds a single blank, and the relayed user is named only
         // in the suffix. That suffix sits inside the message font, and its room and nick are
         // escaped: R&B and Eve< would otherwise break the markup.
         return e.fmt.FormatTransPublicChat(&kBob, Plain(u"R&B"), Plain(u"Eve<"), 77, Msg(u"hi"), kFont, 1);
       },
       kDiv + u" " + kTo + kBobId + kSay +
           u"<font style=\"font-size:12px; color:#ff0000; "
           u"font-weight:bold;font-family:宋体;word-break:break-all;\">hi "
           u"[转自转播间[R&amp;B]的用户Eve&lt;(77)]</font>" +
           kTime + u"</div>"},
      {"trans public 3",
       [](Env& e) {
         // Kind 3 needs no receiver. The relayed speaker is plain text with the id, Eve(77), not a
         // link, and is named a second time in the suffix.
         return e.fmt.FormatTransPublicChat(nullptr, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"), kFont, 3);
       },
       kDiv + u"Eve(77)" + kTo + kYou + kSay +
           u"<font style=\"font-size:12px; color:#ff0000; "
           u"font-weight:bold;font-family:宋体;word-break:break-all;\">hi "
           u"[转自转播间[R]的用户Eve(77)]</font>" +
           kTime + u"</div>"},
      {"trans public 1 no receiver",
       [](Env& e) {
         // Kind 1 addresses a named receiver, so null there empties the line even though room and
         // nick are given.
         return e.fmt.FormatTransPublicChat(nullptr, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"), kFont, 1);
       },
       u""},
      {"trans private 1",
       [](Env& e) {
         // Unlike the public relay, the private one takes a speaker record and links it; Eve
         // appears just in the suffix.
         return e.fmt.FormatTransPrivateChat(&kAlice, &kBob, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"),
                                             kFont, 1);
       },
       kDiv + kTip1 + kAliceId + kTo + kBobId + kSay +
           u"<font style=\"font-size:12px; color:#ff0000; "
           u"font-weight:bold;font-family:宋体;word-break:break-all;\">hi "
           u"[转自转播间[R]的用户Eve(77)]</font>" +
           kTime + u"</div>"},
      {"trans private 3",
       [](Env& e) {
         // Kind 3 replaces the receiver with the own user, so null is accepted on that side.
         return e.fmt.FormatTransPrivateChat(&kAlice, nullptr, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"),
                                             kFont, 3);
       },
       kDiv + kTip1 + kAliceId + kTo + kYou + kSay +
           u"<font style=\"font-size:12px; color:#ff0000; "
           u"font-weight:bold;font-family:宋体;word-break:break-all;\">hi "
           u"[转自转播间[R]的用户Eve(77)]</font>" +
           kTime + u"</div>"},
      {"trans private 2",
       [](Env& e) {
         // Kind 2 is valid for an ordinary private chat but not for a relayed one, so two good
         // users still give nothing.
         return e.fmt.FormatTransPrivateChat(&kAlice, &kBob, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"),
                                             kFont, 2);
       },
       u""},
  });
}

// A nick that turns the text direction round closes it again inside its
// own link: the line's frame after it reads in order.
TEST(HtmlGolden, ANickWithADirectionControlKeepsItInsideItsLink) {
  // Same id and level as the link being edited below, so the nick is the one thing that differs.
  // U+202E makes the text after it run right to left.
  static const TUserInRoomInfo reversed = MakeUser({2000, u"Alice\u202E", 5});
  // Starts from the ordinary link text and changes just the nick, so icon, href and font stay tied
  // to the shared constant.
  std::u16string alice = kAliceId;
  // The length 11 is Alice plus (2000), 5 and 6 characters. U+202C ends the override right after
  // the nick, before the id, so the digits and brackets already read in order. If the shared text
  // ever lost this part, find would return npos and replace would throw.
  alice.replace(alice.find(u"Alice(2000)"), 11, u"Alice\u202E\u202C(2000)");
  RunTable({
      {"public 1", [](Env& e) { return e.fmt.FormatPublicChat(&reversed, &kCarol, Msg(u"hi"), kFont, 1); },
       kDiv + alice + kTo + kCarolId + kSay + kHi + kTime + u"</div>"},
  });
}

// The ids go from the public lines and from private kind 3, while private kind 1 keeps them. A
// change to id display has to treat these cases apart.
TEST(HtmlGolden, ChatLinesWithoutIds) {
  // The two false arguments after the table are what sets these rows apart from the chat table
  // above: the same call, public kind 1, now expects links without an id. Both are false together,
  // so the rows don't tell which of them governs which line.
  RunTable(
      {
          {"public 1", [](Env& e) { return e.fmt.FormatPublicChat(&kAlice, &kBob, Msg(u"hi"), kFont, 1); },
           kDiv + kAliceLink + kTo + kBobLink + kSay + kHi + kTime + u"</div>"},
          {"private 3", [](Env& e) { return e.fmt.FormatPrivateChat(&kBob, nullptr, Msg(u"hi"), kFont, 3); },
           kDiv + kTip1 + kBobLink + kTo + kYou + kSay + kHi + kTime + u"</div>"},
          {"private 1 keeps ids",
           [](Env& e) { return e.fmt.FormatPrivateChat(&kBob, &kAlice, Msg(u"hi"), kFont, 1); },
           kDiv + kTip1 + kBobId + kTo + kAliceId + kSay + kHi + kTime + u"</div>"},
          {"trans public 3",
           [](Env& e) {
             // The speaker shrinks to Eve, but the suffix still says Eve(77): switching ids off
             // doesn't reach the relay note.
             return e.fmt.FormatTransPublicChat(nullptr, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"), kFont,
                                                3);
           },
           kDiv + u"Eve" + kTo + kYou + kSay +
               u"<font style=\"font-size:12px; color:#ff0000; "
               u"font-weight:bold;font-family:宋体;word-break:break-all;"
               u"\">hi [转自转播间[R]的用户Eve(77)]</font>" +
               kTime + u"</div>"},
          {"trans private 3",
           [](Env& e) {
             // Here it is Carol's link that loses its id; the suffix keeps 77 as in the public
             // line.
             return e.fmt.FormatTransPrivateChat(&kCarol, nullptr, Plain(u"R"), Plain(u"Eve"), 77, Msg(u"hi"),
                                                 kFont, 3);
           },
           kDiv + kTip1 + kCarolLink + kTo + kYou + kSay +
               u"<font style=\"font-size:12px; color:#ff0000; "
               u"font-weight:bold;font-family:宋体;word-break:break-all;"
               u"\">hi [转自转播间[R]的用户Eve(77)]</font>" +
               kTime + u"</div>"},
      },
      false, false);
}

// Bypasses Env on purpose, since the formatter must be seen with nothing but a clock and an id
// source. The calls must return empty text, not fail, while something they depend on is unset.
TEST(HtmlGolden, UnsetSourcesGiveEmptyText) {
  platform::ManualClock clock(0, LocalTime(12, 34, 56));
  html::LinkIdSource ids(1000);
  // Clock and id source are declared first, so they are destroyed after the formatter that was
  // built from them.
  html::THtmlFormat fmt(clock, ids);
  // Both users and the kind are valid, so the empty text can't be put down to a refused argument.
  EXPECT_TRUE(fmt.FormatPublicChat(&kAlice, &kBob, Msg(u"hi"), kFont, 1).empty());
  EXPECT_TRUE(fmt.FormatTransPublicChat(&kBob, Plain(u"R"), Plain(u"E"), 1, Msg(u"hi"), kFont, 1).empty());
  // Presence lines depend on the unset sources as well, not just chat lines.
  EXPECT_TRUE(fmt.FormatUserInRoomHtml(&kAlice).empty());
  // Alice's entry comes out empty where Dave's, checked below, does not. The Entering test shows
  // why: at level 3 the line has no level label, icon or welcome link to look up.
  EXPECT_TRUE(fmt.FormatUserEnterRoomHtml(&kAlice).empty());
  // The plain entering line needs no list.
  EXPECT_FALSE(fmt.FormatUserEnterRoomHtml(&kDave).empty());
}

// The message n in the style that kFont gives, 12px bold red. Rows that use it must pass both that
// text and that font.
const std::u16string kNotice =
    u"<font style=\"font-size:12px; color:#ff0000; "
    u"font-weight:bold;font-family:宋体;word-break:break-all;\">n</font>";
const std::u16string kPublish =
    u"<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">[发布]</font>";
// Expected when the hide flag is set; name and id are both replaced, and there is no link to the
// user.
const std::u16string kAnon =
    u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>";
// Icon of both room notices, the local one and the relayed one; system notices have their own.
const std::u16string kTip13 = u"<img src=\"file:///res/tip/roombroad.png\" align=\"absmiddle\"/>";
const std::u16string kTip3 = u"<img src=\"file:///res/tip/xitong.gif\" align=\"absmiddle\"/>";

// A notice without a sender is refused, but a tip with a null user is not: it just loses the link.
// The tip's two forms also order their style differently, with line-height before color when no
// user is passed and after it when one is, even a null one. Their font tags therefore can't be
// merged.
TEST(HtmlGolden, NoticesAndTips) {
  RunTable({
      {"room notice", [](Env& e) { return e.fmt.FormatRoomNoticeHtml(&kAlice, Msg(u"n"), kFont, false); },
       kDiv + kTip13 + kNotice + kAliceId + kPublish + kTime + u"</div>"},
      {"room notice hidden",
       [](Env& e) { return e.fmt.FormatRoomNoticeHtml(&kDave, Msg(u"n"), kFont, true); },
       kDiv + kTip13 + kNotice + kAnon + kPublish + kTime + u"</div>"},
      {"room notice no sender",
       [](Env& e) { return e.fmt.FormatRoomNoticeHtml(nullptr, Msg(u"n"), kFont, false); }, u""},
      {"trans room notice",
       [](Env& e) {
         // The room name opens an outer red font that also encloses the notice and is closed
         // before the sender, so the two font elements nest.
         return e.fmt.FormatTransRoomNoticeHtml(&kAlice, Msg(u"n"), kFont, false, Msg(u"房间A"));
       },
       kDiv + kTip13 + u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"> 房间A" + kNotice +
           u"</font>" + kAliceId + kPublish + kTime + u"</div>"},
      {"sys notice room 0",
       [](Env& e) {
         // Room 0 means no entrance: address and port are passed but the link is left out
         // entirely.
         return e.fmt.FormatSysNoticeHtml({Msg(u"n"), kFont, 0, 0x0100007F, 80});
       },
       kDiv + kTip3 + kNotice + u"</div>"},
      {"sys notice room 7",
       [](Env& e) {
         // The address is printed as a signed 32-bit number. 0xC800A8C0 is 3355486400, and less
         // 4294967296 that gives -939480896. An address with the top bit set is chosen so that an
         // unsigned print would show up; room 7 and port 8080 go in as they are.
         return e.fmt.FormatSysNoticeHtml({Msg(u"n"), kFont, 7, 0xC800A8C0u, 8080});
       },
       kDiv + kTip3 + kNotice +
           u"<a href=\"http://param/RoomID/7/-939480896/8080\" ><font style=\"font-size:14px; color:#0066cc; "
           u"font-family:宋体;font-weight:bold;\">【房间入口】</font></a></div>"},
      {"gong gao", [](Env& e) { return e.fmt.FormatRoomGongGaoHtml(Msg(u"g")); },
       kDiv + u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"><img "
              u"src=\"file:///res/tip/roomnotice.png\" align=\"absmiddle\"/>g</font></div>"},
      {"sys html", [](Env& e) { return e.fmt.FormatSysHtml(Msg(u"h<br/>")); },
       kDiv +
           u"<font style=\"font-size:12px; color:#000000\">【系统提示】</font><font style=\"font-size:12px; "
           u"color:#ff0000; font-family:宋体;\"> h<br/></font></div>"},
      {"tip", [](Env& e) { return e.fmt.FormatTipHtml(Msg(u"t")); },
       kDiv + kTip7 +
           u"<font style=\"font-size:14px; font-family:宋体; line-height:25pt; "
           u"color:#ff0000\">t</font></div>"},
      {"tip with user", [](Env& e) { return e.fmt.FormatTipHtml(Msg(u"t"), &kBob); },
       kDiv + kTip7 + kBobLink +
           u"<font style=\"font-size:14px; font-family:宋体; color:#ff0000; "
           u"line-height:25pt;\">t</font></div>"},
      {"tip with no user", [](Env& e) { return e.fmt.FormatTipHtml(Msg(u"t"), nullptr); },
       kDiv + kTip7 +
           u"<font style=\"font-size:14px; font-family:宋体; color:#ff0000; "
           u"line-height:25pt;\">t</font></div>"},
  });
}

// Each of these lines is about one user, so null gives an empty string even when the other
// arguments are good.
TEST(HtmlGolden, Presence) {
  // The exit line shows nick and id in brackets without a link. In the IP line the blank and tab
  // after the place name are dropped. The balance 12345678901 is beyond 32 bits, so a narrowed
  // amount would be noticed.
  RunTable({
      {"exit", [](Env& e) { return e.fmt.FormatUserExitRoomHtml(&kAlice, true); },
       kDiv + u"<font style=\"font-size:14px; color:#0066cc; font-family:宋体;\" >[Alice(2000)]</font><font "
              u"style=\"font-size:14px; color:#333333\">静悄悄的离开...</font></div>"},
      {"exit no user", [](Env& e) { return e.fmt.FormatUserExitRoomHtml(nullptr, false); }, u""},
      {"in room", [](Env& e) { return e.fmt.FormatUserInRoomHtml(&kBob); },
       kDiv +
           u"<img src=\"file:///res/tip/u_2.gif\" align=\"absmiddle\"/>&nbsp;<font style=\"font-size:14px; "
           u"color:#296dcc;font-family:宋体 ;\">[麦手]</font>" +
           kBobLink + u"<font style=\"font-size:14px; color:#333333\">正在房间happy呢！</font></div>"},
      {"in room no user", [](Env& e) { return e.fmt.FormatUserInRoomHtml(nullptr); }, u""},
      {"ip", [](Env& e) { return e.fmt.FormatUserIPHtml(&kAlice, Plain(u" 1.2.3.4 "), Plain(u"  上海 \t")); },
       kDiv + kTip7 + kAliceLink + u"的IP信息:  1.2.3.4  上海</div>"},
      {"ip no user", [](Env& e) { return e.fmt.FormatUserIPHtml(nullptr, Plain(u"1"), Plain(u"2")); }, u""},
      {"money", [](Env& e) { return e.fmt.FormatUserMoneyHtml(&kAlice, 12345678901LL); },
       kDiv + kTip7 + kAliceLink +
           u"<font style=\"font-size:14px; color:#333333; "
           u"font-family:宋体;\">的余额为：12345678901点</font></div>"},
      {"money no user", [](Env& e) { return e.fmt.FormatUserMoneyHtml(nullptr, 1); }, u""},
  });
}

// The richest decoration wins: a week star comes before a car, and a car before the lines chosen
// by level. Where an entry has a welcome link, its colour follows the line, red in plain ones and
// yellow in the two banners.
TEST(HtmlGolden, Entering) {
  // Bob again, but with a level whose label is the plain text [VIP1], not an icon with a name.
  static const TUserInRoomInfo kLevel4 = MakeUser({2001, u"Bob", 4});
  // At level 9 the label is an icon with a name, and the greeting after the link gets longer.
  static const TUserInRoomInfo kLevel9 = MakeUser({2001, u"Bob", 9});
  // Carries both decorations to test their order. The 2 is the star count, giving 二周星 and the 2 in
  // 10_2.gif; 10 is the gift, giving 玫瑰 and the 10 in that name; the final 15 is a car that must
  // not show.
  static const TUserInRoomInfo kStar = MakeUser({2000, u"Alice", 5, 0, 0, 0, 2, 10, 15});
  // Gift 11 has no known name. The result is an empty string, not a fall back to the line for
  // level 5.
  static const TUserInRoomInfo kStarUnknownGift = MakeUser({2000, u"Alice", 5, 0, 0, 0, 1, 11, 0});
  // Star fields are zero, so car 15 decides and gives 15_s.gif. The 9, 1 and 2 before them become
  // the icons u_9, s_1 and m_2, and the link prints s first.
  static const TUserInRoomInfo kCar = MakeUser({2002, u"Carol", 9, 1, 2, 0, 0, 0, 15});
  // The welcome text travels inside the href, so it is percent-encoded as UTF-8: a blank becomes
  // %20, a Chinese character three escapes, and ASCII such as Bob and VIP1 stays readable. The
  // visible word is kept apart in the font element.
  const std::u16string welcome_bob_vip1 =
      u"<a id=1000welcome "
      u"href=\"http://param/Welcome/1000/"
      u"%E6%AC%A2%E8%BF%8E%20Bob%20VIP1%20%E8%BF%9B%E5%85%A5%E6%9C%AC%E6%88%BF%E9%97%B4%EF%BC%81\" "
      u"style=text-decoration:none><font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\">欢迎!</font></a>";
  // Here the level label isn't ASCII either and is encoded along with the rest. The break inside
  // the last escape is harmless, since adjacent literals are joined before use.
  const std::u16string welcome_bob_zijin =
      u"<a id=1000welcome "
      u"href=\"http://param/Welcome/1000/"
      u"%E6%AC%A2%E8%BF%8E%20Bob%20%E7%B4%AB%E9%87%91%20%E8%BF%9B%E5%85%A5%E6%9C%AC%E6%88%BF%E9%97%B4%EF%BC%"
      u"81\" "
      u"style=text-decoration:none><font style=\"font-size:14px; color:#ff0000; "
      u"font-family:宋体;\">欢迎!</font></a>";
  // The shared link for Bob carries the icon of another level, so this one is written out with
  // u_4.
  const std::u16string bob_id4 =
      u"[<img src=\"file:///res/level/u_4.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
      u"href=\"http://paramuser/2001\" ><font style=\"font-size:14px; color:#0066cc; "
      u"font-family:宋体;\">Bob(2001)</font></a>]";
  // Differs from the link above in the icon alone, which follows the level.
  const std::u16string bob_id9 =
      u"[<img src=\"file:///res/level/u_9.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
      u"href=\"http://paramuser/2001\" ><font style=\"font-size:14px; color:#0066cc; "
      u"font-family:宋体;\">Bob(2001)</font></a>]";
  // Level 3 gets neither label, id nor welcome link; from the level 4 row on, the entries that are
  // produced have all three or a banner with the id and the welcome. The banners recolour the
  // user's link as well, from #0066cc to #fff000, so the shared link constants don't fit there.
  RunTable({
      {"level 3", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kDave); },
       kDiv + u"<a href=\"http://paramuser/2003\"><font style=\"font-size:14px; color:#0066cc; "
              u"font-family:宋体;\" "
              u">[Dave]</font></a><font style=\"font-size:14px; color:#333333\">来到本房间</font></div>"},
      {"level 4", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kLevel4); },
       kDiv + u"[VIP1]" + bob_id4 + u"<font style=\"font-size:14px; color:#333333\">来到本房间.</font> " +
           welcome_bob_vip1 + u"</div>"},
      {"level 9", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kLevel9); },
       kDiv +
           u"<img src=\"file:///res/tip/u_9.gif\" align=\"absmiddle\"/>&nbsp;<font style=\"font-size:14px; "
           u"color:#296dcc;font-family:宋体 ;\">[紫金]</font>" +
           bob_id9 + u"<font style=\"font-size:14px; color:#333333\">来到本房间，帅呆了...</font> " +
           welcome_bob_zijin + u"</div>"},
      {"no user", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(nullptr); }, u""},
      {"unknown week-star gift", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kStarUnknownGift); },
       u""},
      {"week star beats car", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kStar); },
       u"<table width=\"800\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><div "
       u"style=\"float:left\"></div></td><td><div style=\"MARGIN: 1px 0px; WIDTH: 520px; FONT-FAMILY: "
       u"arial;BACKGROUND: url(http://room.test/ws/10_2.gif) no-repeat left center; HEIGHT: 110px; OVERFLOW: "
       u"hidden; "
       u"float:left\" ass=car_in><div style=\"FILTER: glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; "
       u"LINE-HEIGHT: 1.3; MARGIN-TOP: 42px; PADDING-LEFT: 210px;PADDING-RIGHT: 0px; HEIGHT: 25px; COLOR: "
       u"#fff000; "
       u"FONT-SIZE: 14px; OVERFLOW: hidden;  PADDING-TOP: 0px;\"class=user> "
       u"[<img src=\"file:///res/level/u_5.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
       u"href=\"http://paramuser/2000\" ><font style=\"font-size:14px; color:#fff000; "
       u"font-family:宋体;\">Alice(2000)</font></a>]"
       u"</div><div style=\"FILTER: glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: 27px; "
       u"MARGIN-TOP: 0px; PADDING-LEFT: 210px; PADDING-RIGHT: 0px; HEIGHT: 27px; COLOR: #fff000; FONT-SIZE: "
       u"12px; "
       u"OVERFLOW: hidden; PADDING-TOP: 0px;\" class=text>玫瑰二周星华丽登场，粉丝夹道。 "
       u"<a id=1000welcome "
       u"href=\"http://param/Welcome/1000/"
       u"%E6%AC%A2%E8%BF%8E%20Alice%20VIP2%20%E8%BF%9B%E5%85%A5%E6%9C%AC%E6%88%BF%E9%97%B4%EF%BC%81\" "
       u"style=text-decoration:none><font style=\"font-size:14px; color:#fff000; "
       u"font-family:宋体;\">欢迎!</font></a>"
       u"</div></div></td></tr></table>"},
      {"car", [](Env& e) { return e.fmt.FormatUserEnterRoomHtml(&kCar); },
       u"<div style=\"MARGIN: 1px 0px; WIDTH: 520px; FONT-FAMILY: arial; BACKGROUND: "
       u"url(http://car.test/cars/15_s.gif) no-repeat left center; HEIGHT: 120px; OVERFLOW: hidden\" "
       u"ass=car_in> "
       u"<div style=\"FILTER: glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: 1.3; "
       u"MARGIN-TOP: "
       u"40px; PADDING-LEFT: 226px; PADDING-RIGHT: 0px; HEIGHT: 25px; COLOR: #fff000; FONT-SIZE: 14px; "
       u"OVERFLOW: "
       u"hidden;  PADDING-TOP: 0px;\" class=user>"
       u"[<img src=\"file:///res/level/s_1.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/> <img "
       u"src=\"file:///res/level/u_9.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><img "
       u"src=\"file:///res/level/m_2.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/> <a "
       u"href=\"http://paramuser/2002\" ><font style=\"font-size:14px; color:#fff000; "
       u"font-family:宋体;\">Carol(2002)</font></a>]"
       u"</div><div style=\"FILTER: glow(Color=ff0000,Strength=3); PADDING-BOTTOM: 0px; LINE-HEIGHT: 27px; "
       u"MARGIN-TOP: 15px; PADDING-LEFT: 150px; PADDING-RIGHT: 0px; HEIGHT: 27px; COLOR: #fff000; FONT-SIZE: "
       u"12px; "
       u"OVERFLOW: hidden; PADDING-TOP: 0px;\" class=text>驾着<span style=\"FONT-SIZE: "
       u"14px;\">跑车</span>带着激情闪亮登场,"
       u"<a id=1000welcome "
       u"href=\"http://param/Welcome/1000/"
       u"%E6%AC%A2%E8%BF%8E%20Carol%20%E7%B4%AB%E9%87%91%20%E8%BF%9B%E5%85%A5%E6%9C%AC%E6%88%BF%E9%97%B4%EF%"
       u"BC%81\" "
       u"style=text-decoration:none><font style=\"font-size:14px; color:#fff000; "
       u"font-family:宋体;\">欢迎!</font></a>"
       u"</div> </div>"},
  });
}

}  // namespace
}  // namespace html_test
