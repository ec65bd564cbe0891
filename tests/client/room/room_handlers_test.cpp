// The room's handlers over its ports: members, the automatic welcome, user
// updates, money and attention, and the two resets.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client/room/RoomController.h"
#include "client/room/RoomSinkAdapter.h"
#include "platform/FakeUiThread.h"
#include "tests/client/room/RecordingPorts.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using common::TMicState;
using ::engine::testing::FakeEngine;
using testing::RecordingPorts;
using Calls = std::vector<std::string>;

// What the room asked of the engine: the calls' names, or their arguments.
Calls names(const std::vector<::engine::testing::SinkCall>& calls) {
  Calls out;
  for (const auto& c : calls) out.push_back(c.name);
  return out;
}
Calls args(const std::vector<::engine::testing::SinkCall>& calls) {
  Calls out;
  for (const auto& c : calls) out.push_back(c.args);
  return out;
}

common::TUserInRoomInfo user(uint32_t id, std::u16string_view nick, uint8_t mng = 0,
                             common::TOnlineState online = common::TOnlineState::osOnline) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.HeadImgIndex = 7;
  u.UserLevel.set_raw(3);
  u.State.MngLevel.set_raw(mng);
  u.State.SpecialLevel.set_raw(1);
  u.State.ConsumeStar.set_raw(2);
  u.State.OnLineState = online;
  u.State.MicState = TMicState::msNone;
  u.State.MicOrderIndex = 4;
  u.SealID = 9;
  u.WeekStar.set_raw(1);
  return u;
}

// The room is given the address of engine_slot, the ports and the queue, so all of them are
// declared before it and outlive it. Tests add other members to the engine before they send a
// message about them.
struct Fixture {
  RecordingPorts ports;
  GiftLineQueue queue;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  // The null last argument means there is no poster for deferred work: the room then runs that
  // work in place, which is why the tests below find mics.down in the log without a UI thread.
  RoomController room{&engine_slot, ports.ports(), queue, nullptr};

  explicit Fixture(uint8_t own_mng = 2, TMicState own_mic = TMicState::msNone) {
    auto own = user(1001, u"我", own_mng);
    own.State.MicState = own_mic;
    engine->set_own(own);
  }
};

TEST(RoomHandlers, EnterAddsKnownUsersWithTheirSixteenFields) {
  Fixture f;
  f.room.On(UserEnterRoomMsg{3003, true});  // unknown: nothing
  EXPECT_TRUE(f.ports.log.calls().empty());

  f.engine->add_user(user(2002, u"<b>&"));
  f.engine->set_user_state(2002, common::TUserStateType::usCanSpeak);
  f.engine->set_user_state(2002, common::TUserStateType::usHaveDev);
  f.room.On(UserEnterRoomMsg{2002, true});
  // The name is passed on with its markup characters unescaped, followed by head 7, level 3,
  // manager 0, special 1 and consume 2. The two states set above turn the ninth and thirteenth
  // fields to 1; both are 0 for the hidden user of the next test.
  EXPECT_EQ(f.ports.log.calls(), Calls{"members.add(2002,<b>&,7,3,0,1,2,0,1,0,9,1,1,0,1,1)"});
}

TEST(RoomHandlers, AHiddenUserIsVisibleOnlyWithRightNine) {
  // The room asks for right 9 before it adds the user, and the answer becomes the fifteenth field;
  // the eighth is the online state, 3 for osHide. A refusal does not keep the user out of the
  // list, it only makes that field 0.
  for (const bool grant : {false, true}) {
    SCOPED_TRACE(grant);
    Fixture f;
    f.ports.grant = grant;
    f.engine->add_user(user(2002, u"隐", 0, common::TOnlineState::osHide));
    f.room.On(UserEnterRoomMsg{2002, true});
    const std::string seen = grant ? "1" : "0";
    EXPECT_EQ(f.ports.log.calls(),
              (Calls{"authority(9)", "members.add(2002,隐,7,3,0,1,2,3,0,0,9,1,0,0," + seen + ",1)"}));
    // The own user always sees himself, without asking.
    f.ports.log.clear();
    auto own = user(1001, u"我", 2, common::TOnlineState::osHide);
    // The grant of this pass still applies, so with grant false the 1 in the fifteenth field can
    // only come from the room recognising its own user.
    f.engine->set_own(own);
    f.room.On(UserEnterRoomMsg{1001, true});
    EXPECT_EQ(f.ports.log.calls(), Calls{"members.add(1001,我,7,3,2,1,2,3,0,0,9,1,0,0,1,1)"});
  }
}

