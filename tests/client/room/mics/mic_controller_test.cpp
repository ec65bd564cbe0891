// The room's mic views over a recording engine, recording views and fake
// panels.

#include "client/room/mics/MicController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/client/av/core/FakeAVPanel.h"

using client::room::MicController;
using client::room::MicControllerPorts;
using common::TMicState;
using common::TSetPubMicType;
using common::TUserStateType;
using testing::ElementsAre;

namespace {

// Builds a room user from the fields the tests vary; `u{}` leaves the rest zeroed, so a test that
// needs a special level or a mic state sets it afterwards.
common::TUserInRoomInfo user(uint32_t id, const char16_t* nick, uint8_t level, uint8_t mng,
                             common::TOnlineState online = common::TOnlineState::osOnline) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.UserLevel.set_raw(level);
  u.State.MngLevel.set_raw(mng);
  u.State.OnLineState = online;
  return u;
}

// An open mic record with a relay address. The address is stored lowest byte first: 0x0100007F
// reads 7F 00 00 01, which the panel logs as 127.0.0.1. The mic time stays zero, so a frame
// started from this record runs no countdown unless a test sets `MicTick`.
common::TUserMicInfo mic(uint8_t id, uint32_t user_id) {
  common::TUserMicInfo m{};
  m.MicID = id;
  m.UserID = user_id;
  m.ProxyerCTIP = 0x0100007F;
  m.ProxyerPort = 9100;
  m.IsOpen = true;
  return m;
}

// Answers queries from plain fields that a test fills in, and appends each command to `calls` as
// text. Tests compare that list exactly, so both a missing command and a wrong order fail.
struct Engine final : client::room::MicEngine {
  std::map<uint32_t, common::TUserInRoomInfo> users;
  uint32_t own_id = 1001;
  std::map<uint8_t, common::TUserMicInfo> mics;
  common::TUserMicInfo p2p_peer{};
  common::TUserMicInfo p2p_own{};
  common::TUserMicInfo private_mic{};
  std::vector<std::string> calls;
  std::map<uint32_t, bool> sends_video;

  std::optional<common::TUserInRoomInfo> FindUser(uint32_t id) override {
    auto it = users.find(id);
    if (it == users.end()) return std::nullopt;
    return it->second;
  }
  // `at` throws when the own user is absent; the fixture's constructor adds 1001 for this.
  common::TUserInRoomInfo Own() override { return users.at(own_id); }
  // A mic without a record is reported as held by user 0, which is how a free mic looks.
  common::TUserMicInfo GetMicInfo(uint8_t id) override { return mics.count(id) ? mics[id] : mic(id, 0); }
  common::TUserMicInfo GetP2PMicInfo(bool is_me) override { return is_me ? p2p_own : p2p_peer; }
  common::TUserMicInfo GetPrivateMicInfo() override { return private_mic; }
  void ReSetP2PMic() override { calls.push_back("ReSetP2PMic"); }
  uint32_t GetMyNetType() override { return 1; }
  // States count as set by default; sending video can be switched off per user through
  // `sends_video`.
  bool CheckUserState(uint32_t id, TUserStateType s) override {
    if (s == TUserStateType::usSendVedio) return !sends_video.count(id) || sends_video[id];
    return true;
  }
  void SetUserStateData(uint32_t id, TUserStateType s, bool v) override {
    calls.push_back("SetUserStateData " + std::to_string(id) + " " + std::to_string(static_cast<int>(s)) +
                    (v ? " 1" : " 0"));
  }
  void SetMyStateData(TUserStateType s, bool v) override {
    calls.push_back("SetMyStateData " + std::to_string(static_cast<int>(s)) + (v ? " 1" : " 0"));
  }
  void SendChangeMyState() override { calls.push_back("SendChangeMyState"); }
  void UpMicRequest(TMicState k) override { calls.push_back("UpMicRequest " + std::to_string(static_cast<int>(k))); }
  void DownMicRequest() override { calls.push_back("DownMicRequest"); }
  // "open" and "manage" are appended when true, so "SetUserPublicMic 1 1 0" means mic 1, type 1,
  // tick 0 and both flags false.
  void SetUserPublicMic(uint8_t id, TSetPubMicType t, uint32_t tick, bool open, bool manage) override {
    calls.push_back("SetUserPublicMic " + std::to_string(id) + " " + std::to_string(static_cast<int>(t)) + " " +
                    std::to_string(tick) + (open ? " open" : "") + (manage ? " manage" : ""));
  }
  void ShowTips(std::u16string_view tip) override { calls.push_back("tip " + platform::to_utf8(tip)); }
  void SendAVState(uint8_t id, bool audio, bool video) override {
    calls.push_back("SendAVState " + std::to_string(id) + (audio ? " 1" : " 0") + (video ? " 1" : " 0"));
  }
  std::u16string RoomRtmpUrl() override { return u""; }
};

// Wraps a real receive model around a fake panel, so the tests exercise the model's own button and
// text logic and see the panel calls it causes.
struct View final : client::room::MicRecvView {
  View(platform::Clock& clock, std::vector<std::string>& log, uint32_t id)
      : model(panel, clock, 0), log(log), id(id) {}
  av::RecvMicFrameModel& Model() override { return model; }
  void Place(int l, int t) override { left = l, top = t; }
  void ShowView() override { shown = true; }
  void StopRecvAV() override { model.StopRecvAV(); }
  void HideView() override { shown = false; }
  void SetWaveOutVolume(int32_t v) override { model.SetWaveOutVolume(v); }
  // Just logs. The host keeps owning the view, so a test may still look at it after the controller
  // has let it go.
  void Dispose() override { log.push_back("dispose " + std::to_string(id)); }
  // Has to be declared before `model`, which is constructed with it: members are built in
  // declaration order, whatever the initializer list says.
  av_test::FakeAVPanel panel;
  av::RecvMicFrameModel model;
  std::vector<std::string>& log;
  uint32_t id;
  int left = -1, top = -1;
  bool shown = false;
};

