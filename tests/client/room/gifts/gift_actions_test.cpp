// The room's gift actions over a recording engine and recording windows: the
// give and firework checks, the buy count, the apps (bag, clock, envelope,
// web apps), red envelopes, the singer doll, the firework effect and the
// envelope and app links.

#include <gtest/gtest.h>

#include <array>

#include <fstream>
#include <string>
#include <vector>

#include "client/base/AppList.h"
#include "client/room/gifts/RoomGiftActions.h"
#include "platform/Text.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using Calls = std::vector<std::string>;

// The fixture gives kOwn to the signed-in user and adds kFriend as the one other user in the room,
// so another id, such as 777 in the doll test, belongs to nobody.
constexpr uint32_t kOwn = 1001;
constexpr uint32_t kFriend = 40;

// Recorder keeps its calls as UTF-8 strings, so the UTF-16 texts it is handed pass through here
// first. Written before a parenthesis, u8 is an ordinary identifier; only directly before a quote
// would it be a literal prefix.
std::string u8(std::u16string_view t) {
  return platform::to_utf8(t);
}

// One object plays the gift windows, the firework effect and the question box, so calls to all
// three land in one list and their relative order is checked too, as in "add" before "text".
class Recorder final : public GiftWindows, public ISlideEffect, public TipDialog {
 public:
  Calls calls;
  // What GetActive answers. A test sets it to choose between extending a running effect and
  // starting a new one.
  bool active = false;
  // The reply AskYes gives; it starts as no, so a test that wants the gift sent has to set it.
  bool answer = false;

  void ShowBag() override { calls.push_back("bag"); }
  void ShowClock() override { calls.push_back("clock"); }
  void ShowHongBao(int64_t money) override { calls.push_back("hongbao(" + std::to_string(money) + ")"); }
  void ShowWebApp(const WebAppRequest& r) override {
    // The expected strings in the tests depend on this layout: caption, width x height, scroll
    // bars, address.
    calls.push_back("web(" + u8(r.caption) + "," + std::to_string(r.width) + "x" + std::to_string(r.height) + "," +
                    (r.scroll_bars ? "scroll" : "noscroll") + "," + u8(r.url) + ")");
  }
  bool GetActive() const override { return active; }
  void AddTimes(int32_t times, int32_t max_times) override {
    calls.push_back("add(" + std::to_string(times) + "," + std::to_string(max_times) + ")");
  }
  // Only the last part of the path is kept, so "/res/Fireworks" from the fixture is logged as
  // "Fireworks".
  void InitSlidForm(const std::filesystem::path& frames, int32_t interval) override {
    calls.push_back("init(" + frames.filename().string() + "," + std::to_string(interval) + ")");
  }
  void SetBottomText(std::u16string_view text) override { calls.push_back("text(" + u8(text) + ")"); }
  void ShowSlidForm(int32_t times) override { calls.push_back("show(" + std::to_string(times) + ")"); }
  bool AskYes(std::u16string_view text) override {
    // Logged before the answer is given, so a declined question still leaves its entry.
    calls.push_back("ask(" + u8(text) + ")");
    return answer;
  }
};

// Each entry serves one case of the Apps test: 201 names no scroll bar setting and is expected to
// get them, 202 writes its flag as 1 and its scheme in capitals, 203 is no web app, and 204 and
// 205 have schemes other than http and https.
constexpr const char* kAppXml = R"(<config>
  <item><id>100</id><name>红包</name></item>
  <item><id>201</id><name>行情</name><width>640</width><height>480</height><isweb>true</isweb>
        <url>http://127.0.0.1:8080/app/quotes</url></item>
  <item><id>202</id><name>投票</name><width>300</width><height>200</height><isweb>1</isweb>
        <url>HTTPS://example.test/vote</url><usescrollbars>false</usescrollbars></item>
  <item><id>203</id><name>本地</name><isweb>false</isweb><url>http://127.0.0.1/x</url></item>
  <item><id>204</id><name>文件</name><isweb>true</isweb><url>file:///etc/passwd</url></item>
  <item><id>205</id><name>脚本</name><isweb>true</isweb><url>javascript:alert(1)</url></item>