// Each row after the first breaks one condition for a welcome. The last one also has own level 4,
// so a higher rank does not override the switch.
TEST(RoomHandlers, AutomaticWelcomeOnlyForLiveArrivalsOfOthersByManagers) {
  struct Row {
    const char* name;
    uint8_t own_mng;
    bool from_list;
    uint32_t who;
    bool enabled;
    std::u16string text;
    bool welcomed;
  };
  const std::vector<Row> rows = {
      {"live arrival, manager, text set", 2, false, 2002, true, u"欢迎光临", true},
      {"initial list", 2, true, 2002, true, u"欢迎光临", false},
      {"own user", 2, false, 1001, true, u"欢迎光临", false},
      {"own level 1", 1, false, 2002, true, u"欢迎光临", false},
      {"empty text", 2, false, 2002, true, u"", false},
      {"switched off", 4, false, 2002, false, u"欢迎光临", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f(row.own_mng);
    f.ports.welcome = {row.enabled, row.text};
    f.engine->add_user(user(2002, u"客"));
    f.room.On(UserEnterRoomMsg{static_cast<int32_t>(row.who), row.from_list});
    int welcomes = 0;
    for (const auto& c : f.ports.log.calls()) welcomes += c == "sender.welcome(2002,欢迎光临)";
    EXPECT_EQ(welcomes, row.welcomed ? 1 : 0);
  }
}

// The message carries only an id, and the room looks the user up in the engine when it arrives. If
// found, the member row and the chat target are refreshed; if not, the target is dropped and the
// windows are told that the user is gone.
TEST(RoomHandlers, UpdateStateRefreshesKnownUsersAndDropsGoneOnes) {
  Fixture f;
  f.engine->add_user(user(2002, u"客", 1));
  f.room.On(UpdateUserStateMsg{2002});
  EXPECT_EQ(f.ports.log.calls(),
            (Calls{"members.update(2002,客,7,0,0,4,1,0,9,1;levels 3,1,2,1,0,0)", "centre.target(2002,客,0)"}));
  f.ports.log.clear();
  f.engine->remove_user(2002);
  f.room.On(UpdateUserStateMsg{2002});
  EXPECT_EQ(f.ports.log.calls(), (Calls{"centre.untarget(2002)", "windows.gone(2002)"}));
}

// All messages write to one log, so the expected list also fixes the order inside a handler: an
// exit deletes the member first, then drops the chat target, then the gift entry.
TEST(RoomHandlers, MembersMoneyTitleTipsAndAttention) {
  Fixture f;
  f.room.On(UserListFinishedMsg{});
  f.room.On(UserExitRoomMsg{2002, 1});
  // A new room login (also after a stall) starts the member list again.
  f.room.On(ShowSelfInfoMsg{1001, 1, u"我", 1, 2, 0, 500, 0});
  f.room.On(UpdateUserMoneyMsg{600, 0});
  f.room.On(ShowRoomTitleMsg{u"股市直播间"});
  f.room.On(FlashMyWindowMsg{});
  const uint32_t ids[] = {5, 6};
  f.room.On(ResetNewMicOrderMsg{ids});
  f.room.LocateUser(5);
  EXPECT_EQ(f.ports.log.calls(),
            (Calls{"members.show", "members.delete(2002)", "centre.untarget(2002)", "centre.gift-remove(2002)", "members.clear",
                   "members.own(1001)", "centre.money(500)", "centre.money(600)", "announcement(股市直播间)", "attention",
                   "members.mic-order(2)", "members.locate(5)"}));
  f.room.On(ShowCollectRoomTipMsg{true});
  f.room.On(ShowCollectRoomTipMsg{false});
  EXPECT_EQ(args(f.engine->record.named("ShowTips")), (Calls{"收藏房间成功!", "收藏房间失败!"}));
}

// No message names a mic state here, so it comes from the own record: msPublic is 1, hence
// mics.down(1001,1) and one request to the engine.
TEST(RoomHandlers, LeavingResetsInItsOrder) {
  Fixture f(2, TMicState::msPublic);
  ASSERT_TRUE(f.queue.Enqueue(u"gift"));
  f.room.ClearRoomView();
  EXPECT_EQ(f.ports.log.calls(),
            (Calls{"options.lecturer", "mics.down(1001,1)", "mics.clear-private", "centre.clear",
                   "horn.clear", "members.clear", "mics.mute-buttons", "windows.gift-animation",
                   "windows.web", "windows.relay-tab", "windows.bag", "options.save", "windows.batch-send",
                   "mics.queue-button", "mics.mic1-av", "windows.hide-all"}));
  EXPECT_EQ(names(f.engine->record.calls()), Calls{"DownMicRequest"});
  // The line queued before leaving is discarded, not shown: no append appears in the log above.
  EXPECT_EQ(f.queue.size(), 0u);
  EXPECT_FALSE(f.queue.processing());
}

// The mic state comes with the message here. Compared with the leaving order, options.lecturer and
// windows.relay-tab are absent, centre.gift-panel is added, and the chat centre and horn are
// cleared after the member list instead of before it: 16 - 2 + 1 = 15 calls.
TEST(RoomHandlers, ALostRoomResetsInItsOwnOrder) {
  Fixture f;
  f.room.On(ClearAllViewMsg{TMicState::msNone});
  EXPECT_EQ(f.ports.log.calls(),
            (Calls{"mics.down(1001,0)", "mics.clear-private", "members.clear", "centre.gift-panel",
                   "mics.mute-buttons", "windows.gift-animation", "centre.clear", "horn.clear", "windows.web",
                   "windows.bag", "options.save", "windows.batch-send", "mics.queue-button", "mics.mic1-av",
                   "windows.hide-all"}));
  // No mic held: nothing asked of the engine.
  EXPECT_TRUE(f.engine->record.calls().empty());
}

TEST(RoomHandlers, AFailingResetStepDoesNotStopTheLaterOnes) {
  Fixture f;
  std::vector<std::string> logged;
  f.room.set_log([&](const std::string& line) { logged.push_back(line); });
  // The throw hits the first call of the mic step, so mics.clear-private is lost with it: the 16
  // calls of the leaving order less 2 give 14. Each step has to be caught on its own and logged by
  // name.
  f.ports.log.throw_at("mics.down(1001,0)");
  f.room.On(ClearViewBySelfMsg{TMicState::msNone});
  const Calls calls = f.ports.log.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "options.lecturer");
  EXPECT_EQ(calls.back(), "windows.hide-all");
  EXPECT_EQ(calls.size(), 14u);  // all but the failing step's two calls
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("close av"), std::string::npos);
}

