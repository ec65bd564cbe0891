// The room's chat actions over a recording engine and recording ports: what
// each check of a chat send refuses and which type goes out, the forwarding
// and mic links, the user links and targets, horns, notices, room texts,
// cheers, emoticons and the automatic reply.

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/room/chat/ChatViewModel.h"
#include "client/room/RoomAuthority.h"
#include "client/room/chat/RoomChatActions.h"
#include "common/BitSet.h"
#include "client/room/RoomController.h"
#include "engine/html/ChatLink.h"
#include "platform/FakeUiThread.h"
#include "platform/Folders.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/client/room/RecordingPorts.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using testing::RecordingPorts;
using testing::u8;
using Calls = std::vector<std::string>;

// The Fixture constructor puts these users in the engine, except kStranger, so a lookup of 50
// finds nobody. In sends, the ID 0 means everybody and belongs to no user here.
constexpr uint32_t kOwn = 1001;
constexpr uint32_t kFriend = 40;      // listed, online
constexpr uint32_t kHiddenUser = 41;  // listed, hidden
constexpr uint32_t kMicKeeper = 42;   // listed, user level 2
constexpr uint32_t kStranger = 50;    // not listed

// The defaults describe an ordinary member. User level 3 passes the guest check, which refuses
// level 0, but stays below the 4 that emoticon group 1 asks for; manager level 0 is below the 2
// that forwards and notices need.
common::TUserInRoomInfo user(uint32_t id, std::u16string_view nick, uint8_t level = 3, uint8_t mng = 0,
                             bool hidden = false) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.UserLevel.set_raw(level);
  u.State.MngLevel.set_raw(mng);
  u.State.OnLineState = hidden ? common::TOnlineState::osHide : common::TOnlineState::osOnline;
  return u;
}