</config>)";

// Members are built from top to bottom and destroyed in reverse. The actions hold pointers to slot
// and rec and lambdas that reach apps and in_hall, so they have to stay the last member.
struct Fixture {
  resource_test::TestKey key;
  testing_support::TempDir dir;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> slot;
  Recorder rec;
  AppList apps{dir.path(), ResourceFiles::Disk(), {}};
  // Read through a lambda at the time of the call, so a test may change it after the fixture is
  // built.
  bool in_hall = false;
  // The same recorder is passed three times, once for each interface. The addresses and the
  // captured this tie the actions to this very object, so a fixture must not be copied or moved.
  RoomGiftActions actions{RoomGiftActions::Deps{&slot, &rec, &rec, &rec, [this] { return &apps; },
                                                [this] { return in_hall; }, "/res/Fireworks"}};

  // hidden sets the own user's online state, which the hide flags of gifts, fireworks and
  // envelopes are checked against; money is what the buy count and the envelope window work from.
  explicit Fixture(bool hidden = false, int64_t money = 1000) {
    // The actions were given the slot's address, not the engine, so the engine can be stored after
    // they are built.
    slot.store(engine);
    common::TUserInRoomInfo own{};
    own.UserID = kOwn;
    own.NickName = u"我";
    own.UserMoney = money;
    own.State.OnLineState = hidden ? common::TOnlineState::osHide : common::TOnlineState::osOnline;
    engine->set_own(own);
    common::TUserInRoomInfo friend_user{};
    friend_user.UserID = kFriend;
    friend_user.NickName = u"甲";
    engine->add_user(friend_user);
    common::TUserInHallInfo me{};
    me.UserID = kOwn;
    me.szPassword = u"e14fcd72fc01736928c70c08a0328de5";
    engine->set_me(me);
    common::TRoomInfo room{};
    room.RoomID = 7001;
    engine->set_room(room);
    // The directory is new for each fixture, so the list has to be written before Load; the other
    // way round there would be no file to read.
    resource_test::write_encrypted(dir / "AppList.xml", kAppXml);
    apps.Load();
  }
  // Returns the engine calls since the last time and forgets them, so each comparison covers one
  // stretch of the test. Tips show up here too, since they go out through the engine.
  Calls engine_calls() {
    Calls out;
    for (const auto& c : engine->record.calls()) out.push_back(c.name + "(" + c.args + ")");
    engine->record.clear();
    return out;
  }
  Calls window_calls() {
    Calls out = std::move(rec.calls);
    // A moved-from vector is valid but its content is unspecified; clear makes it certainly empty
    // for the next stretch.
    rec.calls.clear();
    return out;
  }
};

std::string tip(const char* text) {
  return std::string("ShowTips(") + text + ")";
}

