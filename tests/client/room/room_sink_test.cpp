// The room sink adapter: every engine callback reaches the room's thread
// with its number and its record intact, in call order; the caller waits
// for sent messages; the engine-thread answers; a gone window runs nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "client/room/RoomAuthority.h"
#include "client/room/RoomSinkAdapter.h"
#include "common/BitSet.h"
#include "platform/FakeUiThread.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/client/room/RecordingHandlers.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using common::TMicState;
using ::engine::testing::FakeEngine;
using testing::RecordingHandlers;

// A text that lives only during the call: overwritten right after it, so a
// handler that kept the view instead of a copy would read the overwrite.
struct Volatile {
  explicit Volatile(std::u16string t) : text(std::move(t)) {}
  ~Volatile() { std::fill(text.begin(), text.end(), u'X'); }
  const char16_t* c_str() const { return text.c_str(); }
  std::u16string text;
};

struct SlotCase {
  const char* name;
  std::function<void(engine::IClientRoomViewSink&)> call;
  RoomMsg msg;
  std::string fields;
  // True for calls that return without waiting for their handler, so their delivery can be checked
  // only after a later send.
  bool posted = false;
};

common::TUserMicInfo mic(uint8_t id, uint32_t user, uint16_t port) {
  common::TUserMicInfo m;
  m.MicID = id;
  m.UserID = user;
  m.ProxyerPort = port;
  return m;
}