// The own private send frame as the room window makes it.
struct SendView final : client::room::MicSendView {
  explicit SendView(platform::Clock& clock) : model(panel, clock, 0) {}
  av::SendMicFrameModel& Model() override { return model; }
  // Without a top the old value stays, so a `top` of -1 proves that the controller passed none.
  void Place(int l, std::optional<int> t) override {
    left = l;
    if (t) top = *t;
  }
  void ShowView() override { shown = true; }
  void HideView() override { shown = false; }
  av_test::FakeAVPanel panel;
  av::SendMicFrameModel model;
  int left = -1, top = -1;
  bool shown = false;
};

// Plays the room window: it owns the frames, hands the controller pointers to them and records
// where they are placed. The send frames are switched on per test, because without them the
// controller must cope with null.
struct Host final : client::room::MicHost {
  platform::ManualClock& clock;
  av_test::FakeAVPanel mic1_panel;
  // Uses `mic1_panel` and `clock`, so both must stay declared above it.
  av::RecvMicFrameModel mic1{mic1_panel, clock, 0};
  // Held by pointer so that a view keeps its address when the vector grows; the controller holds
  // on to what `NewReceiveView` returned.
  std::vector<std::unique_ptr<View>> views;
  std::vector<std::string> log;
  bool queue_down = false;
  int mic_volume = -1, play_volume = -1;
  explicit Host(platform::ManualClock& c) : clock(c) { mic1.SetMicID(1); }
  av::RecvMicFrameModel& Mic1() override { return mic1; }
  client::room::MicRecvView* NewReceiveView(uint32_t id) override {
    views.push_back(std::make_unique<View>(clock, log, id));
    return views.back().get();
  }
  // The left edge of a view 194 wide at the right border of a window 1280 wide, which is 1086.
  int P2PLeft() override { return 1280 - 194; }
  void SetQueueButton(bool down) override { queue_down = down; }
  bool QueueButtonDown() override { return queue_down; }
  void SetMicVolume(int v) override { mic_volume = v; }
  void SetPlayVolume(int v) override { play_volume = v; }
  void PopupMicManageMenu(uint8_t id, bool c) override { log.push_back("menu " + std::to_string(id) + (c ? " 1" : " 0")); }
  void ShowRecordTip(std::u16string_view html) override { log.push_back("record " + platform::to_utf8(html)); }
  // The own send frame, when the test gives the host one.
  bool with_send = false;
  av_test::FakeAVPanel send_panel;
  av::SendMicFrameModel send{send_panel, clock, 0};
  int placed = -1;
  bool send_shown = false;
  av::SendMicFrameModel* SendFrame() override { return with_send ? &send : nullptr; }
  void PlaceSendFrame(uint8_t index) override {
    placed = index;
    send_shown = true;
  }
  void HideSendFrame() override { send_shown = false; }
  // The own private send frame's factory, when the test gives the host one.
  bool with_private_send = false;
  std::vector<std::unique_ptr<SendView>> private_sends;
  std::vector<uint32_t> private_sends_for;
  // Notes the id for each frame made, so a test can tell one frame used twice from two frames.
  client::room::MicSendView* NewPrivateSendFrame(uint32_t own_id) override {
    if (!with_private_send) return nullptr;
    private_sends_for.push_back(own_id);
    private_sends.push_back(std::make_unique<SendView>(clock));
    return private_sends.back().get();
  }
  int ChatFrameLeft() override { return 200; }
  int ChatTopHeight() override { return 270; }
  // Inside an engine send the host posts (`in_send`), else it runs now.
  bool in_send = false;
  std::vector<std::function<void()>> posted;
  // Stands in for the window's message queue. With `in_send` set the work waits for `RunPosted`,
  // which lets a test look at the state between the request and its execution.
  void Later(std::function<void()> work) override {
    if (in_send) {
      posted.push_back(std::move(work));
    } else {
      work();
    }
  }
  void RunPosted() {
    // The queue is moved out before running, because work may call `Later` again and grow `posted`
    // during the loop. Such new work waits for the next `RunPosted`.
    auto work = std::move(posted);
    posted.clear();
    for (auto& w : work) w();
  }
};

// Records member updates and ignores the rest, since the tests here check what the controller
// reports about a member's mic state.
struct Members final : client::room::MemberList {
  std::vector<client::room::MemberUpdate> updates;
  void AddUser(const client::room::MemberRow&) override {}
  void UpdateUserInfo(const client::room::MemberUpdate& u) override { updates.push_back(u); }
  void DeleteUser(uint32_t) override {}
  void DeleteAllUser() override {}
  void ShowUsers() override {}
  void LocationUser(uint32_t) override {}
  void ResetMicOrder(std::span<const uint32_t>) override {}
};

