// Gift, horn and effect fragments for given inputs, written by hand from the
// templates; the gift roll and the picture cap.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/html/Golden.h"

namespace html_test {
namespace {

// The space before the equals sign belongs to the expected output. GiftLine opens with this string
// and the roll test compares whole lines, so tidying the markup here would make that comparison
// fail.
const std::u16string kDiv3 = u"<div style =\"margin:3px 0px 0px 0px;\">";
const std::u16string kDiv5 = u"<div style =\"margin:5px 0px 0px 0px;\">";
const std::u16string kTip4 = u"<img src=\"file:///res/tip/smalltrumpet.gif\" align=\"absmiddle\"/>";
const std::u16string kTip5 = u"<img src=\"file:///res/tip/bigtrumpet.gif\" align=\"absmiddle\"/>";
const std::u16string kTip6 = u"<img src=\"file:///res/tip/gold.gif\" align=\"absmiddle\"/>";
const std::u16string kTip8 = u"<img src=\"file:///res/tip/sendgift.png\" align=\"absmiddle\"/>";
const std::u16string kTip9 = u"<img src=\"file:///res/tip/give.gif\" align=\"absmiddle\"/>";
const std::u16string kTip12 = u"<img src=\"file:///res/tip/500.png\" align=\"absmiddle\"/>";
const std::u16string kTip14 = u"<img src=\"file:///res/tip/guan.gif\" align=\"absmiddle\"/>";
const std::u16string kRose = u"<img src=\"file:///res/gift/10.gif\" align=\"absmiddle\"/>";
// A hidden person is shown with the name 神秘人 and the id 0, without brackets, level picture or user
// link, so nothing in this part leads back to the real account. Gift lines use the 14px form and
// horns the 12px one.
const std::u16string kAnon14 =
    u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>";
const std::u16string kAnon12 =
    u"<font style=\"font-size:12px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>";
const std::u16string kGive = u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">送给</font>";
// Replaces kGive in the send and receive lines when their hide flag is set. The gift lines built
// by GiftLine keep kGive even for hidden people.
const std::u16string kQuiet =
    u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">悄悄送给</font>";
// The bracketed red form that gift records use for a visible person. The one-step "only give" line
// expects kAliceLink and kBobLink instead, so the two forms are not interchangeable.
const std::u16string kAliceRed =
    u"[<img src=\"file:///res/level/u_5.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2000\" ><font style=\"font-size:14px; color:#ff0000; "
    u"font-family:宋体;\">Alice(2000)</font></a>]";
const std::u16string kBobRed =
    u"[<img src=\"file:///res/level/u_2.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2001\" ><font style=\"font-size:14px; color:#ff0000; "
    u"font-family:宋体;\">Bob(2001)</font></a>]";
// Dave is the receiver whose own data makes him hidden: with no hide flag passed, other viewers
// get kAnon14, and this form appears only in the row where the viewer is the receiver.
const std::u16string kDaveRed =
    u"[<img src=\"file:///res/level/u_3.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2003\" ><font style=\"font-size:14px; color:#ff0000; "
    u"font-family:宋体;\">Dave(2003)</font></a>]";
// Horns show a level picture and a bold name with the id, but no user link. The style has no space
// before font-weight, and that spelling is part of the expected text.
const std::u16string kAnnHorn =
    u"<img src=\"file:///res/level/u_5.gif\" align=\"absmiddle\"/><font style=\"font-size:12px; "
    u"color:#ff0000; font-family:宋体;font-weight:bold;\">Ann(7)</font>";
// Ben has an extra s_1 picture in front of his level picture. It comes from the gift horn's
// arguments 5, 9, 0, 1: Ann gets u_5 and, for her 0, no s_ picture, while Ben gets u_9 and s_1.
const std::u16string kBenHorn =
    u"<img src=\"file:///res/level/s_1.gif\" align=\"absmiddle\"/><img src=\"file:///res/level/u_9.gif\" "
    u"align=\"absmiddle\"/><font style=\"font-size:12px; color:#ff0000; font-family:宋体;font-weight:bold;\">"
    u"Ben(8)</font>";

// A count of zero or below gives an empty string, which the runway row with count -5 and 0
// pictures relies on.
std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The gift line, from its template.
std::u16string GiftLine(const std::u16string& sender, const std::u16string& receiver,
                        const std::u16string& count, const std::u16string& tip,
                        const std::u16string& pictures, const std::u16string& total) {
  // Sender, receiver, tip and pictures go in as finished markup and are not escaped here. The gift
  // name 玫瑰 and the unit 朵 are fixed, so callers must pass the same two texts to the formatter. An
  // empty tip leaves no gap between the count and the unit.
  return kDiv3 + kTip8 + sender + u" " + kGive + u" " + receiver +
         u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\"> <font style=\"color:#ff0000\">" +
         count + u"</font>" + tip + u"朵 玫瑰</font> " + pictures +
         u"，<font style=\"font-size:14px; color:#333333; font-family:宋体;\">已收到<font "
         u"style=\"color:#ff0000\">" +
         total + u"</font>朵</font></div>";
}

// The 2 is the number of pictures and 5000 the total, both independent of count: a record of 521
// gifts still expects two roses and 5000. The hide flag covers the sender, and me lets a hidden
// receiver see the real name.
html::GiveRecordsArgs Records(const TUserInRoomInfo* sender, const TUserInRoomInfo* receiver, int count,
                              bool hide = false, bool me = false) {
  return {sender, receiver, 10, count, 2, Plain(u"玫瑰"), Plain(u"朵"), 5000, hide, me};
}

// The price is for one gift, and the line shows price times count: 100000 with a count of 2 is
// printed as 200000. The sender is kAlice; the row for a missing sender has to build its arguments
// itself.
html::ReceiveArgs Received(std::int64_t price, int count, bool hide = false) {
  return {Plain(u"Me"), &kAlice, 10, count, Plain(u"玫瑰"), Plain(u"朵"), price, hide};
}

// Built at start-up from kTip9, so it must stay below it: strings in one source file are
// initialised in the order of their definitions. It also serves the hidden row, where the receiver
// still sees the link to Alice and just the thanks text says 神秘人.
const std::u16string kReceiveHead = kDiv + kTip9 + kAliceLink + u" ";
std::u16string ReceiveTail(const std::u16string& count, const std::u16string& total) {
  return u" " + kYou + u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">" + count +
         u"朵玫瑰,价值" + total + u"点！</font>";
}
// Starts in the middle of an opening tag. Each row that uses it supplies the part with the id and
// href first, ending in a quote and a space, and this string then adds the style, closes the tag
// and adds the label.
const std::u16string kThanksFont =
    u"style=text-decoration:none><font style=\"font-size:14px; color:#ff0000; "
    u"font-family:宋体;\">[答谢]</font></a>";

TEST(HtmlGoldenGifts, GiftLinesSendReceiveAndErrors) {
  // Pairs of neighbouring values fix the limits: 521 has a tip and 520 has none, and with a count
  // of 1 a price of 100000 brings the thanks link while 99999 does not. The link's percent-encoded
  // segment repeats the sentence as plain text, so parentheses and the final mark are encoded too.
  // A missing sender or receiver gives an empty fragment, not a partial line.
  std::vector<Row> rows{
      {"records, 521 tip, two pictures",
       [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, &kBob, 521)); },
       GiftLine(kAliceRed, kBobRed, u"521", u"(我爱你)", kRose + kRose, u"5000")},
      {"records, 520 has no tip", [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, &kBob, 520)); },
       GiftLine(kAliceRed, kBobRed, u"520", u"", kRose + kRose, u"5000")},
      {"records, hidden sender",
       [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, &kBob, 1, true)); },
       GiftLine(kAnon14, kBobRed, u"1", u"", kRose + kRose, u"5000")},
      {"records, hidden receiver seen by others",
       [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, &kDave, 1)); },
       GiftLine(kAliceRed, kAnon14, u"1", u"", kRose + kRose, u"5000")},
      {"records, hidden receiver seen by itself",
       [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, &kDave, 1, false, true)); },
       GiftLine(kAliceRed, kDaveRed, u"1", u"", kRose + kRose, u"5000")},
      {"records, no receiver", [](Env& e) { return e.fmt.FormatGiveHtml(Records(&kAlice, nullptr, 1)); },
       u""},
      {"only give, links",
       [](Env& e) {
         // There is no picture count among these arguments, and the line expects a single rose
         // however many gifts are given, here 9. The 42 is printed as the total without being
         // multiplied.
         return e.fmt.FormatOnlyGiveHtml({&kAlice, &kBob, 10, 9, Plain(u"玫瑰"), Plain(u"朵"), 42, false});
       },
       GiftLine(kAliceLink, kBobLink, u"9", u"(长久)", kRose, u"42")},
      {"only give, hidden",
       [](Env& e) {
         // Here the one hide flag covers both people, unlike in gift records, where it covers the
         // sender and the receiver is decided separately.
         return e.fmt.FormatOnlyGiveHtml({&kAlice, &kBob, 10, 9, Plain(u"玫瑰"), Plain(u"朵"), 42, true});
       },
       GiftLine(kAnon14, kAnon14, u"9", u"(长久)", kRose, u"42")},
      {"only give, no sender",
       [](Env& e) {
         // Hiding does not make up for a missing sender: the fragment is empty although the name
         // would not have been shown.
         return e.fmt.FormatOnlyGiveHtml({nullptr, &kBob, 10, 9, Plain(u"玫瑰"), Plain(u"朵"), 42, true});
       },
       u""},
      {"send",
       [](Env& e) {
         // The amount shown is the product, 3 gifts at 100 each making 300.
         return e.fmt.FormatSendHtml({&kBob, 10, 3, Plain(u"玫瑰"), Plain(u"朵"), 100, false});
       },
       kDiv + kTip9 + kYou + kGive + kBobLink +
           u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">3朵玫瑰, "
           u"价值300点！</font></div>"},
      {"send quietly, 64-bit total",
       [](Env& e) {
         // Neither the price of 5000000000 nor the product 15000000000 fits in 32 bits, so this
         // row fails if the price is narrowed or the multiplication is done in a smaller type.
         return e.fmt.FormatSendHtml({&kBob, 10, 3, Plain(u"玫瑰"), Plain(u"朵"), 5000000000, true});
       },
       kDiv + kTip9 + kYou + kQuiet + kBobLink +
           u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">3朵玫瑰, "
           u"价值15000000000点！</font></div>"},
      {"send, no receiver",
       [](Env& e) {
         return e.fmt.FormatSendHtml({nullptr, 10, 3, Plain(u"玫瑰"), Plain(u"朵"), 1, false});
       },
       u""},
      {"receive 99999, no thanks link", [](Env& e) { return e.fmt.FormatReceiveHtml(Received(99999, 1)); },
       kReceiveHead + kGive + ReceiveTail(u"1", u"99999") + u"</div>"},
      {"receive 100000, thanks link", [](Env& e) { return e.fmt.FormatReceiveHtml(Received(100000, 1)); },
       kReceiveHead + kGive + ReceiveTail(u"1", u"100000") +
           u"<a id=1000ThanksGive href=\"http://param/ThanksGive/1000/"
           u"%20Alice%282000%29%20%E9%80%81%E7%BB%99%20Me%201%E6%9C%B5%E7%8E%AB%E7%91%B0%20%E4%BB%B7%E5%80%"
           u"BC100000%"
           u"E7%82%B9%21\" " +
           kThanksFont + u"</div>"},
      {"receive hidden, thanks from 神秘人",
       [](Env& e) { return e.fmt.FormatReceiveHtml(Received(100000, 2, true)); },
       kReceiveHead + kQuiet + ReceiveTail(u"2", u"200000") +
           u"<a id=1000ThanksGive href=\"http://param/ThanksGive/1000/"
           u"%20%E7%A5%9E%E7%A7%98%E4%BA%BA%20%E9%80%81%E7%BB%99%20Me%202%E6%9C%B5%E7%8E%AB%E7%91%B0%20%E4%"
           u"BB%B7%E5%"
           u"80%BC200000%E7%82%B9%21\" " +
           kThanksFont + u"</div>"},
      {"receive, no sender",
       [](Env& e) {
         return e.fmt.FormatReceiveHtml(
             {Plain(u"Me"), nullptr, 10, 1, Plain(u"玫瑰"), Plain(u"朵"), 1, false});
       },
       u""},
      {"trans receive",
       [](Env& e) {
         // User and room names are texts from outside and must be escaped: N<b> and R&R appear as
         // entities. The price 7 times 2 gifts gives 14, and the argument 9 is not printed.
         return e.fmt.FormatTransReceiveHtml({Plain(u"Me"), 5, Plain(u"N<b>"), 9, Plain(u"R&R"), 10, 2,
                                              Plain(u"玫瑰"), Plain(u"朵"), 7, false});
       },
       kDiv + kTip9 + u"[来自R&amp;R房间的用户[N&lt;b&gt;(5)]] " + kGive + u" " + kYou +
           u"<font style=\"font-size:14px; color:#333333; "
           u"font-family:宋体;\">2朵玫瑰,价值14点！</font></div>"},
      {"trans receive hidden",
       [](Env& e) {
         // When hidden, the whole bracketed part goes, room name included, and a bare 神秘人 takes
         // its place, without the font or the (0) of kAnon14.
         return e.fmt.FormatTransReceiveHtml(
             {Plain(u"Me"), 5, Plain(u"N"), 9, Plain(u"R"), 10, 2, Plain(u"玫瑰"), Plain(u"朵"), 7, true});
       },
       kDiv + kTip9 + u"神秘人 " + kQuiet + u" " + kYou +
           u"<font style=\"font-size:14px; color:#333333; "
           u"font-family:宋体;\">2朵玫瑰,价值14点！</font></div>"},
      {"batch",
       [](Env& e) { return e.fmt.FormatUserBatchSendGiftHtml(&kAlice, 10, 30, Plain(u"玫瑰"), false); },
       kDiv + kTip8 + kAliceId +
           u" <font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">群刷了 30个 "
           u"玫瑰</font></div>"},
      {"batch hidden",
       [](Env& e) { return e.fmt.FormatUserBatchSendGiftHtml(&kAlice, 10, 30, Plain(u"玫瑰"), true); },
       kDiv + kTip8 + kAnon14 +
           u" <font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">群刷了 30个 "
           u"玫瑰</font></div>"},
  };
  // The position in this list is the error code. Codes 0 and 7, just outside the known range 1 to
  // 6, still give the full frame with an empty message, not an empty fragment.
  const std::vector<std::u16string> errors{u"",
                                           u"您的余额不足，不能赠送，请充值。",
                                           u"本房间禁止刷礼物。",
                                           u"对方不在线，不能赠送。",
                                           u"您发送的数量不正确，不能赠送。",
                                           u"数据库错误，赠送失败。",
                                           u"您的账户被冻结，不能赠送。",
                                           u""};
  for (int i = 0; i <= 7; ++i) {
    // The code is captured by value because the function runs later, inside RunTable, when the
    // loop variable no longer exists.
    rows.push_back({"send error", [i](Env& e) { return e.fmt.FormatSendErrorHtml(i); },
                    kDiv + kTip7 + u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">" +
                        errors[static_cast<std::size_t>(i)] + u"</font></div>"});
  }
  RunTable(rows);
}