// The adapter blocks the engine thread until the handler returns. Work that joined that thread
// inside the handler would wait for ever, so the room hands it to the poster and it runs as a
// later message.
TEST(RoomHandlers, WorkThatJoinsIsQueuedBehindTheSendThatAskedForIt) {
  platform::FakeUiThread ui;
  RecordingPorts ports;
  GiftLineQueue queue;
  auto engine = FakeEngine::create();
  engine->set_own(user(1001, u"我"));
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  // Captured by reference in the poster below and filled in once the target exists, so nothing may
  // be posted before that.
  platform::WindowHandle handle = 0;
  RoomController room(&engine_slot, ports.ports(), queue,
                      [&](std::function<void()> work) { platform::post(handle, std::move(work)); });
  RoomSinkAdapter adapter({&room, &queue, &engine_slot, nullptr, nullptr});
  platform::MessageTarget target(ui.dispatcher(),
                                 [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  handle = target.handle();
  adapter.set_target(handle);

  std::thread worker([&] { adapter.CloseAllAV(TMicState::msPublic); });
  worker.join();
  // The worker's call returns once the handler has posted the work, which may not have run yet;
  // this send queues behind it.
  ui.run([] {});
  EXPECT_EQ(ports.log.calls(), (Calls{"mics.down(1001,1)", "mics.clear-private"}));
  EXPECT_EQ(ports.mic_calls_in_send, (std::vector<bool>{false, false}));
  EXPECT_EQ(names(engine->record.calls()), Calls{"DownMicRequest"});

  // On the room's own thread, serving no send (a posted call), the work runs
  // before the call returns. (ui.run itself is a send, so it would not do.)
  size_t calls_on_return = 0;
  platform::post(handle, [&] {
    adapter.CloseAllAV(TMicState::msNone);
    calls_on_return = ports.log.calls().size();
  });
  ui.run([] {});
  // Two calls come from the first CloseAllAV and two from this one, made before it returned.
  EXPECT_EQ(calls_on_return, 4u);
}

TEST(RoomHandlers, LinkEventsGoToTheLinkActions) {
  Fixture f;
  LinkEvent e;
  e.kind = LinkEvent::Kind::TransLogin;
  e.link_id = u"49";
  f.room.OnLink(e);
  EXPECT_EQ(f.ports.log.calls(), Calls{"links.welcome(49)"});
}

}  // namespace
}  // namespace client::room