// Rights as the demo has them: a manager acts on every user level and on
// lower managers; room right 15 (red name) for managers; right 4 (queue)
// for members of level 1 and up.
struct Fixture {
  // The engine, host and member list are declared before `mics`, so the controller, which is given
  // pointers to them, is destroyed first.
  platform::ManualClock clock{100000};
  Engine engine;
  Host host{clock};
  Members members;
  std::unique_ptr<MicController> mics;
  std::vector<std::string> lecturer_log;
  std::vector<uint32_t> dolls;  // the singers whose doll button was clicked
  explicit Fixture(uint8_t own_mng = 3) {
    engine.users[1001] = user(1001, u"我", 1, own_mng);
    engine.users[8001] = user(8001, u"王老师", 1, 5);
    engine.users[8014] = user(8014, u"李老师", 14, 0);
    engine.users[8016] = user(8016, u"私麦甲", 1, 0);
    engine.users[8017] = user(8017, u"私麦乙", 1, 0);
    engine.users[8015] = user(8015, u"对聊演示", 1, 0);
    engine.users[8020] = user(8020, u"麦霸", 2, 0);
    MicControllerPorts p;
    p.engine = &engine;
    p.host = &host;
    p.member_list = &members;
    // The right's number is ignored. With the default own level 3, user 8014 (level 0) may be
    // managed and 8001 (level 5) may not; equal levels are refused too.
    p.check_oa = [](const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& t, uint8_t) {
      return own.State.MngLevel.raw() > 0 && t.State.MngLevel.raw() < own.State.MngLevel.raw();
    };
    // Rights other than 15 and 4 are refused. That includes right 11, which is why the own user's
    // time on mic 1 is limited in the tests below.
    p.check_ra = [](uint8_t level, uint8_t mng, int right) {
      if (right == 15) return mng > 0;
      if (right == 4) return level >= 1;
      return false;
    };
    // This callback and the two after it capture `this`, so a fixture must stay where it was
    // built.
    p.look_up_lecturer = [this](uint32_t id) { lecturer_log.push_back("look up " + std::to_string(id)); };
    p.clear_lecturer = [this] { lecturer_log.push_back("clear"); };
    p.send_wawa = [this](uint32_t id) { dolls.push_back(id); };
    p.level_folder = "/levels/";
    p.clock = &clock;
    mics = std::make_unique<MicController>(p);
  }
  // Puts a user on a mic as the room would. For the public mic the engine's record comes first,
  // because the up-mic message has no relay address and the controller has to get it from the
  // engine.
  void up(uint32_t id, TMicState s) {
    if (s == TMicState::msPublic) engine.mics[1] = mic(1, id);
    mics->UserUpMic({id, s, 1});
  }
};

}  // namespace

TEST(MicController, OthersOnMicOneAreReceivedWithTheirColourAndRights) {
  struct Case {
    uint32_t id;
    uint32_t colour;
    bool management;  // right 6 of manager 3 over the user
  };
  // 8001 is red through right 15 (manager level 5), and being above the own level 3 it gets no
  // management buttons. 8014 is no manager but has user level 14, which brings the lecturer's
  // colour.
  const Case cases[] = {{8001, MicController::kRed, false}, {8014, MicController::kLecturerColour, true}};
  for (const auto& c : cases) {
    Fixture f;
    f.up(c.id, TMicState::msPublic);
    auto& m = f.host.mic1;
    EXPECT_EQ(m.SenderID(), c.id);
    EXPECT_EQ(m.NickColor(), c.colour);
    EXPECT_EQ(m.Button(av::MicButton::Shou).visible, c.management);
    EXPECT_EQ(m.Button(av::MicButton::Manage).visible, c.management);
    // Opening is the third panel call. The last digit is 0 for receiving; the send frames below
    // open with 1.
    EXPECT_EQ(f.host.mic1_panel.calls.at(2), "Open 127.0.0.1:9100 0 0");
    ASSERT_EQ(f.members.updates.size(), 1u);
    EXPECT_EQ(f.members.updates[0].mic_state, 1);
    EXPECT_TRUE(f.members.updates[0].can_say);
  }
}

TEST(MicController, ServiceColoursAreTurnedIntoRgb) {
  EXPECT_EQ(MicController::kLecturerColour, 0xC610E1u);
  EXPECT_EQ(MicController::kMicKeeperColour, 0x1F6EB1u);
  // Pure red in the highest byte fixes the order as red, green, blue; with the order reversed this
  // constant would be blue.
  EXPECT_EQ(MicController::kRed, 0xFF0000u);
}

TEST(MicController, MicKeeperIsShownButNotReceived) {
  Fixture f;
  f.up(8020, TMicState::msPublic);
  EXPECT_EQ(f.host.mic1.NickText(), u"麦霸");
  EXPECT_EQ(f.host.mic1.NickColor(), MicController::kMicKeeperColour);
  // `rfind` with position 0 matches at the start of the text alone, so this checks that no panel
  // call begins with "Open".
  for (const auto& c : f.host.mic1_panel.calls) EXPECT_EQ(c.rfind("Open", 0), std::string::npos) << c;
}

TEST(MicController, UnknownUsersAndOtherStatesChangeNoView) {
  Fixture f;
  // 9999 is not among the engine's users, so the look-up returns nothing. The next call uses a
  // known user, but one who is still waiting, which must not open a view either.
  f.mics->UserUpMic({9999, TMicState::msPublic, 1});
  f.up(8016, TMicState::msWaitPublic);
  EXPECT_EQ(f.host.mic1.SenderID(), 0u);
  EXPECT_TRUE(f.host.views.empty());
}

TEST(MicController, OwnUserMovesOnlyTheQueueButton) {
  for (auto s : {TMicState::msPublic, TMicState::msWaitPublic, TMicState::msVip, TMicState::msAccept}) {
    // This host offers no send frame and no factory, so the controller gets null for both and the
    // queue button is what remains to move.
    Fixture f;
    f.mics->UserUpMic({1001, s, 1});
    EXPECT_TRUE(f.host.queue_down);
    f.mics->UserDownMic(1001, s);
    EXPECT_FALSE(f.host.queue_down);
  }
}