// The rows serve two tests, and deliveries are compared with them by index. The fields text is the
// record as RecordingHandlers prints it, with mic states as numbers: msPublic 1, msWaitPublic 2,
// msVip 3, msAccept 4, msOne2One 5.
std::vector<SlotCase> slot_cases() {
  using S = engine::IClientRoomViewSink;
  std::vector<SlotCase> cases = {
      {"3 UserEnterRoom", [](S& s) { s.UserEnterRoom(1234, true); }, RoomMsg::UserEnterRoom, "1234,true"},
      {"4 InitPublicMicInfo", [](S& s) { s.InitPublicMicInfo(1); }, RoomMsg::InitPublicMicInfo, "1"},
      {"5 UserUpMic", [](S& s) { s.UserUpMic(77, TMicState::msWaitPublic, -4); }, RoomMsg::UserUpMic,
       "77,2,-4"},
      {"6 UserDownMic", [](S& s) { s.UserDownMic(78, TMicState::msPublic); }, RoomMsg::UserDownMic, "78,1"},
      {"7 SetMyWawaCount", [](S& s) { s.SetMyWawaCount(9, TMicState::msVip); }, RoomMsg::SetMyWawaCount,
       "9,3"},
      {"8 DisplaySendGift",
       [](S& s) {
         // The text does not travel in the message, so the expected fields are empty: the adapter
         // puts the line into the gift queue first and then posts a drain.
         Volatile t(u"g");
         s.DisplaySendGift(t.c_str());
       },
       RoomMsg::DisplayGift, "", true},
      {"9 ClearGiftViewMessage", [](S& s) { s.ClearGiftViewMessage(); }, RoomMsg::ClearGiftViewMessage, "",
       true},
      {"10 SetTransSateList",
       [](S& s) {
         // The list dies with the lambda. The record prints an item as its two numbers, so {5, 1}
         // becomes 5:1.
         std::vector<engine::TTransStateItem> list = {{5, 1}, {6, 0}};
         s.SetTransSateList(list);
       },
       RoomMsg::SetTransSateList, "list{5:1;6:0;}"},
      {"11 SetTransView", [](S& s) { s.SetTransView(2, 7001); }, RoomMsg::SetTransView, "7001,2"},
      {"12 UpdateUserMicOrder", [](S& s) { s.UpdateUserMicOrder(55, 3); }, RoomMsg::UpdateUserMicOrder,
       "55,3"},
      {"13 UserSwitchMic", [](S& s) { s.UserSwitchMic(1, true); }, RoomMsg::UserSwitchMic, "1,true"},
      {"14 UserManageMic", [](S& s) { s.UserManageMic(1, true, false); }, RoomMsg::UserManageMic,
       "1,true,false"},
      {"15 UserAddMicTime", [](S& s) { s.UserAddMicTime(1, 30, true); }, RoomMsg::UserAddMicTime,
       "1,30,true"},
      {"16 StarRecvPrivateMic",
       [](S& s) {
         const auto m = mic(4, 99, 8080);
         s.StarRecvPrivateMic(m);
       },
       RoomMsg::StarRecvPrivateMic, "mic{4,99,8080}"},
      {"17 UserExitRoom", [](S& s) { s.UserExitRoom(66, 2); }, RoomMsg::UserExitRoom, "66,2"},
      {"18 UpdateNickAndHead",
       [](S& s) {
         // The record holds the name before the id, the reverse of the call's arguments.
         Volatile t(u"新名");
         s.UpdateNickAndHead(12, t.c_str());
       },
       RoomMsg::UpdateNickAndHead, "\"新名\",12"},
      {"19 ShowSelfInfo",
       [](S& s) {
         // 123456789012 does not fit in 32 bits and -5 is negative, so a field that was narrowed
         // or made unsigned on the way would show in the record.
         Volatile t(u"<b>&");
         s.ShowSelfInfo(1001, 3, t.c_str(), 4, 2, 1, 123456789012LL, -5);
       },
       RoomMsg::ShowSelfInfo, "1001,3,\"<b>&\",4,2,1,123456789012,-5"},
      {"20 UpdateUserMoney", [](S& s) { s.UpdateUserMoney(-1, 9000000000LL); }, RoomMsg::UpdateUserMoney,
       "-1,9000000000"},
      {"21 AddInfoToView",
       [](S& s) {
         Volatile t(u"<div>x</div>");
         s.AddInfoToView(t.c_str(), 26);
       },
       RoomMsg::AddInfoToView, "\"<div>x</div>\",26"},
      {"22 ShowUserIPInfo",
       [](S& s) {
         Volatile t(u"1.2.3.4 上海");
         s.ShowUserIPInfo(t.c_str());
       },
       RoomMsg::ShowUserIPInfo, "\"1.2.3.4 上海\""},
      {"25 ClearView", [](S& s) { s.ClearView(TMicState::msPublic); }, RoomMsg::ClearAllView, "1", true},
      {"26 ClearViewBySelf", [](S& s) { s.ClearViewBySelf(TMicState::msOne2One); }, RoomMsg::ClearViewBySelf,
       "5"},
      {"27 ClearGiftView", [](S& s) { s.ClearGiftView(); }, RoomMsg::ClearGiftView, ""},
      {"28 ShowRoomTitle",
       [](S& s) {
         Volatile t(u"股市直播间");
         s.ShowRoomTitle(t.c_str());
       },
       RoomMsg::ShowRoomTitle, "\"股市直播间\""},
      {"29 AddBounInfo",
       [](S& s) {
         Volatile name(u"甲");
         Volatile gift(u"花");
         s.AddBounInfo(3, name.c_str(), 40, 1, 2, 3, true, gift.c_str(), 500);
       },
       RoomMsg::AddBounInfo, "3,\"甲\",40,1,2,3,true,\"花\",500"},
      {"30 ShowCollectRoomTip", [](S& s) { s.ShowCollectRoomTip(true); }, RoomMsg::ShowCollectRoomTip,
       "true"},
      {"31 UpdateUserState", [](S& s) { s.UpdateUserState(88); }, RoomMsg::UpdateUserState, "88"},
      {"32 ShowFireWorks",
       [](S& s) {
         Volatile t(u"乙");
         s.ShowFireWorks(t.c_str(), 2, 10);
       },
       RoomMsg::ShowFireWorks, "\"乙\",2,10"},
      {"34 CloseAllAV", [](S& s) { s.CloseAllAV(TMicState::msAccept); }, RoomMsg::CloseAllAV, "4"},
      {"35 SetVoiceCount", [](S& s) { s.SetVoiceCount(17); }, RoomMsg::SetVoiceCount, "17"},
      {"37 FlashMyWindow", [](S& s) { s.FlashMyWindow(); }, RoomMsg::FlashMyWindow, ""},
      {"39 ShowUserInfo",
       [](S& s) {
         common::TUserPerfile p;
         p.UserID = 42;
         p.NickName = u"丙";
         s.ShowUserInfo(p, common::TUserLevel{3}, common::TConsumeStar{2});
       },
       RoomMsg::ShowUserInfo, "profile{42,\"丙\"},3,2"},
      {"40 UserListFinished", [](S& s) { s.UserListFinished(); }, RoomMsg::UserListFinished, ""},
      {"42 SetMicManage", [](S& s) { s.SetMicManage(true); }, RoomMsg::SetMicManage, "true"},
      {"43 ChangeUserAVSendState",
       [](S& s) { s.ChangeUserAVSendState(9, TMicState::msPublic, 1, true, false); },
       RoomMsg::ChangeUserAVSendState, "9,1,1,true,false"},
      {"44 RefreshRoomMng", [](S& s) { s.RefreshRoomMng(common::TMngLevel::mlRoomManager); },
       RoomMsg::RefreshRoomMng, "2"},
      {"45 ResetNewMicOrder",
       [](S& s) {
         std::vector<uint32_t> ids = {10, 11, 12};
         s.ResetNewMicOrder(ids);
         // The ids become 0 as soon as the call returns. To read ids3{10..12} (count, first, last)
         // and not ids3{0..0}, the record must have been made during the call or hold a copy.
         std::fill(ids.begin(), ids.end(), 0u);
       },
       RoomMsg::ResetNewMicOrder, "ids3{10..12}"},
      {"46 ReSendAV",
       [](S& s) {
         const auto m = mic(1, 5, 9000);
         s.ReSendAV(m, TMicState::msPublic);
       },
       RoomMsg::ReSendAV, "mic{1,5,9000},1"},
      {"47 ReReceiveAV",
       [](S& s) {
         const auto m = mic(2, 6, 9001);
         s.ReReceiveAV(m, TMicState::msOne2One, 77);
       },
       RoomMsg::ReReceiveAV, "mic{2,6,9001},5,77"},
  };
  return cases;
}