TEST(HtmlGoldenGifts, SealsAndVoiceReward) {
  const std::u16string lucky = u"<img src=\"file:///res/gift/777.gif\" align=\"absmiddle\"/>";
  // The last flag selects the wording. For seals, true is a seal given, with its picture, and
  // false one taken back, without it. For the voice reward, true addresses the viewer and names
  // nobody, while false names the receiver and adds an invitation to the others.
  RunTable({
      {"seal given", [](Env& e) { return e.fmt.FormatGiveSealHtml(&kAlice, 4, true); },
       kDiv + kTip7 + kYou + u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">被</font>" +
           kAliceLink +
           u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">鉴定为<img "
           u"src=\"file:///res/seal/4.png\" "
           u"align=\"absmiddle\"/>,选择印章道具，也给TA盖一个吧！</font></div>"},
      {"seal taken back", [](Env& e) { return e.fmt.FormatGiveSealHtml(&kAlice, 4, false); },
       kDiv + kTip7 + kAliceLink +
           u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">取消了你的印章！</font></div>"},
      {"seal, no sender", [](Env& e) { return e.fmt.FormatGiveSealHtml(nullptr, 4, true); }, u""},
      {"voice, me", [](Env& e) { return e.fmt.FormatGiveVoiceHtml(&kAlice, 3, true); },
       kDiv + kTip7 +
           u"<font style=\"font-size:14px;color:#ff0000; font-family:宋体;\"> "
           u"感谢您在房间为大家带来的精彩节目,房间赠送给您(3)个" +
           lucky + u"幸运Zelmo！</font></div>"},
      {"voice, other", [](Env& e) { return e.fmt.FormatGiveVoiceHtml(&kAlice, 3, false); },
       kDiv + kTip7 + u"<font style=\"font-size:14px;color:#ff0000; font-family:宋体;\"> 感谢" + kAliceId +
           u"在房间为大家带来的精彩节目,房间赠送给TA(3)个" + lucky +
           u"幸运Zelmo,欢迎大家踊跃排麦！</font></div>"},
      {"voice, no receiver", [](Env& e) { return e.fmt.FormatGiveVoiceHtml(nullptr, 3, false); }, u""},
  });
}

