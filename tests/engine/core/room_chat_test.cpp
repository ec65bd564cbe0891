// The room's text traffic: received chat, welcome, relayed, notice, horn and
// room-text bodies; the senders' throttle and limits; the local echo; the
// emoticon scanner.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/RoomChat.h"
#include "engine/wire/Commands.h"
#include "platform/Text.h"
#include "tests/engine/core/RoomFixture.h"

namespace engine::testing {
namespace {

using common::TRoomStateType;
using common::TUserStateType;

constexpr uint32_t kOther = 40;    // a listed user
constexpr uint32_t kThird = 41;    // another listed user
// A welcome line from this id is held until a user list names it, which the welcome tests below
// rely on.
constexpr uint32_t kStranger = 50;  // not listed

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lists two users before a test starts, so their lines can be shown at once. The helpers change
// one user's state or read what the room sink recorded since its last clear.
class RoomChatTest : public RoomTest {
 protected:
  RoomChatTest() {
    list(user(kOther, u"甲"));
    list(user(kThird, u"乙"));
  }
  // Sets the sender's own record, not a setting of the receiver. With false, a chat from that user
  // to me gives no line, no auto reply and no flash.
  void accept_from(uint32_t id, bool value = true) {
    context().records.write(
        [&](EngineRecords& r) { r.users.SetUserState(id, TUserStateType::usRecvChatMsg, value); });
  }
  size_t count(const char* name) { return room_sink->record.named(name).size(); }
  // The text of the newest line. With no line it is empty, so a missing tip fails the comparison
  // instead of reading the back of an empty list.
  std::string tip_text() { return lines().empty() ? "" : lines().back().first; }
};

// ---------------------------------------------------------------- received chat

struct ReceiveCase {
  // Becomes part of the test's name with other characters turned into underscores, so two rows
  // must still differ after that: "public to me, away" is run as public_to_me__away.
  const char* name;
  // Goes into the body as the chat type; 24 also changes the command to the welcome one.
  uint8_t type;
  uint32_t sender;
  uint32_t receiver;
  bool hide_public = false;
  bool hide_private = false;
  bool accepted = true;  // the sender's usRecvChatMsg
  bool away = false;     // own osLeave
  bool senior = false;   // own MngLevel >= mlGaoGuan
  int kind = -1;         // the line's kind; -1: no line
  // Expects one CheckAutoReply call carrying the sender's id; false expects none.
  bool auto_reply = false;
  bool flash = false;
};

// Runs one received body per row against the receiver's settings and both users' states, and
// checks the line, the auto reply and the flash independently, since a hidden line may still cause
// the other two.
class ReceiveMatrix : public RoomChatTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveMatrix, KindAutoReplyAndFlash) {
  const ReceiveCase& c = GetParam();
  accept_from(kOther, c.accepted);
  // The config, the sender's state and the own state are all in place before the body is fed,
  // because they decide what the body does on arrival.
  config->SetRoomConfig([&] {
    common::TRoomConfig r;
    r.HidePublicChat = c.hide_public;
    r.HidePrivateChat = c.hide_private;
    return r;
  }());
  // Writes just the states a row asks for; otherwise the fixture's own state stands.
  context().records.write([&](EngineRecords& r) {
    if (c.away) r.my_room.State.OnLineState = common::TOnlineState::osLeave;
    if (c.senior) r.my_room.State.MngLevel = common::TMngLevel::mlGaoGuan;
  });
  feed(fakepeer::chat_line({.command = c.type == 24 ? fakepeer::cmd::kWelcomeMessage : fakepeer::cmd::kChatMessage,
                            .chat_type = c.type,
                            .sender = c.sender,
                            .receiver = c.receiver,
                            .text = u"你好"}));
  // Compares the whole list of kinds, so a second line fails as surely as a missing one, and -1
  // demands an empty list.
  EXPECT_EQ(line_kinds(), c.kind < 0 ? std::vector<int>{} : std::vector<int>{c.kind});
  if (c.kind >= 0) {
    EXPECT_TRUE(has(lines()[0].first, "你好"));
  }
  EXPECT_EQ(count("CheckAutoReply"), c.auto_reply ? 1u : 0u);
  if (c.auto_reply) {
    // The argument names the user to be answered, which is the sender and not the receiver.
    EXPECT_EQ(room_sink->record.named("CheckAutoReply")[0].args, std::to_string(c.sender));
  }
  EXPECT_EQ(count("FlashMyWindow"), c.flash ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chat, ReceiveMatrix,
    ::testing::Values(
        ReceiveCase{.name = "public to me", .type = 1, .sender = kOther, .receiver = kOwnId, .kind = 26, .flash = true},
        ReceiveCase{.name = "public to me, away", .type = 1, .sender = kOther, .receiver = kOwnId, .away = true, .kind = 26, .auto_reply = true,
                    .flash = true},
        ReceiveCase{.name = "public to me, not accepted", .type = 1, .sender = kOther, .receiver = kOwnId, .accepted = false, .away = true},
        ReceiveCase{.name = "public to me, hidden, away", .type = 1, .sender = kOther, .receiver = kOwnId, .hide_public = true, .away = true},
        ReceiveCase{.name = "public from a stranger to me", .type = 1, .sender = kStranger, .receiver = kOwnId},
        ReceiveCase{.name = "public between others, hidden", .type = 1, .sender = kOther, .receiver = kThird, .hide_public = true, .kind = 15},
        ReceiveCase{.name = "public from me", .type = 1, .sender = kOwnId, .receiver = kOther},
        ReceiveCase{.name = "to all", .type = 2, .sender = kOther, .receiver = 0, .kind = 2},
        ReceiveCase{.name = "to all, hidden", .type = 2, .sender = kOther, .receiver = 0, .hide_public = true},
        ReceiveCase{.name = "to all from me", .type = 2, .sender = kOwnId, .receiver = 0},
        ReceiveCase{.name = "private to me", .type = 3, .sender = kOther, .receiver = kOwnId, .kind = 26, .flash = true},
        ReceiveCase{.name = "private to me, hidden, away", .type = 3, .sender = kOther, .receiver = kOwnId, .hide_private = true, .away = true,
                    .auto_reply = true, .flash = true},
        ReceiveCase{.name = "private to me, not accepted", .type = 3, .sender = kOther, .receiver = kOwnId, .accepted = false},
        ReceiveCase{.name = "private between others", .type = 3, .sender = kOther, .receiver = kThird},
        ReceiveCase{.name = "private between others, senior", .type = 3, .sender = kOther, .receiver = kThird, .senior = true, .kind = 26},
        ReceiveCase{.name = "private from me, senior", .type = 3, .sender = kOwnId, .receiver = kThird, .senior = true},
        ReceiveCase{.name = "auto reply to me, away", .type = 6, .sender = kOther, .receiver = kOwnId, .away = true, .kind = 26, .flash = true},
        ReceiveCase{.name = "auto reply between others", .type = 6, .sender = kOther, .receiver = kThird},
        ReceiveCase{.name = "welcome without a name", .type = 24, .sender = 0, .receiver = kOwnId, .kind = 24},
        ReceiveCase{.name = "welcome from a listed user", .type = 24, .sender = kOther, .receiver = kOwnId, .kind = 26},
        ReceiveCase{.name = "welcome, private hidden", .type = 24, .sender = kOther, .receiver = kOwnId, .hide_private = true},
        ReceiveCase{.name = "unknown type", .type = 5, .sender = kOther, .receiver = kOwnId}),
    [](const ::testing::TestParamInfo<ReceiveCase>& i) {
      std::string n = i.param.name;
      // Test names may hold letters, digits and underscores. The cast is needed because isalnum is
      // undefined for a negative char.
      std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

TEST_F(RoomChatTest, ReceivedTextsAreEscapedWithTheirEmoticons) {
  // The fifth path is the emoticon folder; it turns up in the picture's address below.
  engine->SetImgPath(u"", u"", u"", u"", u"/pics/emo");
  feed(fakepeer::chat_line({.chat_type = 1, .sender = kOther, .receiver = kThird,
                            .text = u"  <b>\"x\"&'y'</b> [12.gif]  "}));
  ASSERT_EQ(lines().size(), 1u);
  const std::string line = lines()[0].first;
  // The user's own tags become text while the emoticon's tag stays markup. Escaping the finished
  // line instead would turn the picture into visible text too.
  EXPECT_TRUE(has(line, "&lt;b&gt;&quot;x&quot;&amp;&#39;y&#39;&lt;/b&gt; "
                        "<IMG src=\"file:///pics/emo/12.gif\" align=\"absmiddle\">"))
      << line;
  EXPECT_FALSE(has(line, "<b>"));
}

TEST_F(RoomChatTest, WelcomeLinesWaitForTheListAndGoWithIt) {
  // The sender is in no list yet, so its nick is unknown and the line is held back.
  feed(fakepeer::chat_line({.command = fakepeer::cmd::kWelcomeMessage, .chat_type = 24, .sender = kStranger,
                            .receiver = kOwnId, .text = u"欢迎光临"}));
  EXPECT_TRUE(lines().empty());
  // This list names the sender, which releases the held line.
  feed(fakepeer::user_list({.group_count = 1, .users = {{.user_id = kStranger, .nick = u"来宾"}}}));
  const auto all = room_sink->record.calls();
  const auto finished = std::find_if(all.begin(), all.end(), [](const SinkCall& c) { return c.name == "UserListFinished"; });
  const auto welcome = std::find_if(all.begin(), all.end(), [](const SinkCall& c) {
    return c.name == "AddInfoToView" && has(c.args, "欢迎光临");
  });
  ASSERT_NE(welcome, all.end());
  // The line comes after the list is reported finished. Had that call not been recorded, finished
  // would be the end position and this would fail as well.
  EXPECT_LT(finished - all.begin(), welcome - all.begin());
  EXPECT_TRUE(has(welcome->args, "来宾"));
  // The recorded arguments end with the line's kind.
  EXPECT_TRUE(welcome->args.ends_with(",24"));

  // A line held for a room that is left shows in no later room.
  room_sink->record.clear();
  feed(fakepeer::chat_line({.command = fakepeer::cmd::kWelcomeMessage, .chat_type = 24, .sender = 51,
                            .receiver = kOwnId, .text = u"旧房间"}));
  // Clearing the queue also forgets the welcome lines held so far, although their bodies were
  // already handled.
  handler().ClearMessageList();
  // The new list does name user 51, so a line still held would be released here.
  feed(fakepeer::user_list({.group_count = 1, .users = {{.user_id = 51}}}));
  // Proves that the list was handled; without it, the absence of the old text would mean nothing.
  EXPECT_EQ(count("UserListFinished"), 1u);
  for (const auto& l : lines()) EXPECT_FALSE(has(l.first, "旧房间"));
}

TEST_F(RoomChatTest, HeldWelcomeLinesAreBounded) {
  // Goes 20 lines over the bound. The sender stays unlisted throughout, so nothing is released
  // while the lines pile up.
  for (size_t i = 0; i < MessageHandler::kMaxWelcomeLines + 20; ++i) {
    const auto p = fakepeer::chat_line({.command = fakepeer::cmd::kWelcomeMessage, .chat_type = 24,
                                        .sender = kStranger, .receiver = kOwnId, .text = u"w"})
                       .packet(kRoomId);
    handler().AddPacketToList(p);
  }
  // One tick per packet is enough to empty the queue, since a tick handles at least one waiting
  // body.
  for (size_t i = 0; i < MessageHandler::kMaxWelcomeLines + 20; ++i) ticks(1);
  // The held lines are reached through a callback that is given the list state, and their number
  // is read inside it.
  EXPECT_EQ(handler().with_user_list([](MessageHandler::UserListState& l) { return l.welcome.size(); }),
            MessageHandler::kMaxWelcomeLines);
}

TEST_F(RoomChatTest, RelayedChat) {
  accept_from(kOther);
  // Being away is what makes the line addressed to me ask for an auto reply.
  context().records.write([](EngineRecords& r) { r.my_room.State.OnLineState = common::TOnlineState::osLeave; });
  // Sender 60 is in no list here; the nick and the room name travel in the body itself. The first
  // body is addressed to me, the second to another user.
  feed(fakepeer::trans_chat({.source_room_name = u"分厅", .sender = 60, .sender_nick = u"远客", .chat_type = 1,
                             .receiver = kOwnId, .text = u"远方"}));
  feed(fakepeer::trans_chat({.source_room_name = u"分厅", .sender = 60, .sender_nick = u"远客", .chat_type = 1,
                             .receiver = kThird, .text = u"旁听"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{26, 15}));
  EXPECT_TRUE(has(lines()[0].first, "远客") && has(lines()[0].first, "分厅"));
  EXPECT_TRUE(has(lines()[1].first, "旁听"));
  // A complete list of the calls other than lines, so it also shows that the second body caused
  // neither an auto reply nor a flash.
  EXPECT_EQ(calls(), (std::vector<std::string>{"CheckAutoReply(60)", "FlashMyWindow()"}));
}

// ---------------------------------------------------------------- notices, horns, room texts

TEST_F(RoomChatTest, Notices) {
  feed(fakepeer::notice({.type = 4, .sender = kOther, .room_id = kRoomId, .text = u"本房公告"}));
  // For a notice from another room, the part before the full-width colon is taken as that room's
  // name and the part after it as the text.
  feed(fakepeer::notice({.type = 4, .sender = kOther, .room_id = 7002, .text = u"分厅：欢迎大家"}));
  // Without a colon there is nothing to split, and the text is shown whole.
  feed(fakepeer::notice({.type = 4, .sender = kOther, .room_id = 7002, .text = u"没有冒号"}));
  feed(fakepeer::notice({.type = 5, .room_id = 7002, .room_server = {"10.0.0.2", 9000}, .text = u"系统<通知>"}));
  feed(fakepeer::notice({.type = 6, .sender = kOther, .room_id = kRoomId, .text = u"未知"}));
  // Five notices give four lines: type 6 is unknown and is dropped without a line.
  ASSERT_EQ(line_kinds(), (std::vector<int>{4, 4, 4, 5}));
  EXPECT_TRUE(has(lines()[0].first, "本房公告"));
  EXPECT_TRUE(has(lines()[1].first, "欢迎大家") && has(lines()[1].first, "分厅"));
  // The name and the text are both on the line but no longer joined by the colon as they were
  // sent.
  EXPECT_FALSE(has(lines()[1].first, "分厅：欢迎大家"));
  EXPECT_TRUE(has(lines()[2].first, "没有冒号"));
  EXPECT_TRUE(has(lines()[3].first, "系统&lt;通知&gt;"));
}

TEST_F(RoomChatTest, Horns) {
  // A user's horn has its nick escaped, since the nick comes from the body and could hold markup.
  feed(fakepeer::horn({.type = 7, .sender = kOther, .sender_nick = u"<喇叭手>", .text = u"大家好"}));
  // A type 9 horn keeps its markup, so the bold tag survives, but the script element has to go.
  feed(fakepeer::horn({.type = 9, .text = u"<b>系统</b><script>x()</script>"}));
  // The gift horns of types 10, 12 and 14 leave no line in this setup, and neither does the
  // unknown type 13 after them.
  feed(fakepeer::horn({.type = 10, .sender = kOther, .gift_id = 4242, .count = 5, .receiver = kThird}));
  feed(fakepeer::horn({.type = 12, .sender = kOther, .gift_id = 4242, .count = 5}));
  feed(fakepeer::horn({.type = 14, .sender = kOther, .gift_id = 4242, .count = 5}));
  feed(fakepeer::horn({.type = 13, .sender = kOther, .text = u"未知"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{7, 9}));
  EXPECT_TRUE(has(lines()[0].first, "&lt;喇叭手&gt;") && has(lines()[0].first, "大家好"));
  EXPECT_TRUE(has(lines()[1].first, "<b>系统</b>"));
  // Looks for the bare word, which covers the opening and the closing tag at once.
  EXPECT_FALSE(has(lines()[1].first, "script"));

  // Prices and the send answer.
  feed(fakepeer::Body(12).u32(0, wire::CMD_HORN_MONEY).i32(4, 500).i32(8, 2000));
  // The prices are read back through the engine after the body stored them, the small horn's from
  // offset 4 and the large one's from offset 8.
  int32_t small = 0, large = 0;
  engine->GetHornMoney(small, large);
  EXPECT_EQ(small, 500);
  EXPECT_EQ(large, 2000);
  // Byte 4 is the result and the eight bytes from offset 5 are the balance, which makes 13 bytes.
  // Result 0 updates the shown money.
  feed(fakepeer::Body(13).u32(0, wire::CMD_HORN_ANS).u8(4, 0).i64(5, 123456));
  feed(fakepeer::Body(13).u32(0, wire::CMD_HORN_ANS).u8(4, 1).i64(5, 1));
  // One call from two answers: the refused one shows a tip and leaves the money alone, although it
  // carries a balance of 1.
  EXPECT_EQ(calls(), std::vector<std::string>{"UpdateUserMoney(123456,0)"});
  EXPECT_TRUE(has(tip_text(), "发送喇叭失败，金币不足！"));
  EXPECT_EQ(lines().back().second, 19);
}

TEST_F(RoomChatTest, RoomTexts) {
  // A title is trimmed and goes to the title call, with no line in the chat view.
  feed(fakepeer::room_msg({.type = 1, .text = u" 标题 & 副题 "}));
  feed(fakepeer::room_msg({.type = 2, .text = u"公告<1>"}));
  feed(fakepeer::room_msg({.type = 3, .text = u"广告"}));
  // These calls receive the text as sent, so the brackets in the announcement are not escaped
  // here, whereas the chat line made from the same body does escape them.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ShowRoomTitle(标题 & 副题)", "SetRoomText(公告<1>,4)",
                                               "SetRoomText(广告,23)"}));
  ASSERT_EQ(line_kinds(), (std::vector<int>{4, 23}));
  EXPECT_TRUE(has(lines()[0].first, "公告&lt;1&gt;"));
  // The whole line is compared, which pins the surrounding block as well as the text.
  EXPECT_EQ(lines()[1].first, "<div style =\"margin:7px 0px 0px 0px;\">广告</div>");
}

TEST_F(RoomChatTest, ApplicationNotices) {
  for (const uint8_t type : {202, 1}) {  // a vote; a type the view has no line for
    // The text field starts at 21 and holds 100 UTF-16 units, so the body is 21 + 200 = 221 bytes.
    fakepeer::Body b(221);
    b.u32(0, wire::CMD_ROOM_APP_NOTIFY).u32(4, kOther).u32(8, kRoomId).u8(12, type).i32(13, 5).i32(17, 6);
    b.utf16(21, 100, u"<抽奖>");
    feed(b);
  }
  // Two bodies, one line: the one of type 202 is shown as kind 4 and type 1 adds nothing.
  ASSERT_EQ(line_kinds(), std::vector<int>{4});
  EXPECT_TRUE(has(lines()[0].first, "&lt;抽奖&gt;"));
}

// ---------------------------------------------------------------- senders

struct ThrottleCase {
  const char* name;
  // The clock's tick at the first send, chosen per row so that zero and the 32-bit wrap are
  // covered.
  uint32_t start_tick;
  bool first_is_notice;
  int gap_ms;
  bool second_is_notice;
  bool second_sent;
};

// Makes two sends a given gap apart, in a chosen order of chat and notice, to show that both are
// measured against the same last send.
class Throttle : public RoomChatTest, public ::testing::WithParamInterface<ThrottleCase> {
 protected:
  void send(bool notice) {
    if (notice) {
      // The last argument is the preview flag; false makes this a real send.
      engine->SendNotice(4, u"公告", true, false);
    } else {
      engine->SendChatMessage(kOther, 2, u"聊天");
    }
  }
};

TEST_P(Throttle, ChatAndNoticesShareOneSendTick) {
  const ThrottleCase& c = GetParam();
  clock.set_tick(c.start_tick);
  send(c.first_is_notice);
  // The first send must pass whatever the start tick is. At tick 0 a throttle that took its
  // initial zero for an earlier send would refuse it.
  ASSERT_EQ(room->sent().size(), 1u);
  clock.advance(std::chrono::milliseconds(c.gap_ms));
  send(c.second_is_notice);
  EXPECT_EQ(room->sent().size(), c.second_sent ? 2u : 1u);
  if (!c.second_sent) {
    // The tip names the kind that was refused, not the one sent before it.
    EXPECT_TRUE(has(tip_text(), c.second_is_notice ? "公告发送过快，请休息一下！" : "文字消息发送过快，请休息一下！"));
    EXPECT_EQ(lines().back().second, 4);
  }
}

// The gap needed depends on the second send: a chat is refused after 150 ms and passes after 200,
// while a notice is still refused after 500 and passes after 1000. In the last row the tick goes
// from 0xFFFFFF00 over the wrap to 0x100; the unsigned difference is still 0x200, or 512 ms, so
// the chat passes.
INSTANTIATE_TEST_SUITE_P(Senders, Throttle,
                         ::testing::Values(ThrottleCase{"chat_chat_150", 1000, false, 150, false, false},
                                           ThrottleCase{"chat_chat_200", 1000, false, 200, false, true},
                                           ThrottleCase{"chat_notice_500", 1000, false, 500, true, false},
                                           ThrottleCase{"notice_chat_250", 1000, true, 250, false, true},
                                           ThrottleCase{"first_chat_at_tick_0", 0, false, 1000, true, true},
                                           ThrottleCase{"over_the_wrap", 0xFFFFFF00u, false, 0x200, false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(RoomChatTest, ChatBodiesAndTheirLimit) {
  common::TSysFontStyle font{};
  font.FontName = u"黑体";
  font.FontSize = 15;
  config->SetFontStyle(common::TFontType::ftChat, font);
  // 375 units of two bytes make exactly the 750 bytes allowed; the next text, one unit longer,
  // makes 752 and is refused.
  engine->SendChatMessage(kOther, 1, std::u16string(375, u'字'));
  // Moves past the send gap, so that the next refusal can come from the length alone.
  clock.advance(std::chrono::seconds(1));
  engine->SendChatMessage(kOther, 1, std::u16string(376, u'字'));
  clock.advance(std::chrono::seconds(1));
  // Chat type 24 through the chat sender goes out under the welcome command.
  engine->SendChatMessage(kOther, 24, u"welcome");
  const auto bodies = room_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // A fixed part of 65 bytes, then the text.
  EXPECT_EQ(bodies[0].size(), 65u + 750u);
  EXPECT_EQ(u32_at(bodies[0], 0), wire::CMD_CHAT_MESSAGE);
  EXPECT_EQ(bodies[0][4], 1);
  EXPECT_EQ(u32_at(bodies[0], 5), kOwnId);
  EXPECT_EQ(u32_at(bodies[0], 9), kOther);
  // The font record starts at offset 13 and its size lies 42 bytes into it.
  EXPECT_EQ(bodies[0][13 + 42], 15);  // the store's chat font
  // The text's length in bytes, low byte first: 750 is 0x02EE, sent as EE then 02.
  EXPECT_EQ(bodies[0][63] | bodies[0][64] << 8, 750);
  EXPECT_EQ(u32_at(bodies[1], 0), wire::CMD_WELCOME_MESSAGE);
  EXPECT_TRUE(has(lines().at(0).first, "发送失败：内容过长超750字节！"));

  // Refused without a word: public chat in a room that forbids it, or no
  // right to speak.
  context().records.write([](EngineRecords& r) { common::set_bit(r.base_room.RoomState, TRoomStateType::rsNoPublicChat); });
  clock.advance(std::chrono::seconds(1));
  engine->SendChatMessage(kOther, 1, u"x");
  context().records.write([](EngineRecords& r) {
    common::clear_bit(r.base_room.RoomState, TRoomStateType::rsNoPublicChat);
    common::clear_bit(r.my_room.State.StateData, TUserStateType::usCanSpeak);
  });
  engine->SendChatMessage(kOther, 2, u"x");
  // Still the two bodies from before, and the single tip about the length: these refusals add
  // neither a body nor a line.
  EXPECT_EQ(room_bodies().size(), 2u);
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(RoomChatTest, WelcomeNoticeHornAndRoomTextBodies) {
  // The last argument sends the welcome without a name, which puts 0 in the sender's field of the
  // body.
  engine->SendWelcomeMessage(kOther, 24, u"欢迎", true);
  engine->SendWelcomeMessage(kOther, 24, std::u16string(376, u'x'), false);
  // The address and port set here are expected in the notice body below.
  engine->SetRoomServer(0x0200000A, 9000);
  context().records.write([](EngineRecords& r) {
    r.base_room.RoomName = u"大厅";
    r.base_room.ExtInfo.AreaID = 12;
    // Being hidden is carried in the notice as a flag byte.
    r.my_room.State.OnLineState = common::TOnlineState::osHide;
  });
  engine->SendNotice(5, u"通知", false, false);
  engine->SendHorn(8, true, u"喇叭");
  engine->SendHorn(7, false, std::u16string(376, u'x'));
  engine->SendSetRoomMsg(u"标题", 1);
  engine->SendSetRoomMsg(std::u16string(376, u'x'), 1);
  const auto b = room_bodies();
  // Seven sends, of which the three with 376 units are too long, leave four bodies. No clock step
  // is needed between them, unlike between chats.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(u32_at(b[0], 0), wire::CMD_WELCOME_MESSAGE);
  EXPECT_EQ(u32_at(b[0], 5), 0u);  // no name
  EXPECT_EQ(u32_at(b[1], 0), wire::CMD_NOTICE);
  // Two characters take four bytes after the fixed 72.
  EXPECT_EQ(b[1].size(), 72u + 4u);
  EXPECT_EQ(b[1][9], 1);  // hidden
  EXPECT_EQ(u32_at(b[1], 10), kRoomId);
  EXPECT_EQ(u32_at(b[1], 14), 0x0200000Au);
  EXPECT_EQ(b[1][18] | b[1][19] << 8, 9000);
  EXPECT_EQ(u32_at(b[2], 0), wire::CMD_HORN);
  EXPECT_EQ(b[2].size(), 216u + 4u);
  EXPECT_EQ(b[2][4], 8);
  EXPECT_EQ(u32_at(b[2], 53), kRoomId);
  // The room name starts at 57 in UTF-16 with the low byte first, so this byte is the low half of
  // its first character.
  EXPECT_EQ(b[2][57], u'大' & 0xFF);
  EXPECT_EQ(b[2][105], 12);
  EXPECT_EQ(u32_at(b[2], 107), 0u);
  EXPECT_EQ(b[2][213], 1);
  EXPECT_EQ(u32_at(b[3], 0), wire::CMD_SET_ROOM_MSG);
  EXPECT_EQ(u32_at(b[3], 8), kOwnSession);
  EXPECT_EQ(b[3][12], 1);
  // The length counts bytes, not characters: two characters give 4.
  EXPECT_EQ(u32_at(b[3], 13), 4u);
  std::vector<std::string> tips;
  for (const auto& l : lines()) tips.push_back(l.first);
  // One tip per refused text, in sending order: welcome, horn, room text. Each has its own
  // wording, and the horn's tip has its less-than sign escaped.
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_TRUE(has(tips[0], "发送失败：内容过长！超750字节"));
  EXPECT_TRUE(has(tips[1], "发送失败：内容过长！&lt;=750字符"));
  EXPECT_TRUE(has(tips[2], "发送失败：内容过长超过750字节！"));
}

TEST_F(RoomChatTest, NoticePreviewSendsNothing) {
  // The last argument asks for a preview: the notice is shown in the own view and not sent.
  engine->SendNotice(4, u"预览<公告>", true, true);
  EXPECT_TRUE(room->sent().empty());
  ASSERT_EQ(line_kinds(), std::vector<int>{4});
  // A preview opens with its own heading block, and the notice's text follows it, escaped.
  EXPECT_TRUE(lines()[0].first.starts_with("<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; "
                                           "color:#ff0000;font-family:宋体;\">预览：</font></div>"));
  EXPECT_TRUE(has(lines()[0].first, "预览&lt;公告&gt;"));
  // A preview counts as a send for the throttle.
  engine->SendNotice(4, u"再来", true, false);
  // The clock has not moved since the preview, so this real notice falls within the gap and is
  // held back.
  EXPECT_TRUE(room->sent().empty());
}

TEST_F(RoomChatTest, LocalEcho) {
  struct Case {
    const char* name;
    uint8_t type;
    // Puts the one restriction of the row in place. The lambdas capture nothing, so they convert
    // to a plain function pointer.
    void (*setup)(EngineRecords&);
    bool result;
    const char* tip;
    int kind;
  };
  // The shown kind tells the outcomes apart: 26 is the echoed line, 4 a receiver who blocks that
  // chat, 19 a missing right or a rule of the room. A blocked receiver stops just the chat kind
  // that was blocked.
  const Case cases[] = {
      {"to all", 2, [](EngineRecords&) {}, true, "你好", 26},
      {"public to one", 1, [](EngineRecords&) {}, true, "乙", 26},
      {"private", 3, [](EngineRecords&) {}, true, "乙", 26},
      {"receiver refuses public",
       1, [](EngineRecords& r) { r.users.SetUserState(kThird, TUserStateType::usDisablePubChat, true); }, false,
       "对方屏蔽公聊！", 4},
      {"receiver refuses private",
       3, [](EngineRecords& r) { r.users.SetUserState(kThird, TUserStateType::usDisablePriChat, true); }, false,
       "对方屏蔽私聊！", 4},
      {"no right to speak", 2,
       [](EngineRecords& r) { common::clear_bit(r.my_room.State.StateData, TUserStateType::usCanSpeak); }, false,
       "您被禁止发言", 19},
      {"room forbids public", 2,
       [](EngineRecords& r) { common::set_bit(r.base_room.RoomState, TRoomStateType::rsNoPublicChat); }, false,
       "本房间禁止公聊", 19},
      {"room forbids private", 3,
       [](EngineRecords& r) { common::set_bit(r.base_room.RoomState, TRoomStateType::rsNoPrivateChat); }, false,
       "本房间禁止私聊", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_sink->record.clear();
    // Lifts the restrictions of the row before and then applies this row's in the same write.
    // Without the reset, a block set by one row would decide the later ones.
    context().records.write([&](EngineRecords& r) {
      r.users.SetUserState(kThird, TUserStateType::usDisablePubChat, false);
      r.users.SetUserState(kThird, TUserStateType::usDisablePriChat, false);
      r.base_room.RoomState = 0;
      common::set_bit(r.my_room.State.StateData, TUserStateType::usCanSpeak);
      c.setup(r);
    });
    EXPECT_EQ(engine->ShowMySendChat(c.type, kThird, u"你好"), c.result);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(has(lines()[0].first, c.tip)) << lines()[0].first;
    EXPECT_EQ(lines()[0].second, c.kind);
  }
  room_sink->record.clear();
  // A type with no echo answers false and shows nothing, not even a tip.
  EXPECT_FALSE(engine->ShowMySendChat(7, kThird, u"你好"));
  EXPECT_TRUE(lines().empty());
}

// Whether a chat or welcome body went out is the answer of the send: the
// chat input is emptied only then.
struct SentCase {
  // The fields up to earlier_chat_ms and the last one have no default, so a row states the sender,
  // the history and the expected answer, and names another field just where it departs from an
  // ordinary send.
  const char* name;
  bool welcome;
  int earlier_chat_ms;  // a chat sent this long before; -1: none
  size_t units = 4;
  bool connection_up = true;
  bool can_speak = true;
  bool sent;
};

// Compares the answer of a send with what reached the fake room connection, for chats and welcomes
// alike.
class SendAnswer : public RoomChatTest, public ::testing::WithParamInterface<SentCase> {};

TEST_P(SendAnswer, TrueOnlyWhenTheBodyWentOnTheRoomConnection) {
  const SentCase& c = GetParam();
  if (c.earlier_chat_ms >= 0) {
    // The earlier chat must itself go out, or there would be no send for the gap to count from. It
    // is made while the connection is up and the right to speak is intact.
    ASSERT_TRUE(engine->SendChatMessage(kOther, 2, u"早"));
    clock.advance(std::chrono::milliseconds(c.earlier_chat_ms));
  }
  // Taken after the earlier chat, so that chat is not counted as the send under test.
  const size_t before = room->sent().size();
  // Makes the fake connection refuse sends, which stands for not being in a room.
  room->set_accept_sends(c.connection_up);
  if (!c.can_speak) {
    context().records.write(
        [](EngineRecords& r) { common::clear_bit(r.my_room.State.StateData, TUserStateType::usCanSpeak); });
  }
  const std::u16string text(c.units, u'字');
  const bool answer = c.welcome ? engine->SendWelcomeMessage(kOther, 24, text, false)
                                : engine->SendChatMessage(kOther, 2, text);
  EXPECT_EQ(answer, c.sent);
  // The answer and the wire must agree: true with exactly one more body, false with none.
  EXPECT_EQ(room->sent().size(), before + (c.sent ? 1u : 0u));
}

// A welcome passes 0 ms after a chat, so the chat throttle does not hold it. The length limit, the
// connection and the right to speak bind both senders. An earlier_chat_ms of 0 is a chat at the
// same tick, unlike -1, which means none.
INSTANTIATE_TEST_SUITE_P(
    Senders, SendAnswer,
    ::testing::Values(SentCase{.name = "chat_sent", .welcome = false, .earlier_chat_ms = -1, .sent = true},
                      SentCase{.name = "chat_throttled", .welcome = false, .earlier_chat_ms = 150, .sent = false},
                      SentCase{.name = "chat_after_the_gap", .welcome = false, .earlier_chat_ms = 200, .sent = true},
                      SentCase{.name = "chat_too_long", .welcome = false, .earlier_chat_ms = -1, .units = 376, .sent = false},
                      SentCase{.name = "chat_at_the_limit", .welcome = false, .earlier_chat_ms = -1, .units = 375, .sent = true},
                      SentCase{.name = "chat_not_in_room", .welcome = false, .earlier_chat_ms = -1, .connection_up = false,
                               .sent = false},
                      SentCase{.name = "chat_no_right_to_speak", .welcome = false, .earlier_chat_ms = -1, .can_speak = false,
                               .sent = false},
                      SentCase{.name = "welcome_sent", .welcome = true, .earlier_chat_ms = -1, .sent = true},
                      SentCase{.name = "welcome_right_after_a_chat", .welcome = true, .earlier_chat_ms = 0, .sent = true},
                      SentCase{.name = "welcome_too_long", .welcome = true, .earlier_chat_ms = -1, .units = 376, .sent = false},
                      SentCase{.name = "welcome_not_in_room", .welcome = true, .earlier_chat_ms = -1, .connection_up = false,
                               .sent = false},
                      SentCase{.name = "welcome_no_right_to_speak", .welcome = true, .earlier_chat_ms = -1, .can_speak = false,
                               .sent = false}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- "[" and digits

// A text with "[" and digits that are no emoticon code, at its end or in its
// middle, shows as written wherever a user's text is shown: every received
// kind and the own line's echo and preview.
TEST_F(RoomChatTest, BracketAndDigitsShowAsWritten) {
  // With a picture folder set, a real code would be replaced, so text left as it was is down to
  // the scanner.
  engine->SetImgPath(u"", u"", u"", u"", u"/pics/emo");
  // These stop at different points of the scan: at the bracket alone, after one to four digits,
  // and at a closing bracket that comes where more of a code is needed.
  const std::u16string pieces[] = {u"[", u"[1", u"[12", u"[123", u"x[1234", u"[12]"};
  using Feed = fakepeer::Body (*)(const std::u16string&);
  // One maker for each body that shows a user's or system text, so the same pieces run through
  // every one of them.
  const std::pair<const char*, Feed> received[] = {
      {"chat", [](const std::u16string& t) { return fakepeer::chat_line({.sender = kOther, .text = t}); }},
      {"welcome",
       [](const std::u16string& t) {
         // Sender 0 needs no name, so the line is shown at once and not held for a user list.
         return fakepeer::chat_line({.command = fakepeer::cmd::kWelcomeMessage, .chat_type = 24, .sender = 0,
                                     .receiver = kOwnId, .text = t});
       }},
      {"relayed",
       [](const std::u16string& t) {
         return fakepeer::trans_chat({.source_room_name = u"分厅", .sender = 60, .sender_nick = u"远客",
                                      .chat_type = 1, .receiver = kThird, .text = t});
       }},
      {"room notice",
       [](const std::u16string& t) {
         return fakepeer::notice({.type = 4, .sender = kOther, .room_id = kRoomId, .text = t});
       }},
      {"system notice", [](const std::u16string& t) { return fakepeer::notice({.type = 5, .text = t}); }},
      {"announcement", [](const std::u16string& t) { return fakepeer::room_msg({.type = 2, .text = t}); }},
      {"small horn",
       [](const std::u16string& t) { return fakepeer::horn({.type = 7, .sender = kOther, .text = t}); }},
  };
  for (const std::u16string& piece : pieces) {
    // At the end, the scan runs out of text; in front, it meets ordinary characters after the
    // piece.
    for (const bool at_end : {true, false}) {
      const std::u16string text = at_end ? u"see item " + piece : piece + u" see item";
      // The texts hold no characters that escaping changes, so the shown line must contain them
      // exactly as written.
      const std::string shown = platform::to_utf8(text);
      SCOPED_TRACE(shown);
      for (const auto& [name, make] : received) {
        SCOPED_TRACE(name);
        // Empties the record, so that the one line expected below belongs to this body.
        room_sink->record.clear();
        feed(make(text));
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_TRUE(has(lines()[0].first, shown)) << lines()[0].first;
      }
      room_sink->record.clear();
      // The own line is shown only once it passes the send pace.
      clock.advance(std::chrono::seconds(1));
      EXPECT_TRUE(engine->ShowMySendChat(2, 0, text));
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_TRUE(has(lines()[0].first, shown)) << lines()[0].first;
      room_sink->record.clear();
      // Moves past the notice gap, so the throttle cannot be what decides whether the preview is
      // shown.
      clock.advance(std::chrono::milliseconds(RoomChatState::kNoticeGapMs));
      engine->SendNotice(4, text, true, true);
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_TRUE(has(lines()[0].first, "预览") && has(lines()[0].first, shown)) << lines()[0].first;
    }
  }
}

// ---------------------------------------------------------------- the emoticon scanner

TEST(Emoticons, CodesBecomePicturesOfTheFolder) {
  const html::SafeHtml prefix = html::FileUrlPrefix("/e");
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  // The picture expected for the code 12.gif, used wherever that code stands in a longer text.
  const std::u16string p12 = u"<IMG src=\"file:///e/12.gif\" align=\"absmiddle\">";
  // A code is a bracket, at least one digit, one further character of any kind, then gif and the
  // closing bracket. In [12xgif] the x is that character; [1gif] has its one digit but nothing
  // left to be it, so it stays text. In [[12.gif] the first bracket stays as text and the scan
  // starts again at the second.
  const Case cases[] = {
      {u"[12.gif] a [12.gif]", p12 + u" a " + p12},
      {u"[12xgif]", u"<IMG src=\"file:///e/12xgif\" align=\"absmiddle\">"},
      {u"[123gif]", u"<IMG src=\"file:///e/123gif\" align=\"absmiddle\">"},  // the last digit is the "any"
      {u"[.gif]", u"[.gif]"},
      {u"[12.gifx]", u"[12.gifx]"},
      {u"[1gif]", u"[1gif]"},
      {u"[[12.gif]", u"[" + p12},
      {u"[12.gif", u"[12.gif"},
      {u"", u""},
      // Digits that run to the end, or a code cut short.
      {u"[", u"["},
      {u"[1", u"[1"},
      {u"a[12", u"a[12"},
      {u"[123", u"[123"},
      {u"[12.", u"[12."},
      {u"[12.g", u"[12.g"},
      {u"[12.gif]", p12},
      {u"[12]", u"[12]"},
      {u"[1gif", u"[1gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.in));
    EXPECT_EQ(DecodeEmotion(c.in, prefix), c.out);
  }
}

}  // namespace
}  // namespace engine::testing