// In the log SendGift reads receiver, gift, count, words, hide, and SendFire reads type, hide,
// words, count, gift. Gift 401 goes out as type 1 and 413 as type 0, and both drop the receiver.
// Fireworks stop at 99 and other gifts at 9999.
TEST(GiftActions, GiveChecks) {
  const struct {
    const char* name;
    uint32_t receiver;
    int32_t gift;
    int32_t count;
    bool hide;
    // Either this or the hide argument is enough to set the hide flag in the sent call.
    bool own_hidden;
    Calls engine;
  } cases[] = {
      {"both 0", 0, 0, 1, false, false, {tip("礼物点击无效！")}},
      {"401 x 99", 0, 401, 99, false, false, {"SendFire(1,0,,99,401)"}},
      {"401 x 100", 0, 401, 100, false, false, {tip("烟花最多不能超过99个！")}},
      {"413 with a receiver", 40, 413, 5, false, false, {"SendFire(0,0,,5,413)"}},
      {"10 x 9999", 40, 10, 9999, false, false, {"SendGift(40,10,9999,,0)"}},
      {"10 x 10000", 40, 10, 10000, false, false, {tip("礼物数量最多不能超过9999个！")}},
      {"receiver 0", 0, 10, 1, false, false, {tip("请选择赠送人！")}},
      {"count 0", 40, 10, 0, false, false, {tip("赠送数量至少为1！")}},
      {"count -5", 40, 10, -5, false, false, {tip("赠送数量至少为1！")}},
      {"fireworks -5", 0, 401, -5, false, false, {tip("赠送数量至少为1！")}},
      {"own hidden: hidden gift", 40, 10, 1, false, true, {"SendGift(40,10,1,,1)"}},
      {"own hidden: hidden fire", 0, 401, 1, false, true, {"SendFire(1,1,,1,401)"}},
      {"secret box", 40, 10, 2, true, false, {"SendGift(40,10,2,,1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.own_hidden);
    f.actions.DoGiveGift(c.receiver, c.gift, c.count, u"", c.hide);
    // The whole list is compared, so a refused row also proves that nothing was sent beside the
    // tip.
    EXPECT_EQ(f.engine_calls(), c.engine);
  }
  Fixture f;
  // Called directly, without DoGiveGift in front, DoSendFire has to keep the range of 1 to 99 by
  // itself.
  f.actions.DoSendFire(0, false, 100, 413);
  f.actions.DoSendFire(0, false, 0, 413);
  EXPECT_EQ(f.engine_calls(), (Calls{tip("烟花最多不能超过99个！"), tip("赠送数量至少为1！")}));
}

// Whole gifts only: 1000 / 300 gives 3 and the remaining 100 buys nothing. A price of 0 means no
// limit. The temporary fixture lives until the end of its statement, so the pointers inside its
// actions stay valid during the call.
TEST(GiftActions, BuyCount) {
  EXPECT_EQ(Fixture(false, 1000).actions.DoGetBuyCount(300), 3);
  EXPECT_EQ(Fixture(false, 299).actions.DoGetBuyCount(300), 0);
  EXPECT_EQ(Fixture(false, 0).actions.DoGetBuyCount(0), INT64_MAX);
}

TEST(GiftActions, Apps) {
  const struct {
    const char* name;
    int32_t app;
    // Passed on to a web app as ItemId in its address.
    int32_t item;
    Calls windows;
    Calls engine;
  } cases[] = {
      {"bag", 1, 0, {"bag"}, {"GetVoiceCount()"}},
      {"clock", 2, 0, {"clock"}, {}},
      {"envelope", 100, 0, {"hongbao(1000)"}, {}},
      {"web app",
       201,
       5,
       {"web(行情,640x480,scroll,http://127.0.0.1:8080/app/quotes?RoomId=7001&UserID=1001&UserPass="
        "e14fcd72fc01736928c70c08a0328de5&ItemId=5)"},
       {}},
      {"no scroll bars",
       202,
       0,
       {"web(投票,300x200,noscroll,HTTPS://example.test/vote?RoomId=7001&UserID=1001&UserPass="
        "e14fcd72fc01736928c70c08a0328de5&ItemId=0)"},
       {}},
      {"unknown", 999, 0, {}, {}},
      {"not a web app", 203, 0, {}, {}},
      {"file address", 204, 0, {}, {}},
      {"script address", 205, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.actions.DoOpenApp(c.app, c.item);
    EXPECT_EQ(f.window_calls(), c.windows);
    // Rows with two empty lists require complete silence: no window and no tip either.
    EXPECT_EQ(f.engine_calls(), c.engine);
  }
}

TEST(GiftActions, Fireworks) {
  const struct {
    const char* name;
    // In the hall the effect is skipped altogether, whatever the other columns say.
    bool in_hall;
    bool active;
    // 1 is announced as large and 0 as small fireworks. Another value, such as 2, still runs the
    // effect but with an empty text, which replaces one left from an earlier run.
    uint8_t type;
    const char16_t* sender;
    Calls windows;
  } cases[] = {
      {"in hall", true, false, 1, u"甲", {}},
      {"idle", false, false, 1, u"甲", {"init(Fireworks,90)", "text(甲放了3个大烟花)", "show(4)"}},
      {"small", false, false, 0, u"甲", {"init(Fireworks,90)", "text(甲放了3个小烟花)", "show(4)"}},
      {"active", false, true, 1, u"甲", {"add(2,100)", "text(甲放了3个大烟花)"}},
      {"type 2", false, false, 2, u"甲", {"init(Fireworks,90)", "text()", "show(4)"}},
      // The sender's name is text, never markup: the port shows it as such.
      {"markup", false, true, 0, u"<b>x", {"add(2,100)", "text(<b>x放了3个小烟花)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.in_hall = c.in_hall;
    f.rec.active = c.active;
    f.actions.DoShowFireWorks(ShowFireWorksMsg{c.sender, c.type, 3});
    EXPECT_EQ(f.window_calls(), c.windows);
  }
}

TEST(GiftActions, EnvelopesAndDoll) {
  {
    Fixture f(true);
    f.actions.DoSendHongBao(1, 1'000'000, 10, u"恭喜");
    // Id 0 is no envelope: the expected list holds only the request for 7.
    f.actions.DoGoHongBao(0);
    f.actions.DoGoHongBao(7);
    EXPECT_EQ(f.engine_calls(), (Calls{"SendHongBao(1,1001,1000000,10,恭喜,1)", "SendReciveHongBao(7)"}));
  }
  {
    Fixture f;
    f.rec.answer = true;
    f.actions.DoSendWawa(kFriend);
    EXPECT_EQ(f.window_calls(), (Calls{"ask(您是否送给甲一个歌手娃娃？)"}));
    EXPECT_EQ(f.engine_calls(), (Calls{"SendGift(40,103,1,,0)"}));
    f.rec.answer = false;
    // Declined: the question is still asked, hence one window call, but no gift goes out.
    f.actions.DoSendWawa(kFriend);
    EXPECT_EQ(f.window_calls().size(), 1u);
    EXPECT_EQ(f.engine_calls(), Calls{});
    f.actions.DoSendWawa(777);  // unknown: no question
    EXPECT_EQ(f.window_calls(), Calls{});
    EXPECT_EQ(f.engine_calls(), Calls{});
  }
}

TEST(GiftActions, Links) {
  Fixture f;
  LinkEvent e;
  e.kind = LinkEvent::Kind::GoHongBao;
  e.number = 12;
  f.actions.OnLink(e);
  e.kind = LinkEvent::Kind::OpenApp;
  e.number = 201;
  e.item_id = 5;
  f.actions.OnLink(e);
  // The number 201 and item 5 are still in the event from the step before, so only the kind can
  // keep this one from opening the app again.
  e.kind = LinkEvent::Kind::Select;  // not the gift side's
  f.actions.OnLink(e);
  EXPECT_EQ(f.engine_calls(), (Calls{"SendReciveHongBao(12)"}));
  const Calls windows = f.window_calls();
  ASSERT_EQ(windows.size(), 1u);
  // A fragment is enough here; the Apps test compares the whole address.
  EXPECT_NE(windows[0].find("ItemId=5"), std::string::npos);
}

}  // namespace
}  // namespace client::room

namespace client::room {
namespace {

TEST(GiftActions, BagBatchRunwayAndExchange) {
  Fixture f;
  f.actions.DoSendVoice(kFriend, 9);
  // The array has a fixed 200 places, and those not listed are zero. The count argument says how
  // many are chosen, so with 2 the third id, 2003, stays behind although it is filled in.
  const std::array<uint32_t, 200> slots{2001, 2002, 2003};
  f.actions.DoBatchSendGift(10, 5, 2, slots);  // only the chosen ids go out
  f.actions.DoBatchSendGift(10, 5, 0, slots);
  f.actions.DoSendRunwayGift(kOwn, 10, 1, u"你好", false);
  f.actions.DoSendRunwayGift(kFriend, 10, 3, u"生日快乐", true);
  f.actions.DoExchangeTick(0);
  f.actions.DoExchangeTick(500);
  // Seven calls leave five entries: a batch with nobody chosen and an exchange of 0 send nothing,
  // and the gift to oneself becomes a tip.
  EXPECT_EQ(f.engine_calls(),
            (Calls{"SendVoice(40,9)", "BatchSendGift(10,5,2001,2002)", tip("不能给自己发送礼物！"),
                   "SendGift(40,10,3,生日快乐,1)", "SendTickToMoney(500)"}));
}

}  // namespace
}  // namespace client::room