html::HornArgs Horn(std::int32_t room_id, bool hide) {
  // The room id decides whether a horn ends with a link to its room: 0 leaves it out, and 12 gives
  // RoomID/12/16777343/8000, with the last two numbers copied unchanged from the arguments.
  return {7, Plain(u"Ann"), 5, 0, Msg(u"hi"), kFont, room_id, Plain(u"R"), 16777343, 8000, hide};
}

TEST(HtmlGoldenGifts, Horns) {
  const std::u16string said =
      u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">发了个</font>";
  const std::u16string small =
      u"<font style=\"font-size:12px; color:#ff0000; "
      u"font-family:宋体;font-weight:bold;\">小喇叭：</font><br/>";
  const std::u16string large =
      u"<font style=\"font-size:12px; color:#ff0000; "
      u"font-family:宋体;font-weight:bold;\">大喇叭：</font><br/>";
  // The large horn keeps this room link even when the sender is hidden, because the hide flag
  // replaces just the person's part.
  const std::u16string from =
      u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">来自</font><a "
      u"href=\"http://param/RoomID/12/16777343/8000\" ><font style=\"font-size:12px; color:#0066cc; "
      u"font-family:宋体;font-weight:bold;\">R(12)</font></a>";
  // Left open on purpose: each use appends its own text and the closing tag, and in the bonus rows
  // a second font is nested inside before that.
  const std::u16string black12 = u"<font style=\"font-size:12px; color:#000000; font-family:宋体;\">";
  RunTable({
      {"small horn", [](Env& e) { return e.fmt.FormatSmallHornHtml(Horn(0, false)); },
       kDiv5 + kTip4 + kAnnHorn + said + small + kHi + u"<br/></div>"},
      {"large horn from a room, hidden", [](Env& e) { return e.fmt.FormatLargeHornHtml(Horn(12, true)); },
       kDiv5 + kTip5 + kAnon12 + said + large + kHi + u"<br/>" + from + u"</div>"},
      {"gift horn",
       [](Env& e) {
         return e.fmt.FormatGiftHornHtml(
             {7, 8, Plain(u"Ann"), Plain(u"Ben"), 5, 9, 0, 1, Plain(u"玫瑰"), Plain(u"朵"), 99, false});
       },
       kDiv5 + kTip6 + kAnnHorn +
           u"<font style=\"font-size:12px;  color:#000000;font-family:宋体;\">送给</font>" + kBenHorn +
           u"<font style=\"font-size:12px;  color:#000000;font-family:宋体;\">99朵</font>玫瑰</div>"},
      {"gift horn, no receiver id",
       [](Env& e) {
         // A receiver id of 0 counts as unknown: the line shows 神秘人(0) although the name Ben is
         // given and the hide flag is off. Ann, whose id is 7, stays visible.
         return e.fmt.FormatGiftHornHtml(
             {7, 0, Plain(u"Ann"), Plain(u"Ben"), 5, 9, 0, 1, Plain(u"玫瑰"), Plain(u"朵"), 99, false});
       },
       kDiv5 + kTip6 + kAnnHorn +
           u"<font style=\"font-size:12px;  color:#000000;font-family:宋体;\">送给</font>" + kAnon12 +
           u"<font style=\"font-size:12px;  color:#000000;font-family:宋体;\">99朵</font>玫瑰</div>"},
      {"fire horn with room",
       [](Env& e) {
         // The room is written twice, once as text in R(12) and once as the link at the end. The
         // outer font opened before the tip picture closes after the count, so the fonts around
         // the names are nested in it.
         return e.fmt.FormatFireHornHtml({7, Plain(u"Ann"), 5, 0, Plain(u"烟花"), Plain(u"个"), 2, 12,
                                          Plain(u"R"), 16777343, 8000, false});
       },
       kDiv5 + u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">" + kTip6 + kAnnHorn +
           u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">在</font>R(<font "
           u"color=red>12</font>)"
           u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">放出了</font>2个</font><font "
           u"style=\"font-size:12px; color:#ff0000; font-family:宋体;\">烟花!</font><br/><a "
           u"href=\"http://param/RoomID/12/16777343/8000\" ><font style=\"font-size:12px; color:#0066cc; "
           u"font-family:宋体;font-weight:bold;\">点击进入围观</font></a></div>"},
      {"fire horn, room 0",
       [](Env& e) {
         // With room 0 the sentence still prints R(0), but the link at the end is dropped while
         // the line break before it stays.
         return e.fmt.FormatFireHornHtml(
             {7, Plain(u"Ann"), 5, 0, Plain(u"烟花"), Plain(u"个"), 2, 0, Plain(u"R"), 16777343, 8000, true});
       },
       kDiv5 + u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">" + kTip6 + kAnon12 +
           u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">在</font>R(<font "
           u"color=red>0</font>)"
           u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">放出了</font>2个</font><font "
           u"style=\"font-size:12px; color:#ff0000; font-family:宋体;\">烟花!</font><br/></div>"},
      {"bonus horn, one win",
       [](Env& e) {
         // The prize is price times 500 times wins: 2 × 500 × 1 = 1000. A single win has its own
         // wording and the gold.gif picture, and a space follows the name, which the form for
         // several wins does not have.
         return e.fmt.FormatBounsHornHtml({7, 5, 0, Plain(u"Ann"), Plain(u"玫瑰"), 2, false, 1});
       },
       kDiv5 + kTip6 + u" " + black12 + u"恭喜</font>" + kAnnHorn + u" " + black12 +
           u"使用</font><font style=\"font-size:12px; color:#000000; "
           u"font-family:宋体;font-weight:bold;\">玫瑰</font>" +
           black12 +
           u"获得500倍奖金，共<font style=\"font-size:12px; color:#ff0000; "
           u"font-family:宋体;\">1000</font>点！"
           u"</font></div>"},
      {"bonus horn, price 2 × count 3",
       [](Env& e) {
         // Three wins give 2 × 500 × 3 = 3000 and switch to the other sentence, which states the
         // number of wins, and to the 500.png picture.
         return e.fmt.FormatBounsHornHtml({7, 5, 0, Plain(u"Ann"), Plain(u"玫瑰"), 2, false, 3});
       },
       kDiv5 + kTip12 + u" " + black12 + u"恭喜</font>" + kAnnHorn + black12 +
           u"使用</font><font style=\"font-size:12px; color:#000000; "
           u"font-family:宋体;font-weight:bold;\">玫瑰</font>" +
           black12 +
           u"，连中<font style=\"font-size:12px; color:#ff0000; font-family:宋体;font-weight:bold;\">3</font>"
           u"次500倍，共获得奖金<font style=\"font-size:12px; color:#ff0000; "
           u"font-family:宋体;\">3000</font>点！"
           u"</font></div>"},
      {"system horn, sanitised",
       [](Env& e) {
         // Service markup must not break out of the wrapper. The event attribute is dropped, the
         // stray closing font and div are removed so they cannot end the horn's own elements
         // early, and the unclosed i is closed before the wrapper's font ends.
         return e.fmt.FormatSysHornHtml(html::ServiceHtml(u"<b onclick=\"x\">上线</b></font></div><i>了"));
       },
       kDiv5 + kTip14 +
           u"<font style=\"font-size:12px; font-family:宋体; "
           u"color:#ff0000\"><b>上线</b><i>了</i></font></div>"},
      {"game horn",
       [](Env& e) {
         // Cleaning must not remove links the chat itself understands: a paramuser address passes
         // through unchanged inside the horn's font.
         return e.fmt.FormatGameHornHtml(html::ServiceHtml(u"<a href=\"http://paramuser/5\">赢</a>"));
       },
       kDiv5 + kTip6 +
           u"<font style=\"font-size:12px; font-family:宋体; color:#0066CD\"><a "
           u"href=\"http://paramuser/5\">赢</a></font></div>"},
  });
}