// The adapter points to the handlers, the queue and the engine slot, so they are declared before
// it. It has no authority; a test that needs rights builds a second adapter over the same parts.
struct Room {
  platform::FakeUiThread ui;
  RecordingHandlers handlers;
  GiftLineQueue queue;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomSinkAdapter adapter{{&handlers, &queue, &engine_slot, nullptr, nullptr}};
  platform::WindowHandle handle = 0;

  Room() {
    common::TRoomInfo info{};
    // SetTransView is checked against this room: the call with 7001 is delivered, the one with
    // 7002 is dropped.
    info.RoomID = 7001;
    engine->set_room(info);
    // Registered by handle rather than through a MessageTarget, so that a test can end the window
    // early; the destructor then unregisters the same handle a second time.
    handle = platform::register_target(ui.dispatcher(),
                                       [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    adapter.set_target(handle);
  }
  ~Room() { platform::unregister_target(handle); }

  // Waits until the posted messages ran: a send queues behind them.
  void settle() {
    ui.run([] {});
  }
};

TEST(RoomSink, EverySlotFromAWorkerReachesTheUiThreadInOrderWithItsRecord) {
  Room room;
  const auto cases = slot_cases();
  std::vector<std::string> late;  // sent calls that returned before their handler ran
  std::thread worker([&] {
    for (const auto& c : cases) {
      c.call(room.adapter);
      // One FIFO: when a send returns, its handler ran, after every earlier post.
      if (c.posted) continue;
      // Only this worker calls the adapter, so the last delivery must be the message of the call
      // that has just returned.
      const auto got = room.handlers.delivered();
      if (got.empty() || got.back().msg != c.msg) late.push_back(c.name);
    }
  });
  worker.join();
  room.settle();
  // The streamed late.front() is evaluated only when the check fails, which means that late has an
  // entry.
  EXPECT_TRUE(late.empty()) << late.front();

  // The drain of the gift line ran too: the line went to the queue first.
  const auto got = room.handlers.delivered();
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(RoomMsgName(got[i].msg), RoomMsgName(cases[i].msg));
    EXPECT_EQ(got[i].thread, room.ui.id());
    EXPECT_EQ(got[i].fields, cases[i].fields);
  }
  // RecordingHandlers notes the drain message but takes nothing from the queue, so the line is
  // still there.
  EXPECT_EQ(room.queue.Take(), std::u16string(u"g"));
}

TEST(RoomSink, SlotsCalledOnTheUiThreadRunTheirHandlerAtOnce) {
  Room room;
  const auto cases = slot_cases();
  room.ui.run([&] {
    for (const auto& c : cases) {
      // A posted message cannot run before this lambda returns, because the UI thread is busy with
      // it.
      if (c.posted) continue;
      SCOPED_TRACE(c.name);
      const size_t before = room.handlers.count();
      c.call(room.adapter);
      // A send from the window's own thread cannot wait for that thread, so the handler runs
      // inside the call. The ASSERT also makes sure that back() on the next line has an element;
      // on failure it leaves only the lambda.
      ASSERT_EQ(room.handlers.count(), before + 1);
      EXPECT_EQ(room.handlers.delivered().back().fields, c.fields);
    }
  });
}

TEST(RoomSink, EngineThreadCallsAnswerWithoutAMessage) {
  Room room;
  std::thread worker([&] {
    // Type 4 is kept as the notice and 23 as the advert, both in the queue object and without a
    // message; the text with type 5 changes neither.
    room.adapter.SetRoomText(u"公告", 4);
    room.adapter.SetRoomText(u"广告", 23);
    room.adapter.SetRoomText(u"其他", 5);
    room.adapter.ShowRunway(u"x");
    room.adapter.SetMoneyWawaCount(3);
    room.adapter.ShowRewordEffict(1, u"y", 2);
    room.adapter.CheckAutoReply(5);
    // Another room's relay view sends nothing.
    room.adapter.SetTransView(1, 7002);
  });
  worker.join();
  room.settle();
  // settle() has let through whatever was posted, so 0 means that no message was made, not that
  // one is still waiting.
  EXPECT_EQ(room.handlers.count(), 0u);
  EXPECT_EQ(room.queue.RoomNotice(), u"公告");
  EXPECT_EQ(room.queue.RoomAdvert(), u"广告");
}

// Rights: the user must be in the room, then the authority decides.
class GrantAll final : public Authority {
 public:
  // Says yes to everything, so a false answer in the test must come from the adapter itself. It
  // keeps its arguments to show which user is passed as own and which as target.
  bool CheckOA(const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& target,
               uint8_t operate) const override {
    last_own = own.UserID;
    last_target = target.UserID;
    last_operate = operate;
    return true;
  }
  mutable uint32_t last_own = 0, last_target = 0;
  mutable uint8_t last_operate = 0;
};

TEST(RoomSink, CheckUserOAAsksTheAuthorityOnlyForUsersInTheRoom) {
  Room room;
  GrantAll grant;
  // No target is set on this adapter: CheckUserOA answers on the calling thread and needs no
  // window.
  RoomSinkAdapter adapter({&room.handlers, &room.queue, &room.engine_slot, nullptr, &grant});
  common::TUserInRoomInfo own{};
  own.UserID = 1001;
  room.engine->set_own(own);
  common::TUserInRoomInfo other{};
  other.UserID = 2002;
  room.engine->add_user(other);
  // The engine has no record of 3003, so the answer is false although GrantAll would say yes.
  EXPECT_FALSE(adapter.CheckUserOA(3003, 9));
  EXPECT_TRUE(adapter.CheckUserOA(2002, 9));
  EXPECT_EQ(grant.last_own, 1001u);
  EXPECT_EQ(grant.last_target, 2002u);
  EXPECT_EQ(grant.last_operate, 9);
  // Without an authority no right is held.
  EXPECT_FALSE(room.adapter.CheckUserOA(2002, 9));
}

TEST(RoomSink, MicQueueCopiesAtMostAHundredIds) {
  struct Row {
    size_t given;
    std::string fields;
  };
  // Of 150 ids the first hundred, 0 to 99, are kept in order, and 7 pass whole. An empty list is
  // still delivered, as ids0{}.
  for (const Row& row : {Row{150, "ids100{0..99}"}, Row{0, "ids0{}"}, Row{7, "ids7{0..6}"}}) {
    Room room;
    std::vector<uint32_t> ids(row.given);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(i);
    // The call returns after its handler ran, so no settle() is needed before reading the result.
    std::thread([&] { room.adapter.ResetNewMicOrder(ids); }).join();
    const auto got = room.handlers.delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].fields, row.fields);
  }
}

