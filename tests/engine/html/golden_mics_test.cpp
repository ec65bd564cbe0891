// Mic, administration, red-envelope and room-app fragments for given inputs,
// written by hand from the templates.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/html/Golden.h"

namespace html_test {
namespace {

// Checks the fragments for mic requests, the mic queue, room administration, red envelopes and
// room apps against complete expected strings. Rows pair a formatter call with its text and go to
// RunTable as one table per test, while the constants and helpers assemble the parts that several
// rows share. Where a needed user is missing or a kind is unhandled, the expected text is empty,
// not a partial line. The whole fragment is spelled out, so a space inside a style attribute
// counts, and font tags that look alike can't be swapped for one another.
const std::u16string kTip11 = u"<img src=\"file:///res/tip/gonggao.png\" align=\"absmiddle\"/>";
const std::u16string kTip16 = u"<img src=\"file:///res/tip/AppTip.png\" align=\"absmiddle\"/>";
const std::u16string kDaveLink =
    u"[<img src=\"file:///res/level/u_3.gif\" align=\"absmiddle\" style=\"margin-right:4px\"/><a "
    u"href=\"http://paramuser/2003\" ><font style=\"font-size:14px; color:#0066cc; "
    u"font-family:宋体;\">Dave</font></a>]";
// Takes the place of both nick and id when the user is hidden. Dave in the queue broadcast and
// Alice with the hide flag set give this same text with id 0, so neither the real nick nor the
// real id may appear in those rows.
const std::u16string kAnon =
    u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">神秘人(0)</font>";
// Left open so that a row can run its last words straight on and close the font together with the
// div. Grey closes it for a word in mid-line.
const std::u16string kGreyOpen = u"<font style=\"font-size:14px; color:#333333; font-family:宋体;\">";

// The word goes in as it is, without escaping, so pass text already in its output form. Adjacent
// calls give separate font elements: 把 and 用户 in the mic rows are two elements, not one.
std::u16string Grey(const std::u16string& word) {
  return kGreyOpen + word + u"</font>";
}

// Accept and refuse links use a pair of ids: accepting takes 1000 with answer 1, refusing takes
// 999, one less, with answer 0. The last number in the href is the asking user's id, 2000 for
// Alice and 2001 for Bob. Row after row expects 1000 again, so a row must not inherit ids used up
// by an earlier one.
TEST(HtmlGoldenMics, RequestsAndAnswers) {
  // For public mic type 1 both font elements stay in the line with nothing inside them. Types 3
  // and 4 fill the first with the state and the second with the link that opens the mic.
  const std::u16string empty_state =
      kGreyOpen + u"</font><font style=\"font-size:14px;font-family:宋体;\"></font>";
  // An error code outranks the answer: accepted true with error 3 still reads as a failed talk.
  // With error 0 the flag chooses between the accepted and refused wording.
  RunTable({
      {"ask mic: accept T, deny T-1", [](Env& e) { return e.fmt.FormatAskAcceptMicHtml(&kAlice); },
       kDiv + kTip7 + kAliceLink +
           u"请求接收您的私麦：<a id=1000AskMic href=\"http://param/AskMic/1000/1/2000\">允许</a> <a "
           u"id=999AskMic href=\"http://param/AskMic/999/0/2000\">拒绝</a></div>"},
      {"ask p2p", [](Env& e) { return e.fmt.FormatAskP2PMicHtml(&kBob); },
       kDiv + kTip7 + kBobLink +
           u"邀请您对聊：<a id=1000AskP2P href=\"http://param/AskP2P/1000/1/2001\">允许</a> <a id=999AskP2P "
           u"href=\"http://param/AskP2P/999/0/2001\">拒绝</a></div>"},
      {"ask mic, no sender", [](Env& e) { return e.fmt.FormatAskAcceptMicHtml(nullptr); }, u""},
      {"wait p2p", [](Env& e) { return e.fmt.FormatWaitP2PMicHtml(&kBob); },
       kDiv + kTip7 + u"您邀请" + kBobLink + u"对聊，等待对方接受</div>"},
      {"p2p error", [](Env& e) { return e.fmt.FormatP2PMicReqAnsHtml(&kBob, true, 3); },
       kDiv + kTip7 + u"您邀请" + kBobLink + u"对聊失败</div>"},
      {"p2p accepted", [](Env& e) { return e.fmt.FormatP2PMicReqAnsHtml(&kBob, true, 0); },
       kDiv + kTip7 + kBobLink + u"接受了您的对聊请求</div>"},
      {"p2p denied", [](Env& e) { return e.fmt.FormatP2PMicReqAnsHtml(&kBob, false, 0); },
       kDiv + kTip7 + kBobLink + u"拒绝了您的对聊请求</div>"},
      {"private mic, public mic type 1: no state, no link",
       [](Env& e) { return e.fmt.FormatPrivateMicHtml(&kAlice, 1); },
       kDiv + kTip7 + kAliceLink + empty_state + u"</div>"},
      {"private mic, VIP", [](Env& e) { return e.fmt.FormatPrivateMicHtml(&kAlice, 3); },
       kDiv + kTip7 + kAliceLink + kGreyOpen +
           u"正在VIP麦上,</font><font style=\"font-size:14px;font-family:宋体;\"><a id=1000PrivatekMic "
           u"href=\"http://param/PrivatekMic/1000/2000\">点击打开VIP麦</a></font></div>"},
      {"private mic, private", [](Env& e) { return e.fmt.FormatPrivateMicHtml(&kAlice, 4); },
       kDiv + kTip7 + kAliceLink + kGreyOpen +
           u"正在私麦上,</font><font style=\"font-size:14px;font-family:宋体;\"><a id=1000PrivatekMic "
           u"href=\"http://param/PrivatekMic/1000/2000\">点击打开私麦</a></font></div>"},
      {"private mic, no sender", [](Env& e) { return e.fmt.FormatPrivateMicHtml(nullptr, 3); }, u""},
  });
}

// The queue broadcast takes text that is already markup: the entity in its message comes out
// unchanged, where escaping it again would double the ampersand. Mic 0 has no wording in the
// up-mic tip, so that row expects nothing.
TEST(HtmlGoldenMics, QueueAndPublicMics) {
  const std::u16string manager = Grey(u"管理员");
  RunTable({
      {"on the mic", [](Env& e) { return e.fmt.FormatPublicMicTip(&kAlice); },
       kDiv + kTip7 + kAliceLink + kGreyOpen + u"正在麦上happy！</font></div>"},
      {"up mic 2", [](Env& e) { return e.fmt.FormatUserUpPublicMicTip(&kAlice, 2); },
       kDiv + kTip7 + kAliceLink + kGreyOpen + u"上2麦</font></div>"},
      {"up mic 0", [](Env& e) { return e.fmt.FormatUserUpPublicMicTip(&kAlice, 0); }, u""},
      {"take back",
       [](Env& e) {
         // Kind 0 takes the mic back from the receiver. Both flags are off and the mic number 1
         // doesn't show up in the text.
         return e.fmt.FormatPublicMicSetTip({&kCarol, &kBob, 0, false, false, 1});
       },
       kDiv + kTip11 + manager + kCarolLink + Grey(u"收回了") + kBobLink + kGreyOpen +
           u"的麦！</font></div>"},
      {"open mic 3",
       [](Env& e) {
         // Kind 2 works without a receiver. The first flag selects opening, and the last value is
         // printed as a digit, here 3麦.
         return e.fmt.FormatPublicMicSetTip({&kCarol, nullptr, 2, true, false, 3});
       },
       kDiv + kTip11 + manager + kCarolLink + kGreyOpen + u"打开了3麦</font></div>"},
      {"close mic 1",
       [](Env& e) {
         // Same kind with the flags swapped: the second one selects closing, and the number
         // becomes 1麦.
         return e.fmt.FormatPublicMicSetTip({&kCarol, nullptr, 2, false, true, 1});
       },
       kDiv + kTip11 + manager + kCarolLink + kGreyOpen + u"关闭了1麦</font></div>"},
      {"take back, no receiver",
       [](Env& e) {
         // Kind 0 names the receiver in mid-sentence, so a null one empties the whole line, unlike
         // kind 2 above.
         return e.fmt.FormatPublicMicSetTip({&kCarol, nullptr, 0, false, false, 1});
       },
       u""},
      {"kind 1",
       [](Env& e) {
         // Both users are present here, so the empty result comes from the kind alone.
         return e.fmt.FormatPublicMicSetTip({&kCarol, &kBob, 1, false, false, 1});
       },
       u""},
      {"set to mic 2",
       [](Env& e) {
         // Kind 0 hands the user a mic, and the last value picks a word, not a digit: 2 becomes
         // 二麦.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 0, 2});
       },
       kDiv + kTip7 + manager + kCarolLink + Grey(u"把") + Grey(u"用户") + kBobLink + kGreyOpen +
           u"递上二麦</font></div>"},
      {"set to mic 7",
       [](Env& e) {
         // A mic number without a word of its own falls back to 空麦 and still gives a full line.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 0, 7});
       },
       kDiv + kTip7 + manager + kCarolLink + Grey(u"把") + Grey(u"用户") + kBobLink + kGreyOpen +
           u"递上空麦</font></div>"},
      {"insert",
       [](Env& e) {
         // From kind 1 on to kind 3 the sentence turns round: the receiver comes first and the
         // manager follows 被. The last value is now a queue position, so 4 gives 第4位.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 1, 4});
       },
       kDiv + kTip7 + Grey(u"用户") + kBobLink + Grey(u"被") + manager + kCarolLink + kGreyOpen +
           u"插麦到麦序第4位</font></div>"},
      {"move",
       [](Env& e) {
         // Kind 2 shares the wording of kind 1; just the position differs, here 1.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 2, 1});
       },
       kDiv + kTip7 + Grey(u"用户") + kBobLink + Grey(u"被") + manager + kCarolLink + kGreyOpen +
           u"插麦到麦序第1位</font></div>"},
      {"prepare",
       [](Env& e) {
         // Kind 3 has a fixed ending, so the position 1 passed in leaves no trace in the text.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 3, 1});
       },
       kDiv + kTip7 + Grey(u"用户") + kBobLink + Grey(u"被") + manager + kCarolLink + kGreyOpen +
           u"插麦到顶麦</font></div>"},
      {"down",
       [](Env& e) {
         // Kind 4 goes back to the manager-first order and also ignores the last value.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 4, 1});
       },
       kDiv + kTip7 + manager + kCarolLink + Grey(u"取消了") + kBobLink + kGreyOpen + u"的麦</font></div>"},
      {"set kind 5",
       [](Env& e) {
         // One past the last handled kind, with both users valid, to pin the upper end of the
         // range.
         return e.fmt.FormatMicSetHtml({&kCarol, &kBob, 5, 1});
       },
       u""},
      {"set, no sender",
       [](Env& e) {
         // The receiver and kind would be enough for a mic line, but without the sender there is
         // nobody to name as manager, so nothing is produced.
         return e.fmt.FormatMicSetHtml({nullptr, &kBob, 0, 1});
       },
       u""},
      {"queue broadcast", [](Env& e) { return e.fmt.FormatMicOrderBroadHtml(Msg(u"1.A&amp;B "), &kAlice); },
       kDiv + u"<font style=\"font-size:14px; font-family:宋体;\">1.A&amp;B " + kAliceLink +
           u"<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">[发布]</font></font></div>"},
      {"queue broadcast, hidden sender",
       [](Env& e) { return e.fmt.FormatMicOrderBroadHtml(Msg(u"q"), &kDave); },
       kDiv + u"<font style=\"font-size:14px; font-family:宋体;\">q" + kAnon +
           u"<font style=\"font-size:14px; color:#296dcc; font-family:宋体;\">[发布]</font></font></div>"},
  });
}

TEST(HtmlGoldenMics, Administration) {
  const std::u16string manager = Grey(u"管理员");
  // Stops before the receiver, so a row can add either Bob's link or the own-user text and then
  // its closing words. Kinds 0 and 2 build on this prefix, kinds 1 and 3 on the withdrawing one.
  const std::u16string appoint = kDiv + kTip7 + manager + kCarolLink + Grey(u"任命");
  const std::u16string withdraw = kDiv + kTip7 + manager + kCarolLink + Grey(u"收回了");
  // Kick reason 10 leaves the sender out although Carol is passed, and changes the verb to 挤出了.
  // The room settings line spells out its font because it is 12px, which Grey can't give.
  RunTable({
      {"temp manager",
       [](Env& e) {
         return e.fmt.FormatManageUserHtml({&kCarol, &kBob, 0, false});
       },
       appoint + kBobLink + kGreyOpen + u"为临时管理员！</font></div>"},
      {"temp manager withdrawn",
       [](Env& e) {
         return e.fmt.FormatManageUserHtml({&kCarol, &kBob, 1, false});
       },
       withdraw + kBobLink + kGreyOpen + u"的临时管理员！</font></div>"},
      {"room manager, me",
       [](Env& e) {
         // The last flag marks the receiver as the own user, so Bob's link gives way to the
         // own-user text while the rest of the line stays the same.
         return e.fmt.FormatManageUserHtml({&kCarol, &kBob, 2, true});
       },
       appoint + kYou + kGreyOpen + u"为房间管理员！</font></div>"},
      {"room manager withdrawn",
       [](Env& e) {
         return e.fmt.FormatManageUserHtml({&kCarol, &kBob, 3, false});
       },
       withdraw + kBobLink + kGreyOpen + u"的房间管理员！</font></div>"},
      {"manage kind 4",
       [](Env& e) {
         // Kinds run from 0 to 3; 4 gives nothing even with both users set.
         return e.fmt.FormatManageUserHtml({&kCarol, &kBob, 4, false});
       },
       u""},
      {"manage, no receiver",
       [](Env& e) {
         return e.fmt.FormatManageUserHtml({&kCarol, nullptr, 0, false});
       },
       u""},
      {"kick", [](Env& e) { return e.fmt.FormatKickUserHtml(&kCarol, &kBob, 0); },
       kDiv + kTip7 + kBobLink + Grey(u"被") + kCarolLink + kGreyOpen + u"请出了房间！</font></div>"},
      {"kick, room full (ktUserMax) names no sender",
       [](Env& e) { return e.fmt.FormatKickUserHtml(&kCarol, &kBob, 10); },
       kDiv + kTip7 + kBobLink + Grey(u"被") + kGreyOpen + u"挤出了房间！</font></div>"},
      {"speak allowed",
       [](Env& e) {
         // The first flag is the permission and the second marks the receiver as the own user. The
         // closing words stand bare, without a font element.
         return e.fmt.FormatSetUserSpeakHtml({&kCarol, &kBob, true, false});
       },
       kDiv + kTip7 + kBobLink + Grey(u"被") + kCarolLink + u"允许发言</div>"},
      {"own user muted",
       [](Env& e) {
         return e.fmt.FormatSetUserSpeakHtml({&kCarol, &kBob, false, true});
       },
       kDiv + kTip7 + kYou + Grey(u"被") + kCarolLink + u"禁止发言</div>"},
      {"room settings", [](Env& e) { return e.fmt.FormatChangeRoomStateHtml(&kCarol); },
       kDiv + kTip7 + manager + kCarolLink +
           u"<font style=\"font-size:12px; color:#333333; font-family:宋体;\">修改了房间属性!</font></div>"},
      {"room settings, no sender", [](Env& e) { return e.fmt.FormatChangeRoomStateHtml(nullptr); }, u""},
  });
}

// Fixed values that EnvelopeLine repeats in its text, so change both together: 1000 is the total,
// 321 the number in the link and 5 the count of envelopes. Sender id 77 shows only when user is
// null, as 用户[77]. The wish holds angle brackets to prove that plain text is escaped on output.
html::HongBaoHintArgs Envelope(const TUserInRoomInfo* user, bool hide, bool me, int type) {
  return {77, user, 1000, 321, type, 5, hide, Plain(u"恭喜<发财>"), me};
}

// Text goes in unescaped and may hold further font elements; the helper closes its own font and
// the div.
std::u16string Tip(const std::u16string& text) {
  return kDiv + kTip7 +
         u"<font style=\"font-size:14px; font-family:宋体; line-height:25pt; color:#ff0000\">" + text +
         u"</font></div>";
}

// The link carries 321 from the arguments, not an id that starts at 1000 as in the mic rows. Who
// must be complete markup for the sender, and kind is the bare name of the envelope type.
std::u16string EnvelopeLine(const std::u16string& who, const std::u16string& kind) {
  return u" " + who + u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"> 向大家派送了5个" +
         kind +
         u"</font><a id=321AskHongBao href=\"http://param/VTHONGBAO/321/0/\" ><img "
         u"src=\"file:///res/tip/redpacket.gif\" align=\"absmiddle\" border=\"0\"/></a> 总价值1000点。 "
         u"恭喜&lt;发财&gt;  12:34:56";
}

TEST(HtmlGoldenMics, RedEnvelopes) {
  // Tail of the two lines about someone else's catch. It closes a font and a div that the rows
  // open themselves, so it is balanced only when joined to them.
  const std::u16string got =
      u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\">88</font>点 的普通红包。<img "
      u"src=\"file:///res/tip/redpacket.gif\" align=\"absmiddle\" border=\"0\"/>12:34:56</font></div>";
  // The own-user flag wins over hiding: the first row sets both and expects 您, not the anonymous
  // name. Type 1 is worded 手气红包, while 2 in the hint and 0 in the grabbed lines give 普通红包.
  RunTable({
      {"hint, me", [](Env& e) { return e.fmt.FormatHongBaoHintHtml(Envelope(&kAlice, true, true, 1)); },
       Tip(EnvelopeLine(u"<font style=\"font-size:14px; color:#0066cc; font-family:宋体;\"> 您 </font>",
                        u"手气红包"))},
      {"hint, hidden", [](Env& e) { return e.fmt.FormatHongBaoHintHtml(Envelope(&kAlice, true, false, 2)); },
       Tip(EnvelopeLine(kAnon, u"普通红包"))},
      {"hint, record", [](Env& e) { return e.fmt.FormatHongBaoHintHtml(Envelope(&kAlice, false, false, 1)); },
       Tip(EnvelopeLine(kAliceId, u"手气红包"))},
      {"hint, sender without a record",
       [](Env& e) { return e.fmt.FormatHongBaoHintHtml(Envelope(nullptr, false, false, 1)); },
       Tip(EnvelopeLine(u"<font style=\"font-size:14px; color:#0066cc; font-family:宋体;\">用户[77]</font>",
                        u"手气红包"))},
      {"grabbed, me",
       [](Env& e) {
         // The own catch is framed by Tip, with its icon and red text. Lines about others have
         // neither, and their spacing around the amount differs too, so this text can't share the
         // common tail.
         return e.fmt.FormatHongBaoRecvierHintHtml({&kAlice, 88, 1, false, true});
       },
       Tip(u"<font style=\"font-size:14px; color:#ff0000; font-family:宋体;\"> 恭喜 </font><font "
           u"style=\"font-size:14px; color:#0066cc; font-family:宋体;\"> 您 </font><font "
           u"style=\"font-size:14px; "
           u"color:#000000; font-family:宋体;\">抢到了一个价值<font style=\"font-size:14px; color:#ff0000; "
           u"font-family:宋体;\">88</font>点的手气红包。<img src=\"file:///res/tip/redpacket.gif\" "
           u"align=\"absmiddle\" border=\"0\"/>12:34:56</font>")},
      {"grabbed, other",
       [](Env& e) {
         return e.fmt.FormatHongBaoRecvierHintHtml({&kAlice, 88, 0, false, false});
       },
       kDiv + u" " + kAliceId +
           u" <font style=\"font-size:14px; color:#000000; font-family:宋体;\">抢到了一个价值 " + got},
      {"grabbed, hidden",
       [](Env& e) {
         return e.fmt.FormatHongBaoRecvierHintHtml({&kAlice, 88, 0, true, false});
       },
       kDiv + u" " + kAnon +
           u" <font style=\"font-size:14px; color:#000000; font-family:宋体;\">抢到了一个价值 " + got},
  });
}

// Frame common to the app kinds; what varies is the user, two pieces of wording and the action
// word. The numbers 6 and 9 come from the arguments of the rows, while 1000 is the link id.
std::u16string AppLine(const std::u16string& who, const std::u16string& first, const std::u16string& second,
                       const std::u16string& action) {
  return kDiv + kTip16 + u" " + who + u"<font style=\"font-size:14px; color:#333333;font-family:宋体;\">" +
         first + u"</font><font style=\"font-size:14px; color:#ff0000;font-family:宋体;\">" + second +
         u"</font><a id=1000OpenApp href=\"http://param/OpenApp/1000/6/9\" style=text-decoration:none><font "
         u"style=\"font-size:14px; color:#333333;font-family:宋体;\"> 可点击</font><font "
         u"style=\"font-size:14px; "
         u"color:#ff0000; font-family:宋体;\">" +
         action + u"</font></a></div>";
}

TEST(HtmlGoldenMics, RoomApps) {
  // Follows the user's name when the last argument is false; rows that pass true have no such
  // label.
  const std::u16string remote =
      u"<font style=\"font-size:14px;font-weight:bold;color:#ff0000;font-family:宋体;\">[来自直播间]</font>";
  RunTable({
      {"alert",
       [](Env& e) {
         // Kinds 200 and 201 use fixed wording, so the title passed here doesn't appear in the
         // line.
         return e.fmt.FormatRooAppNotifyHtml({&kAlice, 200, Plain(u"t"), 6, 9, false, true});
       },
       AppLine(kAliceLink, u"在本房间发布了新的", u"交易提醒", u"查看")},
      {"strategy, self, from the studio",
       [](Env& e) {
         return e.fmt.FormatRooAppNotifyHtml({&kAlice, 201, Plain(u"t"), 6, 9, true, false});
       },
       AppLine(u"<font style=\"font-size:14px; color:#296dcc;font-family:宋体;\">您</font>" + remote,
               u"在本房间发布了新的", u"交易策略", u"查看")},
      {"vote, hidden user",
       [](Env& e) {
         // A hidden user is a bare word here, without the red font and the id 0 of the other
         // anonymous text. The title is shown for this kind and must come out escaped.
         return e.fmt.FormatRooAppNotifyHtml({&kDave, 202, Plain(u"<x>"), 6, 9, false, true});
       },
       AppLine(u"神秘人", u"在本房间发起了新的实时投票", u"[投票主题：&lt;x&gt;]", u"参与投票")},
      {"file, no user",
       [](Env& e) {
         // A missing user doesn't empty this line: the name is left out and the blank after the
         // icon stays.
         return e.fmt.FormatRooAppNotifyHtml({nullptr, 203, Plain(u"a&b"), 6, 9, false, true});
       },
       AppLine(u"", u"本房间上传了新的资料", u" [a&amp;b]", u"下载")},
      {"kind 204",
       [](Env& e) {
         return e.fmt.FormatRooAppNotifyHtml({&kAlice, 204, Plain(u"t"), 6, 9, false, true});
       },
       u""},
  });
}

}  // namespace
}  // namespace html_test