TEST(HtmlGoldenGifts, Effects) {
  // Holds an open font that each row closes after the amount. The 2 is the number of fireworks,
  // and the kind that follows, 1 for large or 2 for small, picks the next word.
  const std::u16string firework =
      u"<font style=\"font-size:14px;  color:#000000;font-family:宋体;\">发送了2个";
  RunTable({
      {"large firework",
       [](Env& e) {
         // The amount is the viewer's share and is printed as given, not multiplied by the 2
         // fireworks. It is larger than 32 bits can hold.
         return e.fmt.FormatFireworkMoneyHtml({&kAlice, 1, 5000000000, 2, false});
       },
       kDiv + kTip7 + kAliceLink + firework + u"大烟花，您分到了5000000000点</font></div>"},
      {"small firework, hidden",
       [](Env& e) {
         return e.fmt.FormatFireworkMoneyHtml({&kAlice, 2, 3, 2, true});
       },
       kDiv + kTip7 + kAnon14 + firework + u"小烟花，您分到了3点</font></div>"},
      {"firework, no sender",
       [](Env& e) {
         return e.fmt.FormatFireworkMoneyHtml({nullptr, 1, 3, 2, true});
       },
       u""},
      {"bonus card",
       [](Env& e) {
         // The first three numbers are the wins at 10, 50 and 500 times. They appear in the boxes,
         // in the sentence and again, percent-encoded, in the link that relays the same sentence.
         // The total 1234 is passed in as text and is not worked out from the wins.
         return e.fmt.FormatBounsInfoHtml({1, 2, 3, Plain(u"玫瑰"), Plain(u"1234")});
       },
       u"<div "
       u"style=\"background:url('file:///res/tip/bonus.gif');clear:both;width:500px;height:51px;font-size:"
       u"13px;padding-left:2px; background-repeat: no-repeat;\"><div style=\"float:left; "
       u"height:12px;clear:both;padding-left:60px;margin-top:10px;\"><div style=\"float:left; "
       u"padding-left:25px;\"><font color=#FFFFFF size=3>x1</font></div><div "
       u"style=\"float:left;padding-left:95px;\"><font color=#FFFFFF size=3>x2</font></div><div "
       u"style=\"float:left;padding-left:95px;\"><font color=#FFFFFF size=3>x3</font></div></div><div "
       u"style=\"float:left; clear:both;width:480px;margin-top:2px;\"> <font "
       u"color=#FFFFFF>您使用玫瑰获得10倍奖1次，50倍2次，500倍3次，共1234 点 ！</font><br/><a "
       u"id=1000TranBouns "
       u"href=\"http://param/TranBouns/1000/"
       u"%E6%82%A8%E4%BD%BF%E7%94%A8%E7%8E%AB%E7%91%B0%E8%8E%B7%E5%BE%9710%E5%80%8D%E5%A5%961%E6%AC%A1%EF%BC%"
       u"8C50%"
       u"E5%80%8D2%E6%AC%A1%EF%BC%8C500%E5%80%8D3%E6%AC%A1%EF%BC%8C%E5%85%B11234%20%E7%82%B9%20%EF%BC%81\" "
       u"style=text-decoration:none><font style=\"font-size:14px; color:#ff0000; "
       u"font-family:宋体;\">转播</font></a></div></div>"},
  });
}