// The ports of the later pieces, writing into the room ports' log.
class ActionPorts final : public HallPort,
                          public RoomQueuePort,
                          public DesktopOpener,
                          public UserMenu,
                          public EmotionPicker,
                          public QuickReplyWindow,
                          public NoticeDialog,
                          public LinkActions {
 public:
  // Holds a reference to the log of RecordingPorts, so calls through both sets of ports land in
  // one list and a test can check their order across ports.
  explicit ActionPorts(testing::CallLog& log) : log_(log) {}
  void PostEnterRoom(uint32_t room_id) override { log_.add("hall.enter(" + std::to_string(room_id) + ")"); }
  void PostLocateUser(uint32_t user_id) override { log_.add("room.locate(" + std::to_string(user_id) + ")"); }
  void OpenFolder(const std::filesystem::path& folder) override { log_.add("desktop.open(" + folder.string() + ")"); }
  void OpenFile(const std::filesystem::path& file) override { log_.add("desktop.file(" + file.string() + ")"); }
  void Popup(uint32_t user_id, ScreenPoint at) override {
    log_.add("menu.popup(" + std::to_string(user_id) + "@" + point(at) + ")");
  }
  // EmotionPicker and QuickReplyWindow
  ScreenSize Size() const override { return {465, 238}; }
  // The number logged is the raw value of the EmotionWindow, so "picker.show(0@400,462)" names
  // both the window served and the place computed for it.
  void Show(EmotionWindow type, ScreenPoint at) override {
    log_.add("picker.show(" + std::to_string(static_cast<int>(type)) + "@" + point(at) + ")");
  }
  void Show(ScreenPoint at) override { log_.add("quick.show(@" + point(at) + ")"); }
  // NoticeDialog
  void Show() override { log_.add("notice.show"); }
  // Reports success without looking at the file, so DoNoticeInsertEmotion has a true result to
  // hand back.
  bool InsertEmotion(std::u16string_view file) override {
    log_.add("notice.insert(" + u8(file) + ")");
    return true;
  }
  std::optional<PickerAnchor> EmotionAnchor() const override { return notice_bar; }
  // LinkActions: the gift side's links.
  void OnLink(const LinkEvent& e) override {
    // Logs the kind, then number, then item_id. A link that carries no item shows 0 in the last
    // place, as in "gift.link(red-envelope,17,0)".
    log_.add(std::string("gift.link(") + LinkKindName(e.kind) + "," + std::to_string(e.number) + "," +
             std::to_string(e.item_id) + ")");
  }

  // Empty until a test sets it, which is how the notice dialog says it has no place for a picker;
  // ShowEmotionForm then opens nothing.
  std::optional<PickerAnchor> notice_bar;

 private:
  static std::string point(ScreenPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  testing::CallLog& log_;
};

struct Fixture {
  // The own user starts at level 3 with no manager level. The config slot is filled here, in the
  // body, because config_slot is declared without an initial value.
  Fixture() {
    engine->set_own(user(kOwn, u"自己"));
    engine->add_user(user(kFriend, u"甲"));
    engine->add_user(user(kHiddenUser, u"乙", 3, 0, true));
    engine->add_user(user(kMicKeeper, u"麦手", 2));
    config_slot.store(config);
  }

  // Puts the own user in again under the same ID and nickname with other levels, so a test can
  // change the rights between two steps without a new Fixture.
  void own(uint8_t level, uint8_t mng = 0, bool hidden = false) {
    engine->set_own(user(kOwn, u"自己", level, mng, hidden));
  }
  // What the actions asked of the engine, as "Name(args)", then forgotten.
  Calls engine_calls() {
    // Reading drains the record, so each comparison covers just the calls made since the previous
    // one. A test that skips a read carries those calls into its next comparison.
    Calls out;
    for (const auto& c : engine->record.calls()) out.push_back(c.name + "(" + c.args + ")");
    engine->record.clear();
    return out;
  }
  // Drains like engine_calls, but from the log that the room ports and the ActionPorts share.
  Calls port_calls() {
    Calls out = ports.log.calls();
    ports.log.clear();
    return out;
  }
  // A click in the private view (which fires every link kind the actions take).
  void click(std::u16string_view href) {
    // The view must turn the href into an event even when its number or kind is bad, so refusing
    // it is left to the actions. ASSERT_TRUE leaves this helper alone, not the calling test; it
    // keeps the empty event from being dereferenced.
    const auto out = ChatViewModel::Click(href, BoundLinkKinds(ViewRole::Private));
    ASSERT_TRUE(out.event.has_value()) << u8(href);
    actions.OnLink(*out.event);
  }

  // The order of these members matters: later takes ports.log, config takes the path of dir, and
  // actions takes addresses of both slots. Each must be built before its user and, since
  // destruction runs backwards, outlives it.
  RecordingPorts ports;
  ActionPorts later{ports.log};
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<::engine::IClientEngine> engine_slot{engine};
  testing_support::TempDir dir;
  std::shared_ptr<common::TUserConfigManager> config = std::make_shared<common::TUserConfigManager>(dir.path());
  platform::Slot<common::TUserConfigManager> config_slot;
  // One of the action ports stays null. The picker test relies on this: with no horn dialog,
  // ShowEmotionForm opens no picker for it and DoHornInsertEmotion returns false.
  RoomChatActions actions{RoomChatActions::Deps{
      &engine_slot, &config_slot, ports.ports(),
      ChatActionPorts{&later, &later, &later, &later, &later, &later, nullptr, &later, &later}}};
};

// Refusals reach the user through the engine's ShowTips, so they appear in the engine's record and
// not in the port log.
std::string tip(const char* text) { return std::string("ShowTips(") + text + ")"; }

// ---------------------------------------------------------------- DoSendChat

struct SendCase {
  // Becomes part of the test's name through the generator at the end of the instantiation, so it
  // must be unique and made of letters, digits and underscores.
  const char* name;
  // 0 sends to everybody; other values are user IDs that must be in the room.
  uint32_t to;
  // Asks for a private message. A hidden sender writing to one user gets the private type even
  // when this is false.
  bool stealthily;
  const char16_t* text = u"你好";
  uint8_t own_level = 3;
  bool own_hidden = false;
  bool welcome = false;
  bool no_welcome_name = false;
  bool echo = true;  // the engine's local echo agrees
  bool send = true;  // the engine's sender agrees
  // The exact calls expected, in order. A refused case lists its tip alone, which also proves that
  // nothing was echoed or sent after the refusal.
  Calls engine;
  bool result = false;
};

// The parameter is a whole SendCase, so a new rule needs just another entry in the list below.
class SendChat : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendChat, ChecksInOrderThenTheType) {
  const SendCase& c = GetParam();
  Fixture f;
  // Sender, engine answers and room configuration must all be in place before DoSendChat, which
  // reads them during the call.
  f.own(c.own_level, 0, c.own_hidden);
  f.engine->set_send_results(c.echo, c.send);
  common::TRoomConfig room;
  room.NoWelcomeName = c.no_welcome_name;
  f.config->SetRoomConfig(room);
  // The nickname is a fixed filler, the same for all receivers including everybody; the expected
  // calls identify the receiver by ID.
  EXPECT_EQ(f.actions.DoSendChat(c.to, u"某人", c.stealthily, false, c.welcome, c.text), c.result);
  EXPECT_EQ(f.engine_calls(), c.engine);
}