TEST(MicController, OwnUserOnMicOneSendsThroughTheSendFrame) {
  // 1001 without room right 11: timed by mic 1's time.
  Fixture f;
  // Must be set before the user goes up, since the controller asks for the frame then.
  f.host.with_send = true;
  auto m1 = mic(1, 1001);
  // A mic time above zero, together with the missing right 11, makes the countdown asserted below
  // run.
  m1.MicTick = 300;
  f.engine.mics[1] = m1;
  f.mics->UserUpMic({1001, TMicState::msPublic, 1});
  EXPECT_TRUE(f.host.queue_down);
  EXPECT_EQ(f.host.placed, 1);
  EXPECT_TRUE(f.host.send_shown);
  EXPECT_TRUE(f.host.send.Active());
  EXPECT_EQ(f.host.send.SenderID(), 1001u);
  EXPECT_EQ(f.host.send.NickText(), u"我");
  EXPECT_TRUE(f.host.send.CountdownRunning());
  ASSERT_FALSE(f.host.send_panel.calls.empty());
  EXPECT_EQ(f.host.send_panel.calls[1], "Open 127.0.0.1:9100 0 1");
  // Its switches reach the engine.
  f.host.send.SetMicID(1);
  f.host.send.ClickVideo();
  // The message holds mic id, audio and video. Clicking video turns off the last one and repeats
  // the audio state, which is still on.
  EXPECT_EQ(f.engine.calls.back(), "SendAVState 1 1 0");
  // Down: stopped and hidden.
  f.mics->UserDownMic(1001, TMicState::msPublic);
  EXPECT_FALSE(f.host.send.Active());
  EXPECT_FALSE(f.host.send_shown);
  EXPECT_FALSE(f.host.queue_down);
  // The queue states start no send frame.
  Fixture g;
  g.host.with_send = true;
  g.mics->UserUpMic({1001, TMicState::msWaitPublic, 1});
  // Waiting for the public mic is not holding it: the frame is neither started nor placed, so
  // `placed` keeps its -1.
  EXPECT_FALSE(g.host.send.Active());
  EXPECT_EQ(g.host.placed, -1);
}

// VIP, private and one-to-one mics send through the own private send frame,
// made once by the window's factory: placed, started with that mic's record,
// and stopped and hidden when the user leaves the mic.
// Singers and dancers (special levels 3 to 8) show their singer count on the
// send frame they speak from, at the start and when the count changes.
TEST(MicController, SingersShowTheirCountOnTheirSendFrame) {
  struct Case {
    TMicState state;
    common::TSpecialLevel special;
    bool shown;
  };
  const Case cases[] = {
      {TMicState::msPublic, common::TSpecialLevel::slSinger1, true},
      {TMicState::msPublic, common::TSpecialLevel::slDancer3, true},
      {TMicState::msPublic, common::TSpecialLevel::slDaili, false},
      {TMicState::msPublic, common::TSpecialLevel::slHSDMZ1, false},
      {TMicState::msVip, common::TSpecialLevel::slSinger2, true},
      {TMicState::msOne2One, common::TSpecialLevel::slDancer1, true},
      {TMicState::msAccept, common::TSpecialLevel::slNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.special));
    Fixture f;
    f.host.with_send = true;
    f.host.with_private_send = true;
    // Each kind of mic reads its record from another place: mic 1's table, the private mic or the
    // own one-to-one mic. All three are filled so that one setup serves every case.
    f.engine.mics[1] = mic(1, 1001);
    f.engine.private_mic = mic(0, 1001);
    f.engine.p2p_own = mic(0, 1001);
    auto& own = f.engine.users.at(1001);
    own.State.SpecialLevel = c.special;
    own.SingerCount = 7;
    f.mics->UserUpMic({1001, c.state, 1});
    // The public mic speaks through the window's frame, the others through the factory's. `at(0)`
    // throws if that frame was not made, instead of reading past the end.
    const av::SendMicFrameModel& send =
        c.state == TMicState::msPublic ? f.host.send : f.host.private_sends.at(0)->model;
    EXPECT_EQ(send.WawaVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(send.WawaText(), u"娃娃数 7");
    }
    // The engine has updated the own record; the callback's count is not used.
    own.SingerCount = 9;
    // The 0 differs from the record's 9 on purpose: a text ending in 0 would show that the
    // argument had been used.
    f.mics->SetMyWawaCount(0, c.state);
    EXPECT_EQ(send.WawaVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(send.WawaText(), u"娃娃数 9");
    }
  }
}

// Before a room entry mic 1's frame is open with its close button usable,
// shown alone and only to managers; a new own nick reaches the send frame; a
// new relay restarts the own sending there.
TEST(MicController, RoomEntryNickChangeAndNewRelay) {
  // The fixture's own user has manager level 3 in both rounds, so the close button's visibility
  // can follow nothing but the argument of `InitAVForm`.
  for (const bool manager : {true, false}) {
    Fixture f;
    f.mics->InitAVForm(manager);
    const auto& m = f.host.mic1;
    EXPECT_TRUE(m.Button(av::MicButton::Close).enabled);
    EXPECT_FALSE(m.Button(av::MicButton::Close).down);  // open
    EXPECT_EQ(m.Button(av::MicButton::Close).visible, manager);
    EXPECT_FALSE(m.Button(av::MicButton::Shou).visible);
    EXPECT_FALSE(m.Button(av::MicButton::Manage).visible);
  }
  Fixture f;
  f.host.with_send = true;
  auto m1 = mic(1, 1001);
  m1.ProxyerPort = 9100;
  f.engine.mics[1] = m1;
  f.mics->UserUpMic({1001, TMicState::msPublic, 1});
  f.mics->SetOwnNick(u"新名字");
  EXPECT_EQ(f.host.send.NickText(), u"新名字");
  m1.ProxyerPort = 9101;
  f.engine.mics[1] = m1;
  // Drops the calls of the first start, so a failure prints just what the restart did.
  f.host.send_panel.calls.clear();
  f.mics->ReSendAV(m1, TMicState::msPublic);
  // The new port 9101 shows that the stream was opened again at the new relay. The call is
  // searched for rather than indexed, because its place among the other calls of a restart does
  // not matter here.
  EXPECT_NE(std::find(f.host.send_panel.calls.begin(), f.host.send_panel.calls.end(), "Open 127.0.0.1:9101 0 1"),
            f.host.send_panel.calls.end())
      << testing::PrintToString(f.host.send_panel.calls);
  EXPECT_TRUE(f.host.send.Active());
}