html::RunwayArgs Runway(int count, bool hide, bool recv_hide) {
  // Both names hold a character that has to be escaped, < in the sender's and a quote in the
  // receiver's, so the expected text contains entities. The two flags hide sender and receiver
  // independently.
  return {5,
          Plain(u"S<"),
          4,
          6,
          Plain(u"R\""),
          7,
          10,
          Plain(u"玫瑰"),
          Plain(u"朵"),
          count,
          Plain(u"爱你"),
          Plain(u"12:00"),
          Plain(u"房"),
          88,
          hide,
          recv_hide};
}

std::u16string RunwayText(int pictures, const std::u16string& count, const std::u16string& sender,
                          const std::u16string& sender_id, const std::u16string& receiver,
                          const std::u16string& receiver_id) {
  // The number of pictures and the printed count are separate parameters because they differ above
  // the cap. The ids are texts so that a hidden person can be given 0. Both level pictures are
  // fixed parts, so they are expected even when the names are hidden.
  return u"<marquee id=\"tc\" onmouseover=\"this.stop()\" onmouseout=\"this.start()\" "
         u"scrollamount=\"6\"><div "
         u"align= \"center\">" +
         Repeat(u"<img src=\"file:///res/gift/10.gif\" align=\"absmiddle\"/>&nbsp", pictures) +
         u"  <img src=\"file:///res/level/u_4.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><font "
         u"color=#D90070 face=\"黑体\" size = 6>" +
         sender + u"</font><font color=#7B3011 face=\"黑体\" size = 6>(" + sender_id +
         u")</font><font size = 6 face=\"黑体\" color=#7B3011>&nbsp;赠送给&nbsp;</font><img "
         u"src=\"file:///res/level/u_7.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><font "
         u"color=#D90070 "
         u"face=\"黑体\" size = 6>" +
         receiver + u"</font><font color=#7B3011 face=\"黑体\" size = 6>(" + receiver_id +
         u")</font><font face=\"黑体\" color=#7B3011  size = 6>" + count +
         u"朵</font><font color=#f80008 face=\"黑体\" size = 6>玫瑰 </font><font size = 5 face=\"黑体\" "
         u"color=#7B3011>爱你房(88)</font><font size = "
         u"3>[12:00]</font>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
         u"</div></marquee>";
}