TEST(RoomSink, AGoneWindowReleasesABlockedSenderWithoutRunningIt) {
  Room room;
  std::latch ui_busy(1), release_ui(1);
  // Keep the UI thread busy (in another target, which the unregistering
  // does not wait for) so that the worker's send waits in the queue.
  platform::MessageTarget blocker(room.ui.dispatcher(),
                                  [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  // Posted, not sent: a send would block this thread on a latch that only this thread opens.
  platform::post(blocker.handle(), [&] {
    ui_busy.count_down();
    release_ui.wait();
  });
  ui_busy.wait();
  std::thread worker([&] { room.adapter.AddInfoToView(u"lost", 2); });
  // The unregistering has to meet a send that is already queued, so the test first waits until one
  // message is pending.
  ASSERT_TRUE(room.ui.dispatcher().wait_pending(1, std::chrono::seconds(10)));
  platform::unregister_target(room.handle);
  worker.join();  // returns although the UI thread never served it
  // Opened only after the join, so the worker's return proves that the unregistering released it,
  // as the UI thread was held all along. It must still come before settle(), whose send would
  // otherwise never be served.
  release_ui.count_down();
  room.settle();
  EXPECT_EQ(room.handlers.count(), 0u);
  // Later calls do nothing either.
  std::thread([&] { room.adapter.UserListFinished(); }).join();
  EXPECT_EQ(room.handlers.count(), 0u);
}

TEST(RoomSink, TeardownWaitsForTheReferenceOfACallInFlight) {
  Room room;
  platform::Slot<engine::IClientRoomViewSink> slot{platform::RefPtr<engine::IClientRoomViewSink>(&room.adapter)};
  // An engine thread took the sink for a call, then the window emptied the slot.
  auto in_flight = slot.load();
  slot.reset();
  std::atomic<bool> waited{false};
  std::thread teardown([&] {
    room.adapter.WaitForCallsInFlight();
    waited = true;
  });
  // This does not depend on timing: waited stays false until in_flight is reset, whether or not
  // the teardown thread has started to wait.
  EXPECT_FALSE(waited.load());  // the call still holds the adapter
  in_flight.reset();            // the call ends
  teardown.join();
  EXPECT_TRUE(waited.load());
  room.adapter.WaitForCallsInFlight();  // nothing held: at once
}

// The engine's question on its own thread, answered from the rights files
// over copies of the records.
TEST(RoomSink, CheckUserOAReadsTheRightsOfTheGlobalSettings) {
  resource_test::TestKey key;
  testing_support::TempDir level;
  // Builds one rule: level id holds the right over level idTo. The right is written as a bit mask,
  // so item(1, 9, 1, 9) gives level 9 the right 9 over level 1.
  const auto item = [](int type, int id, int id_to, int right) {
    return "<item><type>" + std::to_string(type) + "</type><id>" + std::to_string(id) + "</id><idTo>" +
           std::to_string(id_to) + "</idTo><authority>" + std::to_string(common::flag_mask32(right)) +
           "</authority></item>";
  };
  resource_test::write_encrypted(level / "Sep.xml", "<config>" + item(1, 9, 1, 9) + "</config>");
  // This item has no idTo: it belongs to level 9 alone, not to a pair of levels.
  resource_test::write_encrypted(level / "Manager.xml",
                                 "<config><item><type>1</type><id>9</id><authority>" +
                                     std::to_string(common::flag_mask32(15)) + "</authority></item></config>");
  platform::Slot<client::TAuthorityManager> rights;
  client::room::RoomAuthority authority;
  // The authority is given the slot, not a manager, so settings stored later are found without
  // another call.
  authority.SetSource(&rights);
  Room room;
  RoomSinkAdapter adapter({&room.handlers, &room.queue, &room.engine_slot, nullptr, &authority});
  common::TUserInRoomInfo own{};
  own.UserID = 1001;
  own.UserLevel = common::TUserLevel{9};
  room.engine->set_own(own);
  common::TUserInRoomInfo plain{}, manager{};
  plain.UserID = 2002;
  plain.UserLevel = common::TUserLevel{1};
  manager.UserID = 3003;
  manager.UserLevel = common::TUserLevel{1};
  // The user level is the same as for plain, so it is the manager level that makes the two answers
  // differ.
  manager.State.MngLevel = common::TMngLevel{2};
  room.engine->add_user(plain);
  room.engine->add_user(manager);
  EXPECT_FALSE(adapter.CheckUserOA(2002, 9));  // nothing loaded yet
  EXPECT_FALSE(authority.RedName(9, 0));
  auto loaded = std::make_shared<client::TAuthorityManager>(level.path());
  // Loading comes before the store, so a reader of the slot cannot get a half-filled manager.
  loaded->LoadAuthority(u"Manager.xml", u"Sep.xml");
  rights.store(loaded);
  // Each flag starts as the opposite of the expected answer, so an answer that was never written
  // fails the test.
  bool plain_seen = false, manager_seen = true;
  std::thread engine_thread([&] {
    plain_seen = adapter.CheckUserOA(2002, 9);
    manager_seen = adapter.CheckUserOA(3003, 9);  // U2M 9to2 is missing
  });
  engine_thread.join();
  EXPECT_TRUE(plain_seen);
  EXPECT_FALSE(manager_seen);
  EXPECT_FALSE(adapter.CheckUserOA(2002, 3));
  EXPECT_FALSE(adapter.CheckUserOA(4004, 9));  // not in the room
  EXPECT_TRUE(authority.RedName(9, 0));
  EXPECT_FALSE(authority.RedName(1, 2));
}

}  // namespace
}  // namespace client::room