// The types are 1 for public to one user, 2 for everybody, 3 for private and 24 for a welcome.
// ShowMySendChat records type before receiver while SendChatMessage records receiver before type,
// so "ShowMySendChat(1,40,你好)" pairs with "SendChatMessage(40,1,你好)". The echo comes first and a
// refused echo stops the send; a refused send still leaves the echo shown. The word filter ignores
// case and matches inside words, hence "description" is refused for its "script".
INSTANTIATE_TEST_SUITE_P(
    Actions, SendChat,
    ::testing::Values(
        SendCase{.name = "script", .to = 0, .stealthily = false, .text = u"a<script>", .engine = {tip("发送内容包含非法字符！")}},
        SendCase{.name = "script_upper_case", .to = 0, .stealthily = false, .text = u"SCRIPT", .engine = {tip("发送内容包含非法字符！")}},
        SendCase{.name = "expression_lower_case", .to = 0, .stealthily = false, .text = u"xss:expression",
                 .engine = {tip("发送内容包含非法字符！")}},
        SendCase{.name = "description_holds_the_word", .to = 0, .stealthily = false, .text = u"description",
                 .engine = {tip("发送内容包含非法字符！")}},
        SendCase{.name = "guest", .to = 0, .stealthily = false, .own_level = 0, .engine = {tip("游客不能发言")}},
        SendCase{.name = "receiver_left", .to = kStranger, .stealthily = false, .engine = {tip("用户已离开！")}},
        SendCase{.name = "private_to_everybody", .to = 0, .stealthily = true, .engine = {tip("悄悄话不能对大家说")}},
        SendCase{.name = "public_to_a_hidden_user", .to = kHiddenUser, .stealthily = false, .engine = {tip("对方隐身，请私聊")}},
        SendCase{.name = "everybody_is_not_hidden", .to = 0, .stealthily = false,
                 .engine = {"ShowMySendChat(2,0,你好)", "SendChatMessage(0,2,你好)"}, .result = true},
        SendCase{.name = "public_to_one", .to = kFriend, .stealthily = false,
                 .engine = {"ShowMySendChat(1,40,你好)", "SendChatMessage(40,1,你好)"}, .result = true},
        SendCase{.name = "hidden_to_one_goes_private", .to = kFriend, .stealthily = false, .own_hidden = true,
                 .engine = {"ShowMySendChat(3,40,你好)", "SendChatMessage(40,3,你好)"}, .result = true},
        SendCase{.name = "private", .to = kFriend, .stealthily = true,
                 .engine = {"ShowMySendChat(3,40,你好)", "SendChatMessage(40,3,你好)"}, .result = true},
        SendCase{.name = "private_to_a_hidden_user", .to = kHiddenUser, .stealthily = true,
                 .engine = {"ShowMySendChat(3,41,你好)", "SendChatMessage(41,3,你好)"}, .result = true},
        SendCase{.name = "hidden_to_everybody", .to = 0, .stealthily = false, .own_hidden = true,
                 .engine = {tip("您处于隐身状态，不能对大家说")}},
        SendCase{.name = "welcome_no_echo", .to = kFriend, .stealthily = true, .welcome = true,
                 .engine = {"SendWelcomeMessage(40,24,你好,0)"}, .result = true},
        SendCase{.name = "welcome_without_the_name", .to = kFriend, .stealthily = true, .welcome = true,
                 .no_welcome_name = true, .engine = {"SendWelcomeMessage(40,24,你好,1)"}, .result = true},
        SendCase{.name = "welcome_refused_by_the_engine", .to = kFriend, .stealthily = true, .welcome = true,
                 .send = false, .engine = {"SendWelcomeMessage(40,24,你好,0)"}, .result = false},
        SendCase{.name = "echo_refused", .to = kFriend, .stealthily = false, .echo = false,
                 .engine = {"ShowMySendChat(1,40,你好)"}},
        SendCase{.name = "echo_shown_send_refused", .to = 0, .stealthily = false, .send = false,
                 .engine = {"ShowMySendChat(2,0,你好)", "SendChatMessage(0,2,你好)"}, .result = false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ChatActions, QuickRepliesAndTheAutomaticWelcomeGoThroughTheSameChecks) {
  Fixture f;
  // A quick reply goes unchanged (no filter, no trim) to the centre's target.
  f.ports.target = ChatTarget{kFriend, u"甲", true};
  // The target's true flag makes this a private message, type 3, and the spaces around the text
  // must survive in both the echo and the send.
  EXPECT_TRUE(f.actions.DoSendQuickMsg(u"  好 "));
  EXPECT_EQ(f.engine_calls(), (Calls{"ShowMySendChat(3,40,  好 )", "SendChatMessage(40,3,  好 )"}));
  f.own(0);
  EXPECT_FALSE(f.actions.DoSendQuickMsg(u"好"));
  EXPECT_EQ(f.engine_calls(), (Calls{tip("游客不能发言")}));

  f.own(3, 2);
  // A welcome goes out as type 24 without a local echo. The last argument is 0 because the default
  // configuration leaves NoWelcomeName off.
  f.actions.SendAutoWelcome(kFriend, u"欢迎光临");
  EXPECT_EQ(f.engine_calls(), (Calls{"SendWelcomeMessage(40,24,欢迎光临,0)"}));

  // The window's quick-reply button places the window by the cursor.
  f.actions.ShowQuickReply({500, 400});
  // The window goes up and left of the cursor, overlapping it by 20 across and clearing it by 20
  // in height. With a size of 465 by 238 that gives 500 - 465 + 20 = 55 and 400 - 238 - 20 = 142.
  EXPECT_EQ(f.port_calls(), (Calls{"quick.show(@55,142)"}));
}

// ---------------------------------------------------------------- forwards

TEST(ChatActions, ForwardsNeedManagerLevelTwoAndKeepTheTextExactly) {
  // The text holds what a link could damage: a slash that would split the segment, and "%60" and
  // "%20", which would turn into other characters if decoded once too often.
  const std::u16string text = u"欢迎 小明 a`b%60 c/d%20e";
  const std::string sent = platform::to_utf8(text);
  struct Case {
    const char* word;
    const char* refusal;
  };
  const Case cases[] = {
      {"Welcome", "您不是管理员，不能转发！"},
      {"TranBouns", "您不是管理员，不能转发！"},
      {"ThanksGive", "您不是管理员，不能转发感谢！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Fixture f;
    // The text is encoded into a single segment, so its own slash does not count as a separator
    // when the link is taken apart.
    const std::u16string href = u"http://param/" + platform::from_utf8(c.word) + u"/12/" + chat_link::EncodeSegment(text);
    // Manager level 1 is the highest that is still refused, and the same link is clicked again at
    // level 2, so the level alone makes the difference.
    f.own(3, 1);
    f.click(href);
    EXPECT_EQ(f.engine_calls(), (Calls{tip(c.refusal)}));
    f.own(3, 2);
    f.click(href);
    // Forwards record 1 in the third place, where a notice sent through DoSendNotice records 0.
    // The last place is the preview flag, which is 0 here.
    EXPECT_EQ(f.engine_calls(), (Calls{"SendNotice(4," + sent + ",1,0)"}));
  }
}

// ---------------------------------------------------------------- mic links

TEST(ChatActions, MicAnswersTakeOnlyADecimalSenderAndAOneOrZero) {
  struct Case {
    // The answer, a slash and the sender. The engine takes them the other way round, so "0/7"
    // becomes "7,0".
    const char16_t* args;
    const char* accept;  // the engine's call, or "" for nothing
  };
  // 4294967295 is the largest 32-bit sender and passes; 4294967296 is one too many and must be
  // dropped, not wrapped to 0. The answer must be exactly "0" or "1", so "10" fails, and a segment
  // after the sender spoils the link as well.
  const Case cases[] = {
      {u"1/12345", "12345,1"},       {u"0/7", "7,0"},           {u"x/7", ""},
      {u"1/4294967296", ""},         {u"1/4294967295", "4294967295,1"},
      {u"1/0", ""},                  {u"1/-5", ""},             {u"1/12345/9", ""},
      {u"10/7", ""},                 {u"1/", ""},               {u"1/ 7", ""},
  };
  for (const Case& c : cases) {
    // Both link kinds must follow the same parsing rules, so each row runs once for either kind,
    // with a new Fixture to keep the records apart.
    for (const bool p2p : {false, true}) {
      SCOPED_TRACE(u8(c.args) + (p2p ? " p2p" : " mic"));
      Fixture f;
      f.click(std::u16string(p2p ? u"http://param/AskP2P/7/" : u"http://param/AskMic/7/") + c.args);
      const std::string name = p2p ? "AnsAskP2PMic" : "AnsAskAcceptMic";
      // An empty accept string means that the link is dropped silently: neither an answer nor a
      // tip is expected.
      EXPECT_EQ(f.engine_calls(), *c.accept ? Calls{name + "(" + c.accept + ")"} : Calls{});
    }
  }
}

TEST(ChatActions, PrivateMicNeedsOperationRightFourteen) {
  Fixture f;
  // grant is the answer the recording authority gives, so this test covers the use of the right;
  // the next one covers how it is worked out.
  f.ports.grant = true;
  f.click(u"http://param/PrivatekMic/5/40");
  EXPECT_EQ(f.engine_calls(), (Calls{"RecvPrivateMicReq(40)"}));
  // The log shows that the authority was asked for right 14, which the granted result alone would
  // not prove.
  EXPECT_EQ(f.port_calls(), (Calls{"authority(14)"}));

  f.ports.grant = false;
  f.click(u"http://param/PrivatekMic/5/40");
  EXPECT_EQ(f.engine_calls(), (Calls{tip("您没有权限连接私麦，升级会员享有更多权限！")}));

  // A user no longer in the room: no right over nobody.
  f.ports.grant = true;
  // The authority would still say yes, so the refusal here comes from the missing user.
  f.click(u"http://param/PrivatekMic/5/50");
  EXPECT_EQ(f.engine_calls(), (Calls{tip("您没有权限连接私麦，升级会员享有更多权限！")}));

  // A malformed or zero ID ends without a tip, unlike a well-formed ID of an absent user, which
  // gets the refusal.
  f.click(u"http://param/PrivatekMic/5/x40");
  f.click(u"http://param/PrivatekMic/5/0");
  EXPECT_EQ(f.engine_calls(), Calls{});
}

// The same right read from the rights files through the room's authority.
TEST(ChatActions, PrivateMicRightFromTheRightsFiles) {
  resource_test::TestKey key;
  testing_support::TempDir level;
  // One rule is written: user level 3 over user level 3 holds the right with flag 14. Pairs of
  // levels without a rule have no rights.
  resource_test::write_encrypted(level / "Sep.xml", "<config><item><type>1</type><id>3</id><idTo>3</idTo><authority>" +
                                                        std::to_string(common::flag_mask32(14)) +
                                                        "</authority></item></config>");
  auto rights_held = std::make_shared<TAuthorityManager>(level.path());
  rights_held->LoadAuthority(u"Manager.xml", u"Sep.xml");
  platform::Slot<TAuthorityManager> rights(rights_held);
  RoomAuthority authority;
  authority.SetSource(&rights);
  Fixture f;
  // The copy keeps the recording ports but swaps in the authority backed by the files. The actions
  // inside the Fixture keep the recording one, so a second RoomChatActions is needed.
  RoomPorts ports = f.ports.ports();
  ports.authority = &authority;
  RoomChatActions actions{RoomChatActions::Deps{&f.engine_slot, &f.config_slot, ports, ChatActionPorts{}}};
  // Fixture::click would send the event to the Fixture's own actions, so this version passes it to
  // the local ones.
  const auto click = [&](std::u16string_view href) {
    actions.OnLink(*ChatViewModel::Click(href, BoundLinkKinds(ViewRole::Private)).event);
  };
  click(u"http://param/PrivatekMic/5/40");  // level 3 over level 3
  EXPECT_EQ(f.engine_calls(), (Calls{"RecvPrivateMicReq(40)"}));
  // A higher level does not inherit the right: the file has no rule for level 4 over level 3, so
  // the same link is now refused.
  f.own(4);
  click(u"http://param/PrivatekMic/5/40");
  EXPECT_EQ(f.engine_calls(), (Calls{tip("您没有权限连接私麦，升级会员享有更多权限！")}));
}

// ---------------------------------------------------------------- room, file and user links

TEST(ChatActions, RoomLinksAskTheHallForARealRoomId) {
  Fixture f;
  // All three clicks are checked with one read, so the single entry expected also shows that 0 and
  // "x" never reached the hall.
  f.click(u"http://param/RoomID/7002/0/0");
  f.click(u"http://param/RoomID/0/0/0");
  f.click(u"http://param/RoomID/x/0/0");
  EXPECT_EQ(f.port_calls(), (Calls{"hall.enter(7002)"}));
}

TEST(ChatActions, TheSnapshotLinkOpensTheProgramsSnapshotFolder) {
  Fixture f;
  // The folder is built from the program's own folder. What follows "openfile/" in the link has no
  // influence on it.
  f.click(u"http://openfile/whatever");
  EXPECT_EQ(f.port_calls(), (Calls{"desktop.open(" + (platform::program_folder() / "snapshot").string() + ")"}));
}

TEST(ChatActions, UserLinksSelectKnownUsersAndLocateThem) {
  struct Case {
    const char16_t* href;
    // Targeting comes before locating. The own user is located but not targeted, and an ID of a
    // user who is not in the room causes no call at all. 4294967296 does not fit 32 bits and is
    // dropped like 0.
    Calls ports;
  };
  const Case cases[] = {
      {u"http://paramuser/1001", {"room.locate(1001)"}},
      {u"http://paramuser/40",
       {"centre.target(40,甲,1)", "centre.gift-user(40,甲,1)", "windows.dialog-user(40,甲,1)", "room.locate(40)"}},
      // A mic keeper is located but never a target.
      {u"http://paramuser/42", {"room.locate(42)"}},
      {u"http://paramuser/50", {}},
      {u"http://paramuser/0", {}},
      {u"http://paramuser/4294967296", {}},
      {u"http://param/Unknown/1/2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.href));
    Fixture f;
    f.click(c.href);
    EXPECT_EQ(f.port_calls(), c.ports);
  }
}

TEST(ChatActions, TheUserMenuOpensForKnownUsersOnly) {
  Fixture f;
  // The event is built by hand because the menu also needs the point of the click, which must
  // arrive unchanged at Popup.
  LinkEvent e;
  e.kind = LinkEvent::Kind::PopupUserMenu;
  e.number = kFriend;
  e.at = {10, 20};
  f.actions.OnLink(e);
  EXPECT_EQ(f.port_calls(), (Calls{"members.locate(40)", "menu.popup(40@10,20)"}));
  // The check for a known user comes before the member list is touched, so a stranger causes
  // neither a locate nor a menu.
  f.actions.DoPopupUserMenu(kStranger, {1, 2});
  EXPECT_EQ(f.port_calls(), Calls{});
}

TEST(ChatActions, EnvelopeAndAppLinksGoToTheGiftSide) {
  Fixture f;
  f.click(u"http://param/VTHONGBAO/17");
  // The first number, 18, does not appear in the result: number is 201 and item_id is 5. The
  // actions pass these events on and ask nothing of the engine themselves.
  f.click(u"http://param/OpenApp/18/201/5");
  EXPECT_EQ(f.port_calls(), (Calls{"gift.link(red-envelope,17,0)", "gift.link(open-app,201,5)"}));
  EXPECT_EQ(f.engine_calls(), Calls{});
}

// ---------------------------------------------------------------- targets

TEST(ChatActions, ChatAndGiftTargets) {
  struct Case {
    const char* name;
    uint32_t id;
    const char16_t* nick;
    // Ends up as the last figure of the port calls: 1 selects the user as the target, 0 just
    // updates a user who is already there.
    bool is_add;
    Calls ports;
  };
  // A user who has left is removed from all three places even though is_add is true. The own user,
  // a mic keeper and a nickname of nothing but white space leave the targets as they were.
  const Case cases[] = {
      {"own user", kOwn, u"自己", true, {}},
      {"gone", kStranger, u"某人", true, {"centre.untarget(50)", "centre.gift-remove(50)", "windows.gone(50)"}},
      {"mic keeper", kMicKeeper, u"麦手", true, {}},
      {"blank nick", kFriend, u" \t", true, {}},
      {"added", kFriend, u"甲", true,
       {"centre.target(40,甲,1)", "centre.gift-user(40,甲,1)", "windows.dialog-user(40,甲,1)"}},
      // A state change renames the chat target and the gift panel's entry
      // (with the engine's nickname) without selecting the user there.
      {"renamed", kFriend, u"新名", false,
       {"centre.target(40,新名,0)", "centre.gift-user(40,甲,0)", "windows.dialog-user(40,新名,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.actions.SetChatGiftTarget(c.id, c.nick, c.is_add);
    EXPECT_EQ(f.port_calls(), c.ports);
  }
}

TEST(ChatActions, ChoosingAUserLocatesItAndTargetsOthersButMicKeepers) {
  Fixture f;
  // The nickname handed in is not used for a user the engine knows: the targets get 甲 from the
  // engine.
  f.actions.DoSelectUser(kFriend, u"ignored");
  EXPECT_EQ(f.port_calls(), (Calls{"members.locate(40)", "centre.target(40,甲,1)", "centre.gift-user(40,甲,1)",
                                   "windows.dialog-user(40,甲,1)"}));
  f.actions.DoSelectUser(kMicKeeper, u"麦手");
  f.actions.DoSelectUser(kOwn, u"自己");
  // An absent user is still located in the member list, but the targets are not cleared, which
  // SetChatGiftTarget would do for the same ID.
  f.actions.DoSelectUser(kStranger, u"某人");
  EXPECT_EQ(f.port_calls(), (Calls{"members.locate(42)", "members.locate(1001)", "members.locate(50)"}));
}

TEST(ChatActions, AStateChangeReachesTheTargetsThroughTheActions) {
  Fixture f;
  GiftLineQueue queue;
  RoomPorts ports = f.ports.ports();
  // Closes the loop: the controller hands user state changes to these actions, which then write to
  // the same recording ports.
  ports.chat_targets = &f.actions;
  RoomController room{&f.engine_slot, ports, queue, nullptr};
  room.On(UpdateUserStateMsg{kMicKeeper});
  room.On(UpdateUserStateMsg{kFriend});
  Calls targets;
  // The controller may log other port calls for the same messages. Just the centre and windows
  // entries concern the targets, so the rest is left out.
  for (const auto& call : f.port_calls()) {
    if (call.starts_with("centre.") || call.starts_with("windows.")) targets.push_back(call);
  }
  // The mic keeper's message leaves no trace here, and the friend's calls end in 0, so a state
  // change updates the targets without selecting anybody.
  EXPECT_EQ(targets, (Calls{"centre.target(40,甲,0)", "centre.gift-user(40,甲,0)", "windows.dialog-user(40,甲,0)"}));
}

// ---------------------------------------------------------------- horn, notice, title, cheer

TEST(ChatActions, HornsNoticesRoomTextsAndCheers) {
  struct Case {
    const char* name;
    uint8_t level;
    uint8_t mng;
    // Sets the own user's usCanSendHorn state. Without it a horn is refused as banned.
    bool may_horn;
    // A plain function pointer is enough because the lambdas below capture nothing; all they need
    // is the RoomChatActions passed in.
    void (*act)(RoomChatActions&);
    Calls engine;
  };
  // Notices need manager level 2 and room texts level 3. Empty text is refused for horns and
  // notices but accepted for a room text, where it clears the announcement. DoSendSetRoomMsg takes
  // the text before the kind, while the engine's call records the kind first.
  const Case cases[] = {
      {"horn banned", 3, 0, false, [](RoomChatActions& a) { a.DoSendHorn(7, true, u"喇叭"); }, {tip("您被禁止发送喇叭！")}},
      {"horn empty", 3, 0, true, [](RoomChatActions& a) { a.DoSendHorn(7, true, u""); }, {tip("内容不能为空！")}},
      {"horn illegal", 3, 0, true, [](RoomChatActions& a) { a.DoSendHorn(7, true, u"Script"); },
       {tip("发送内容包含非法字符！")}},
      {"horn", 3, 0, true, [](RoomChatActions& a) { a.DoSendHorn(8, false, u"喇叭"); }, {"SendHorn(8,0,喇叭)"}},
      {"notice below level 2", 3, 1, true, [](RoomChatActions& a) { a.DoSendNotice(4, u"公告", false); },
       {tip("只有管理员才能使用广播！")}},
      {"notice empty", 3, 2, true, [](RoomChatActions& a) { a.DoSendNotice(4, u"", false); }, {tip("内容不能为空！")}},
      {"notice illegal", 3, 2, true, [](RoomChatActions& a) { a.DoSendNotice(4, u"XSS:Expression", false); },
       {tip("发送内容包含非法字符！")}},
      {"notice", 3, 2, true, [](RoomChatActions& a) { a.DoSendNotice(5, u"公告", false); }, {"SendNotice(5,公告,0,0)"}},
      {"notice preview", 3, 2, true, [](RoomChatActions& a) { a.DoSendNotice(4, u"公告", true); },
       {"SendNotice(4,公告,0,1)"}},
      {"broadcast button below level 2", 3, 1, true, [](RoomChatActions& a) { a.ShowRoomNotice(); },
       {tip("只有管理员才能使用广播！")}},
      {"title at level 2", 3, 2, true, [](RoomChatActions& a) { a.DoSendSetRoomMsg(u"新公告\r\n", 1); },
       {tip("您没有发布房间公告的权限！")}},
      {"title", 3, 3, true, [](RoomChatActions& a) { a.DoSendSetRoomMsg(u"新公告\r\n", 1); },
       {"SendSetRoomMsg(1,新公告\r\n)"}},
      {"empty announcement", 3, 3, true, [](RoomChatActions& a) { a.DoSendSetRoomMsg(u"", 2); }, {"SendSetRoomMsg(2,)"}},
      {"title illegal", 3, 3, true, [](RoomChatActions& a) { a.DoSendSetRoomMsg(u"<script>", 1); },
       {tip("发送内容包含非法字符！")}},
      {"cheer as guest", 0, 0, true, [](RoomChatActions& a) { a.DoSendAccalim(40); }, {tip("游客不能喝彩")}},
      {"cheer", 1, 0, true, [](RoomChatActions& a) { a.DoSendAccalim(40); }, {"SendAccalim(40)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.own(c.level, c.mng);
    if (c.may_horn) f.engine->set_user_state(kOwn, common::TUserStateType::usCanSendHorn);
    c.act(f.actions);
    EXPECT_EQ(f.engine_calls(), c.engine);
  }
  Fixture f;
  f.own(3, 2);
  // Success opens a dialog through a port and makes no engine call, so it is checked here and not
  // in the table.
  f.actions.ShowRoomNotice();
  EXPECT_EQ(f.port_calls(), (Calls{"notice.show"}));
  f.own(3, 3);
  EXPECT_TRUE(f.actions.DoCheckEditRoomMsg());
}

// ---------------------------------------------------------------- emoticons

TEST(ChatActions, EmoticonGroupsFollowTheUserLevel) {
  struct Case {
    int index;
    uint8_t level;
    bool allowed;
    const char* tip;
  };
  // Group 1 opens at user level 4 and group 2 at level 9, each tested on both sides of its limit.
  // Groups 0 and 3 are open even to level 0.
  const Case cases[] = {
      {0, 0, true, nullptr},
      {1, 3, false, "您不能使用VIP表情，办理会员享受更多特权！"},
      {1, 4, true, nullptr},
      {2, 8, false, "您不能使用贵族表情，办理会员享受更多特权！"},
      {2, 9, true, nullptr},
      {3, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.level));
    Fixture f;
    f.own(c.level);
    EXPECT_EQ(f.actions.DoCheckEmotionLevel(c.index), c.allowed);
    EXPECT_EQ(f.engine_calls(), c.tip ? Calls{tip(c.tip)} : Calls{});
  }
}

TEST(ChatActions, PickerAndQuickReplyPlacement) {
  struct Case {
    const char* name;
    // The width of the anchor comes first, then its position on the screen.
    PickerAnchor anchor;
    EmotionWindow type;
    ScreenPoint at;
  };
  const ScreenSize picker{465, 238};
  // The picker sits above the anchor: 700 - 238 = 462, or 452 with the extra 10 for dialogs. An
  // anchor narrower than 465 lines up the right edges, 400 + 300 - 465 = 235; 50 + 100 - 465 is
  // negative and becomes 0. At y = 100 there is no room above, so the picker keeps the anchor's
  // own y.
  const Case cases[] = {
      {"wide anchor", {600, {400, 700}}, EmotionWindow::Chat, {400, 462}},
      {"narrow anchor ends at its right", {300, {400, 700}}, EmotionWindow::Chat, {235, 462}},
      {"narrow anchor at the left edge", {100, {50, 700}}, EmotionWindow::Chat, {0, 462}},
      {"dialogs lift it 10 more", {600, {400, 700}}, EmotionWindow::Horn, {400, 452}},
      {"no room above: from the centre down", {600, {400, 100}}, EmotionWindow::Notice, {400, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceEmotionPicker(c.anchor, picker, c.type), c.at);
  }
  // The same rule as for the quick-reply button, with another size: 500 - 300 + 20 = 220 and 400 -
  // 200 - 20 = 180.
  EXPECT_EQ(PlaceQuickReply({500, 400}, {300, 200}), (ScreenPoint{220, 180}));

  // The picker opens at its anchor; a dialog that does not exist has none.
  Fixture f;
  f.ports.tool_bar = PickerAnchor{600, {400, 700}};
  // Chat uses the tool bar's anchor. The Notice and Horn calls after it must log nothing, since
  // notice_bar is still empty and the horn port is null; the second entry expected comes from the
  // last call, once notice_bar is set.
  f.actions.ShowEmotionForm(EmotionWindow::Chat);
  f.actions.ShowEmotionForm(EmotionWindow::Notice);
  f.actions.ShowEmotionForm(EmotionWindow::Horn);
  f.later.notice_bar = PickerAnchor{600, {400, 700}};
  f.actions.ShowEmotionForm(EmotionWindow::Notice);
  EXPECT_EQ(f.port_calls(), (Calls{"picker.show(0@400,462)", "picker.show(1@400,452)"}));

  // Picks go to the input the picker serves.
  EXPECT_TRUE(f.actions.DoChatInsertEmotion(u"/e/3.gif"));
  EXPECT_TRUE(f.actions.DoNoticeInsertEmotion(u"/e/4.gif"));
  EXPECT_FALSE(f.actions.DoHornInsertEmotion(u"/e/5.gif"));
  EXPECT_EQ(f.port_calls(), (Calls{"centre.insert(/e/3.gif)", "notice.insert(/e/4.gif)"}));
}

// ---------------------------------------------------------------- the automatic reply

TEST(ChatActions, AutomaticReplyOnlyWhenConfigured) {
  Fixture f;
  // The default configuration has AutoReply off, so nothing is sent.
  f.actions.CheckAutoReply(kFriend);
  EXPECT_EQ(f.engine_calls(), Calls{});
  common::TRoomConfig room;
  // AutoReplyStr is still empty at this point, so the first reply uses the built-in text; the
  // second uses the configured one. Both go out as type 6 without a local echo.
  room.AutoReply = true;
  f.config->SetRoomConfig(room);
  f.actions.CheckAutoReply(kFriend);
  room.AutoReplyStr = u"稍等";
  f.config->SetRoomConfig(room);
  f.actions.CheckAutoReply(kFriend);
  EXPECT_EQ(f.engine_calls(), (Calls{"SendChatMessage(40,6,我有事离开一会儿，稍后回复你...)", "SendChatMessage(40,6,稍等)"}));
  // With no configuration in the slot there is no reply, even though AutoReply was on in the one
  // just removed.
  f.config_slot.reset();
  f.actions.CheckAutoReply(kFriend);
  EXPECT_EQ(f.engine_calls(), Calls{});
}

// The engine thread replies while the user-interface thread changes the
// configuration (a ThreadSanitizer run shows the copy is taken safely).
TEST(ChatActions, AutomaticReplyOnTheEngineThreadWhileTheConfigurationChanges) {
  Fixture f;
  constexpr int kRounds = 300;
  // Holds both threads until each is ready, so that the replies and the configuration changes
  // overlap.
  std::latch start(2);
  std::thread engine_thread([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) f.actions.CheckAutoReply(kFriend);
  });
  start.arrive_and_wait();
  for (int i = 0; i < kRounds; ++i) {
    common::TRoomConfig room;
    room.AutoReply = true;
    // Switches between a custom text and an empty one, which calls for the built-in text. A reply
    // built from a half-changed configuration would match neither of the two texts accepted below.
    room.AutoReplyStr = i % 2 == 0 ? u"稍等片刻，马上回来" : u"";
    f.config->SetRoomConfig(room);
  }
  // The record is examined after the join, when the engine thread can add no more calls.
  engine_thread.join();
  // The number of replies is left open: those made before the first SetRoomConfig find AutoReply
  // off and send nothing.
  const auto calls = f.engine->record.named("SendChatMessage");
  for (const auto& c : calls) {
    EXPECT_TRUE(c.args == "40,6,稍等片刻，马上回来" || c.args == "40,6,我有事离开一会儿，稍后回复你...") << c.args;
  }
  // Once the configuration says so, every later reply goes out.
  f.engine->record.clear();
  f.actions.CheckAutoReply(kFriend);
  EXPECT_EQ(f.engine->record.named("SendChatMessage").size(), 1u);
}

// ---------------------------------------------------------------- window messages

TEST(ChatActions, PostsReachTheHallAndTheRoomWindowAfterTheCaller) {
  platform::FakeUiThread ui;
  // Guards got, which the message handlers fill on the user-interface thread while the test thread
  // reads it.
  std::mutex m;
  std::vector<std::string> got;
  auto record = [&](const char* who) {
    // who is captured by value because it is a parameter that is gone once record returns. The
    // handler refers to m and got, so both must outlive the registrations.
    return [&, who](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
      std::lock_guard lock(m);
      got.push_back(std::string(who) + ":" + std::to_string(msg) + "," + std::to_string(w) + "," + std::to_string(l));
      return 0;
    };
  };
  const platform::WindowHandle hall = platform::register_target(ui.dispatcher(), record("hall"));
  const platform::WindowHandle room = platform::register_target(ui.dispatcher(), record("room"));
  WindowMessagePosts posts([&] { return hall; }, room);
  // The lock is taken after both posts, so a handler run directly inside a post would not
  // deadlock; it would leave an entry in got and fail the check.
  ui.run([&] {
    posts.PostEnterRoom(7002);
    posts.PostLocateUser(40);
    std::lock_guard lock(m);
    EXPECT_TRUE(got.empty());  // nothing runs inside the caller
  });
  // An empty task queued behind the two posted messages; when it has run, they have been handled.
  ui.run([] {});
  {
    std::lock_guard lock(m);
    // The ID travels in the first message parameter and the second stays 0. The message numbers
    // are fixed here because the receiving windows must agree on them.
    EXPECT_EQ(got, (Calls{"hall:2027,7002,0", "room:2024,40,0"}));
  }
  // The handlers refer to local variables of this test, so both targets are removed before those
  // go out of scope.
  platform::unregister_target(hall);
  platform::unregister_target(room);
}

}  // namespace
}  // namespace client::room