TEST(HtmlGoldenGifts, RunwayPicturesAreCappedAndTheCountIsNot) {
  struct CapRow {
    int count;
    int pictures;
    std::u16string printed;
  };
  // Up to 99 the two numbers agree; from 100 on the pictures stop at 99 while the text keeps the
  // true count. A negative count draws no picture but is still printed, as -5.
  const std::vector<CapRow> rows{
      {3, 3, u"3"}, {99, 99, u"99"}, {100, 99, u"100"}, {100000, 99, u"100000"}, {-5, 0, u"-5"}};
  for (const CapRow& row : rows) {
    SCOPED_TRACE(row.count);
    Env env;
    const std::u16string out = env.fmt.FormatRunwayHtml(Runway(row.count, false, false)).str();
    EXPECT_EQ(platform::to_utf8(out),
              platform::to_utf8(RunwayText(row.pictures, row.printed, u"S&lt;", u"5", u"R&quot;", u"6")));
    // One picture with its spacer takes 59 bytes, so 99 of them take 5841 and the fragment stays
    // under 16 KiB. Without the cap, the row with 100000 would need almost 6 MB.
    EXPECT_LT(platform::to_utf8(out).size(), 16u * 1024u);
  }
  Env env;
  EXPECT_EQ(platform::to_utf8(env.fmt.FormatRunwayHtml(Runway(1, true, true)).str()),
            platform::to_utf8(RunwayText(1, u"1", u"神秘人", u"0", u"神秘人", u"0")));
}