TEST(MicController, OwnPrivateMicsSendThroughThePrivateSendFrame) {
  struct Case {
    TMicState state;
    int left, top;       // top -1: left as it was
    bool queue_down;     // the queue button goes down
    bool state_events;   // its switches and name clicks reach the room
    bool closes_mic;     // its close leaves the mic
  };
  // The chat frame starts at 200 and its top part is 270 high, which gives 203 and 270. The
  // one-to-one frame lands at 892, two widths of 194 from the right border, so it sits just left
  // of the other user's view at 1086.
  const Case cases[] = {
      {TMicState::msVip, 203, 270, true, true, false},
      {TMicState::msAccept, 203, 270, true, true, false},
      {TMicState::msOne2One, 1280 - 388, -1, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Fixture f;
    f.host.with_send = true;
    f.host.with_private_send = true;
    auto vip = mic(0, 1001);
    // The two records get different ports, so the address in the "Open" call tells which one the
    // controller used.
    vip.ProxyerPort = 9200;
    vip.MicTick = 120;
    vip.IsUserTick = true;
    auto p2p = mic(0, 1001);
    p2p.ProxyerPort = 9300;
    f.engine.private_mic = vip;
    f.engine.p2p_own = p2p;
    f.mics->UserUpMic({1001, c.state, 2});
    // An assertion that ends the test, since the next lines dereference the first frame.
    ASSERT_EQ(f.host.private_sends.size(), 1u);
    EXPECT_EQ(f.host.private_sends_for, std::vector<uint32_t>{1001});
    SendView& v = *f.host.private_sends[0];
    EXPECT_EQ(f.mics->private_send(), &v);
    EXPECT_EQ(v.left, c.left);
    EXPECT_EQ(v.top, c.top);
    EXPECT_TRUE(v.shown);
    EXPECT_TRUE(v.model.IsPrivate());
    EXPECT_TRUE(v.model.Active());
    EXPECT_EQ(v.model.SenderID(), 1001u);
    EXPECT_EQ(v.model.NickText(), u"我");
    // Red again through right 15: the own user has manager level 3.
    EXPECT_EQ(v.model.NickColor(), MicController::kRed);
    EXPECT_EQ(v.model.MicID(), 0);
    const std::string open = c.state == TMicState::msOne2One ? "Open 127.0.0.1:9300 0 1" : "Open 127.0.0.1:9200 0 1";
    EXPECT_NE(std::find(v.panel.calls.begin(), v.panel.calls.end(), open), v.panel.calls.end())
        << testing::PrintToString(v.panel.calls);
    // The VIP and private records are timed; the one-to-one record is not.
    EXPECT_EQ(v.model.CountdownRunning(), c.state != TMicState::msOne2One);
    EXPECT_EQ(f.host.queue_down, c.queue_down);
    // Mic 1's send frame stays out of it.
    EXPECT_FALSE(f.host.send.Active());
    EXPECT_EQ(f.host.placed, -1);

    // Mic id 0: audio sends no state, video does (when the events are set).
    f.engine.calls.clear();
    v.model.ClickAudio();
    EXPECT_TRUE(f.engine.calls.empty());
    v.model.ClickVideo();
    // Audio is 0 because of the click before, which sent nothing itself for mic id 0. The next
    // video click therefore carries both changes.
    EXPECT_EQ(f.engine.calls, c.state_events ? std::vector<std::string>{"SendAVState 0 0 0"}
                                             : std::vector<std::string>{});
    f.engine.calls.clear();
    v.model.ClickClose();
    // In a one-to-one call closing the frame means leaving the mic. For VIP and private mics the
    // close sends no request to the engine.
    EXPECT_EQ(f.engine.calls,
              c.closes_mic ? std::vector<std::string>{"DownMicRequest"} : std::vector<std::string>{});
    // The own user's new nick reaches it.
    f.mics->UpdateUser(1001, u"新我", 1);
    EXPECT_EQ(v.model.NickText(), u"新我");

    f.mics->UserDownMic(1001, c.state);
    EXPECT_FALSE(v.model.Active());
    EXPECT_FALSE(v.shown);
    // Holds for the one-to-one mic as well, where the button had not gone down at all.
    EXPECT_FALSE(f.host.queue_down);
    // Up again: the same frame.
    f.mics->UserUpMic({1001, c.state, 2});
    // The factory ran once: the controller keeps the stopped frame and starts it again, so `v`
    // still refers to the frame in use.
    EXPECT_EQ(f.host.private_sends.size(), 1u);
    EXPECT_TRUE(v.model.Active());
    EXPECT_TRUE(v.shown);
  }
  // Without a factory only the queue button moves.
  Fixture g;
  g.mics->UserUpMic({1001, TMicState::msAccept, 2});
  EXPECT_EQ(g.mics->private_send(), nullptr);
  EXPECT_TRUE(g.host.queue_down);
}

// A frame first made for a one-to-one mic has no state events; a later
// private mic keeps it so (the frame is made once).
TEST(MicController, PrivateSendFrameFirstMadeForOneToOneKeepsNoStateEvents) {
  Fixture f;
  f.host.with_private_send = true;
  // Being first, this state decides how the frame is wired. Starting with `msAccept`, as in the
  // test above, would make the video click below reach the engine.
  f.mics->UserUpMic({1001, TMicState::msOne2One, 0});
  f.mics->UserDownMic(1001, TMicState::msOne2One);
  f.mics->UserUpMic({1001, TMicState::msAccept, 0});
  ASSERT_EQ(f.host.private_sends.size(), 1u);
  f.engine.calls.clear();
  f.host.private_sends[0]->model.ClickVideo();
  EXPECT_TRUE(f.engine.calls.empty());
  // Position is set on each start, unlike the events: the frame has moved from the one-to-one
  // place to 203.
  EXPECT_EQ(f.host.private_sends[0]->left, 203);
}

TEST(MicController, DownMicStopsMicOneOnlyForItsSender) {
  Fixture f;
  f.up(8014, TMicState::msPublic);
  // 8001 is not the one on mic 1, so the frame keeps showing 8014. The user's send states are
  // still reset, as the engine calls below show.
  f.mics->UserDownMic(8001, TMicState::msPublic);
  EXPECT_EQ(f.host.mic1.SenderID(), 8014u);
  f.mics->UserDownMic(8014, TMicState::msPublic);
  EXPECT_EQ(f.host.mic1.SenderID(), 0u);
  EXPECT_EQ(f.host.mic1_panel.calls.back(), "Close");
  EXPECT_TRUE(f.host.mic1.Button(av::MicButton::Close).visible);  // own manager level 3 > 1
  EXPECT_FALSE(f.host.mic1.Button(av::MicButton::Shou).visible);
  // Both send states, 10 and 11, are set back to 1 for whoever leaves, with or without a frame, so
  // a later turn does not start with an old mute.
  EXPECT_THAT(f.engine.calls, ElementsAre("SetUserStateData 8001 10 1", "SetUserStateData 8001 11 1",
                                          "SetUserStateData 8014 10 1", "SetUserStateData 8014 11 1"));
  // The member list gets 0 so that the row loses its mic mark.
  EXPECT_EQ(f.members.updates.back().mic_state, 0);
}

// Inside an engine send, stopping mic 1 (its close joins threads) and the
// lecturer's look-up (an HTTP request) wait for the post; the frame is
// silent and empty at once. Outside a send both run at once.
TEST(MicController, StopsAndLecturerLookUpArePostedInsideASend) {
  for (const bool in_send : {true, false}) {
    Fixture f;
    f.host.in_send = in_send;
    f.up(8014, TMicState::msPublic);
    EXPECT_THAT(f.lecturer_log, in_send ? std::vector<std::string>{} : std::vector<std::string>{"look up 8014"});
    // Removes the calls from going up, so the comparison below holds exactly what the stop does.
    f.host.mic1_panel.calls.clear();
    f.mics->UserDownMic(8014, TMicState::msPublic);
    EXPECT_EQ(f.host.mic1.SenderID(), 0u);
    EXPECT_EQ(f.host.mic1.NickText(), u"此麦当前无人");
    const std::vector<std::string> at_once = in_send ? std::vector<std::string>{"Audio off", "Video off"}
                                                     : std::vector<std::string>{"Audio off", "Video off", "Close"};
    EXPECT_EQ(f.host.mic1_panel.calls, at_once);
    // Has nothing to run outside a send, which is why "Close" is the last call in both rounds.
    f.host.RunPosted();
    EXPECT_EQ(f.host.mic1_panel.calls.back(), "Close");
    // Clearing is not posted but the look-up is, so inside a send the order turns round: 8014 has
    // already gone down when the look-up finally runs.
    const std::vector<std::string> lecturer = in_send ? std::vector<std::string>{"clear", "look up 8014"}
                                                      : std::vector<std::string>{"look up 8014", "clear"};
    EXPECT_EQ(f.lecturer_log, lecturer);
  }
}

// A stop posted for the old holder does not close the panel the new
// holder's stream opened meanwhile.
TEST(MicController, PostedStopSparesTheNextHolder) {
  Fixture f;
  f.host.in_send = true;
  f.up(8001, TMicState::msPublic);
  f.mics->UserDownMic(8001, TMicState::msPublic);
  f.up(8014, TMicState::msPublic);
  f.host.mic1_panel.calls.clear();
  // Three pieces of work are waiting by now: the look-up for 8001, the stop of its stream and the
  // look-up for 8014. The stop must notice that mic 1 has been started again since it was posted.
  f.host.RunPosted();
  EXPECT_THAT(f.host.mic1_panel.calls, testing::Not(testing::Contains("Close")));
  EXPECT_EQ(f.host.mic1.SenderID(), 8014u);
  // The clear ran at once, when 8001 left; the look-ups follow in the order they were posted.
  EXPECT_THAT(f.lecturer_log, ElementsAre("clear", "look up 8001", "look up 8014"));
}

TEST(MicController, PrivateMicsGoToTheGridAndAreFreedOnDownMic) {
  Fixture f;
  f.mics->StartPrivateReceive(mic(0, 8016));
  f.mics->StartPrivateReceive(mic(0, 8017));
  ASSERT_EQ(f.host.views.size(), 2u);
  EXPECT_EQ(f.host.views[0]->left, 247);
  // One view width further right: 247 + 194 = 441. Both views share the row at top 290.
  EXPECT_EQ(f.host.views[1]->left, 441);
  EXPECT_EQ(f.host.views[1]->top, 290);
  EXPECT_TRUE(f.host.views[0]->shown);
  EXPECT_TRUE(f.host.views[0]->model.IsPrivate());
  EXPECT_EQ(f.host.views[0]->model.PanelWidth(), 194);
  // The frame's own close button frees its view.
  f.host.views[0]->model.ClickCloseForm();
  // The host's `Dispose` just logs, so the model whose button was clicked is still alive here.
  EXPECT_THAT(f.host.log, ElementsAre("dispose 8016"));
  f.mics->UserDownMic(8017, TMicState::msVip);
  EXPECT_THAT(f.host.log, ElementsAre("dispose 8016", "dispose 8017"));
  // A new one takes the lowest free slot.
  f.mics->StartPrivateReceive(mic(0, 8016));
  // Both slots are free again, and the new view goes to the first, at 247, instead of continuing
  // to the right.
  EXPECT_EQ(f.host.views[2]->left, 247);
  f.mics->StartPrivateReceive(mic(0, 9999));  // unknown: nothing
  EXPECT_EQ(f.host.views.size(), 3u);
}

TEST(MicController, OneToOneViewAtTheRightEdgeAndItsReset) {
  Fixture f;
  f.engine.p2p_peer = mic(0, 8015);
  f.mics->UserUpMic({8015, TMicState::msOne2One, 0});
  ASSERT_EQ(f.host.views.size(), 1u);
  // At 1086 the view ends exactly at the window's right border.
  EXPECT_EQ(f.host.views[0]->left, 1280 - 194);
  EXPECT_FALSE(f.host.views[0]->model.Button(av::MicButton::Close).visible);
  f.host.views[0]->model.ClickCloseForm();  // its close button leaves the mic
  EXPECT_EQ(f.engine.calls.back(), "DownMicRequest");
  // Forgets the request from the close click, so the list below shows what the other user's
  // leaving causes by itself.
  f.engine.calls.clear();
  f.mics->UserDownMic(8015, TMicState::msOne2One);
  // When the other side leaves, the own user must leave too: the one-to-one record is reset first,
  // then the own mic is given up.
  EXPECT_THAT(f.engine.calls, ElementsAre("SetUserStateData 8015 10 1", "SetUserStateData 8015 11 1", "ReSetP2PMic",
                                          "DownMicRequest"));
  EXPECT_THAT(f.host.log, ElementsAre("dispose 8015"));
}

// The doll button ("娃") of mic 1, of a private view and of the one-to-one
// view asks for a doll for the singer it shows.
TEST(MicController, EveryReceiveViewsDollButtonAsksForItsSinger) {
  Fixture f;
  f.up(8001, TMicState::msPublic);
  f.mics->StartPrivateReceive(mic(0, 8016));
  f.engine.p2p_peer = mic(0, 8015);
  f.mics->UserUpMic({8015, TMicState::msOne2One, 0});
  // Views are made in the order of the calls, so index 0 shows 8016 and index 1 shows 8015. Mic 1
  // is a frame of the host and is not in this list.
  ASSERT_EQ(f.host.views.size(), 2u);
  f.host.mic1.ClickDoll();
  f.host.views[0]->model.ClickDoll();
  f.host.views[1]->model.ClickDoll();
  EXPECT_THAT(f.dolls, ElementsAre(8001u, 8016u, 8015u));
}

TEST(MicController, SendStateSwitchManageAndTime) {
  Fixture f;
  f.up(8014, TMicState::msPublic);
  f.mics->ChangeUserAVSendState({8014, TMicState::msPublic, 1, true, false});
  EXPECT_TRUE(f.host.mic1.Button(av::MicButton::Video).down);
  // Without video being sent there is nothing to switch on, so the viewer's button is both pressed
  // and disabled.
  EXPECT_FALSE(f.host.mic1.Button(av::MicButton::Video).enabled);
  f.mics->UserSwitchMic(1, false);
  // The hint names what a click would do next, so a closed mic offers to open it.
  EXPECT_EQ(f.host.mic1.Button(av::MicButton::Close).hint, u"打开此麦");
  f.mics->UserManageMic({1, true, false});
  // Under manual control there is no time to count, and the word for "manual" takes its place.
  EXPECT_EQ(f.host.mic1.TimeText(), u"手动");
  f.mics->SetMicManage(true);
  EXPECT_TRUE(f.host.mic1.Button(av::MicButton::Duo).visible);
}

TEST(MicController, FreeMicOneShowsOnlyTheCloseButtonToManagers) {
  for (uint8_t mng : {uint8_t{0}, uint8_t{3}}) {
    Fixture f(mng);
    // User 0 marks the mic as free. Level 3 passes the `mng > 1` test and level 0 does not.
    f.mics->InitPublicMic(mic(1, 0), mng > 1);
    EXPECT_EQ(f.host.mic1.Button(av::MicButton::Close).visible, mng > 1);
    EXPECT_FALSE(f.host.mic1.Button(av::MicButton::Shou).visible);
  }
}

TEST(MicController, SetPublicMicChecksHiddenAndRightsAndSeizesAfterLeaving) {
  {
    Fixture f;
    f.engine.users[1001] = user(1001, u"我", 1, 3, common::TOnlineState::osHide);
    f.mics->DoSetPublicMic(8014, 1, TSetPubMicType::spmtDuo, false, false, 0);
    // The tip is the sole entry: a hidden user is turned away before the own mic is given up.
    EXPECT_THAT(f.engine.calls, ElementsAre("tip 您当前为隐身状态，不能夺麦！"));
  }
  {
    Fixture f;
    // The refusal is silent: neither a tip nor a request is recorded.
    f.mics->DoSetPublicMic(8001, 1, TSetPubMicType::spmtShou, false, false, 0);  // manager 5: no right
    EXPECT_TRUE(f.engine.calls.empty());
    f.mics->DoSetPublicMic(8014, 1, TSetPubMicType::spmtDuo, false, false, 0);
    // Seizing a mic first leaves the one the own user may hold, then asks for mic 1 with type 1.
    EXPECT_THAT(f.engine.calls, ElementsAre("DownMicRequest", "SetUserPublicMic 1 1 0"));
    f.engine.calls.clear();
    // Switching a mic concerns no particular user, so id 0 is passed and, unlike for the seizure,
    // no `DownMicRequest` comes first.
    f.mics->DoSetPublicMic(0, 1, TSetPubMicType::spmtGuan, true, false, 0);
    f.mics->ManageMicChosen(1, true);
    EXPECT_THAT(f.engine.calls, ElementsAre("SetUserPublicMic 1 2 0 open", "SetUserPublicMic 1 3 0 manage"));
  }
}

TEST(MicController, QueueButtonRateRightAndState) {
  Fixture f;
  // Creation counts as the last click for the rate limit, and the manual clock has not moved
  // since, so even the first click is too early.
  f.mics->QueueButtonClicked();  // the window was created just now
  EXPECT_THAT(f.engine.calls, ElementsAre("tip 排麦操作太快，请休息一下！"));
  f.clock.advance(std::chrono::milliseconds(2000));
  f.mics->QueueButtonClicked();
  f.mics->QueueButtonClicked();  // again within a second while still up
  EXPECT_THAT(f.engine.calls, ElementsAre("tip 排麦操作太快，请休息一下！", "UpMicRequest 1",
                                          "tip 排麦操作太快，请休息一下！"));
  f.host.queue_down = true;
  // The clock has not advanced since the refused click, yet this one passes: leaving the queue is
  // not held back by the rate limit.
  f.mics->QueueButtonClicked();
  EXPECT_EQ(f.engine.calls.back(), "DownMicRequest");
  // Without room right 4 (guest level 0).
  Fixture g;
  g.engine.users[1001] = user(1001, u"我", 0, 0);
  // Moves past the rate limit, so the tip that follows can come from the missing right alone.
  g.clock.advance(std::chrono::milliseconds(5000));
  g.mics->QueueButtonClicked();
  EXPECT_THAT(g.engine.calls, ElementsAre("tip 您没有权限排麦！"));
}

TEST(MicController, RequestMicKinds) {
  struct Case {
    TMicState own_state;
    common::TOnlineState online;
    uint8_t kind;
    const char* expected;
  };
  const Case cases[] = {
      {TMicState::msNone, common::TOnlineState::osHide, 1, "tip 您当前处于隐身状态，无法上麦"},
      {TMicState::msNone, common::TOnlineState::osHide, 0, "DownMicRequest"},
      {TMicState::msPublic, common::TOnlineState::osOnline, 3, "tip 您正在公麦上！"},
      {TMicState::msWaitPublic, common::TOnlineState::osOnline, 4, "tip 您正在排麦！"},
      {TMicState::msNone, common::TOnlineState::osOnline, 3, "UpMicRequest 3"},
      {TMicState::msPublic, common::TOnlineState::osOnline, 2, "UpMicRequest 2"},
  };
  // Kind 0 asks to leave and is allowed even while hidden. A user on the public mic is refused
  // kind 3 but may ask for kind 2, so the check depends on the state and the kind together.
  for (const auto& c : cases) {
    Fixture f;
    auto own = user(1001, u"我", 1, 3, c.online);
    own.State.MicState = c.own_state;
    f.engine.users[1001] = own;
    f.mics->RequestMic(c.kind);
    EXPECT_THAT(f.engine.calls, ElementsAre(c.expected)) << static_cast<int>(c.kind);
  }
  Fixture f;
  f.mics->RequestMic(9);  // other kinds: nothing
  EXPECT_TRUE(f.engine.calls.empty());
}

TEST(MicController, MutesAndSlidersReachEveryView) {
  Fixture f;
  f.mics->StartPrivateReceive(mic(0, 8016));
  f.mics->MicSliderChanged(30);
  f.mics->MicMuteClicked(true);
  EXPECT_EQ(f.host.mic_volume, 0);
  f.mics->MicMuteClicked(false);
  // Muting sets the volume to 0 without forgetting the slider, so the 30 comes back.
  EXPECT_EQ(f.host.mic_volume, 30);
  // Each mute click changes state 2 and then publishes it. The slider change before them adds no
  // entry, so moving it stays a local matter.
  EXPECT_THAT(f.engine.calls, ElementsAre("SetMyStateData 2 0", "SendChangeMyState", "SetMyStateData 2 1",
                                          "SendChangeMyState"));
  f.mics->PlaySliderChanged(70);
  f.mics->SpeakerMuteClicked(true);
  EXPECT_EQ(f.host.mic1_panel.volume, 0);
  EXPECT_EQ(f.host.views[0]->panel.volume, 0);
  // Releases the speaker mute as if it had been clicked, so mic 1, the private view and the host's
  // own playback go back to the slider's 70.
  f.mics->ReleaseMuteButtons();
  EXPECT_EQ(f.host.mic1_panel.volume, 70);
  EXPECT_EQ(f.host.views[0]->panel.volume, 70);
  EXPECT_EQ(f.host.play_volume, 70);
  EXPECT_FALSE(f.mics->SpeakerMuted());
}

TEST(MicController, RecordTips) {
  Fixture f;
  f.mics->DoShowRecordState(true, u"");
  // The file's path does not appear in the tip; its link is a fixed address for opening the
  // folder.
  f.mics->DoShowRecordState(false, u"/x/1.mp4");
  EXPECT_THAT(f.host.log,
              ElementsAre("record 开始录像。。。",
                          "record 文件保存在我的相册，请<a href=\"http://openfile/\">点击这里</a> 打开文件夹"));
}