// One step of a gift roll: loop is the number of lines wanted, show the gifts in each line, all
// the count reached at the end of the step, and last marks the closing step. The pictures value
// applies to each line separately.
struct RollRow {
  const char* name;
  std::int64_t loop;
  std::int64_t show;
  std::int64_t all;
  bool last;
  std::vector<std::int64_t> totals;  // the received totals, oldest first
  int pictures;
};

TEST(HtmlGoldenGifts, RollStepLineEndsAtTheCountShownSoFar) {
  // The final line shows all, and each line before it shows one portion less: with loop 3, show 10
  // and all 50 the totals are 50 − 20, 50 − 10 and 50. A loop count of 9 is cut to 5, so 100
  // starts at 60. The closing step gives one line with the full total whatever the loop count,
  // with pictures still following show, capped at 99.
  const std::vector<RollRow> rows{
      {"three lines up to 50", 3, 10, 50, false, {30, 40, 50}, 10},
      {"step of 35 gifts at 10: lines for 10, 20, 30", 3, 10, 30, false, {10, 20, 30}, 10},
      {"last of 35 gifts: one line of 35", 1, 5, 35, true, {35}, 5},
      {"one line", 1, 10, 10, false, {10}, 10},
      {"loop count above 5 counts as 5", 9, 10, 100, false, {60, 70, 80, 90, 100}, 10},
      {"last ignores the loop count", 4, 10, 77, true, {77}, 10},
      {"pictures capped at 99", 2, 150, 300, false, {150, 300}, 99},
      {"totals are 64-bit", 2, 1000000000, 5000000000, false, {4000000000, 5000000000}, 99},
      {"no lines for a loop count of 0", 0, 10, 10, false, {}, 0},
  };
  for (const RollRow& row : rows) {
    SCOPED_TRACE(row.name);
    Env env;
    // The names are handed over as finished markup, so [S] and [R] must appear untouched. The
    // fixed 7 is the gift count in the text; it has no tip and does not affect the pictures or
    // totals.
    const auto out = env.fmt.FormatGiveHtml(
        html::GiveRollArgs{SafeHtml::FromEscaped(u"[S]"), SafeHtml::FromEscaped(u"[R]"), 10, 7, row.show,
                           Plain(u"玫瑰"), Plain(u"朵"), row.all, false, false, row.last, row.loop});
    // The lines follow one another in a single fragment without separators. With no totals this
    // stays empty, which is what a loop count of 0 must produce.
    std::u16string expected;
    for (std::int64_t total : row.totals) {
      const std::string t = std::to_string(total);
      // Copying the digits one by one into UTF-16 units is enough here, since decimal text is
      // plain ASCII.
      expected += GiftLine(u"[S]", u"[R]", u"7", u"", Repeat(kRose, row.pictures),
                           std::u16string(t.begin(), t.end()));
    }
    EXPECT_EQ(platform::to_utf8(out.str()), platform::to_utf8(expected));
  }
}

TEST(HtmlGoldenGifts, AcclaimLines) {
  const std::u16string font = u"<font color=\"#ff0000\">好!</font>";
  // A missing person means the viewer here: without a sender or a receiver the line says kYou in
  // that place, whereas the gift lines come out empty. The third argument is the kind and the
  // fourth the index of the entry.
  RunTable({
      {"kind 1",
       [](Env& e) {
         return e.fmt.FormatAccliamHtml({&kAlice, &kBob, 1, 0});
       },
       kDiv + kAliceLink + kTo + kBobLink + kSay + font + u"</div>"},
      {"kind 2, acclaim-folder picture",
       [](Env& e) {
         // The picture from the acclaim folder is expected without the align attribute that the
         // gift and tip pictures have.
         return e.fmt.FormatAccliamHtml({nullptr, &kBob, 2, 1});
       },
       kDiv + kYou + kTo + kBobLink + kSay + u"<img src=\"file:///res/acclaim/clap.gif\"/>掌声</div>"},
      {"kind 3, cleaned",
       [](Env& e) {
         return e.fmt.FormatAccliamHtml({&kAlice, nullptr, 3, 2});
       },
       kDiv + kAliceLink + kTo + kYou + kSay + u"<b>棒</b></div>"},
      {"index 101",
       [](Env& e) {
         // An index of 101 selects no entry, and the result is an empty fragment instead of a line
         // with nothing after the names.
         return e.fmt.FormatAccliamHtml({&kAlice, &kBob, 1, 101});
       },
       u""},
      {"kind 4",
       [](Env& e) {
         return e.fmt.FormatAccliamHtml({&kAlice, &kBob, 4, 0});
       },
       u""},
      {"no list",
       [](Env& e) {
         // The list is taken away on the same Env just before the call, with arguments that give a
         // full line in the first row, so the empty result can only come from the missing list.
         e.fmt.SetAccalimManager(nullptr);
         return e.fmt.FormatAccliamHtml({&kAlice, &kBob, 1, 0});
       },
       u""},
  });
}

}  // namespace
}  // namespace html_test
