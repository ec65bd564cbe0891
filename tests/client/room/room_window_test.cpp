// The room window: its view style, engine lines from a worker reaching the
// public view in order, and the reset on leaving.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <thread>

#include "client/room/HallRoomWindowPort.h"
#include "client/room/RoomWindow.h"
#include "client/room/mics/RoomMics.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using testing::Lines;
using testing::Loaded;
using testing::WaitFor;

TEST(RoomWindow, WidthAbove1024ChoosesViewStyleOne) {
  for (const auto& [width, style] : {std::pair{1025, 1}, std::pair{1024, 0}}) {
    QWidget hall;
    RoomWindow room(&hall);
    room.resize(width, 600);
    room.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
    EXPECT_EQ(room.view_style(), style) << width;
    EXPECT_FALSE(room.in_hall());
  }
}

TEST(RoomWindow, AThousandLinesFromAWorkerReachThePublicViewInOrder) {
  QWidget hall;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  ASSERT_NE(engine->room_sink(), nullptr);
  room.resize(1050, 600);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  room.public_view()->model().enable_clear = false;

  std::atomic<bool> done{false};
  std::thread worker([&] {
    auto sink = engine->room_sink()->load();
    for (int i = 0; i < 1000; ++i) {
      const std::u16string line = u"<b>" + QString::number(i).toStdU16String() + u"</b>";
      sink->AddInfoToView(line.c_str(), 2);
    }
    done = true;
  });
  // The worker's sends are served by this thread's event loop.
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  const QStringList lines = Lines(*room.public_view());
  ASSERT_EQ(lines.size(), 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(lines[i], QString::number(i));
  EXPECT_TRUE(Lines(*room.private_view()).isEmpty());
}

// Mic 1's frame stopped from inside an engine send (the room's resets reach
// it there): silent and empty at once, its panel closed (which joins the
// panel's threads) only after the send was answered.
TEST(RoomWindow, MicOneStoppedInsideASendClosesItsPanelAfterIt) {
  QWidget hall;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  room.resize(1050, 600);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  RoomMic1Frame& mic1 = *room.mics()->mic1();
  mic1.model().StartRecvAV(0x0100007F, 9, 8001, 1);  // nobody answers: the panel just waits
  ASSERT_TRUE(mic1.panel().logic().receiving());

  std::atomic<bool> done{false};
  bool receiving_inside = false;
  uint32_t sender_inside = 1;
  std::thread engine_thread([&] {
    platform::send(room.handle(), [&] {
      mic1.StopReceive();
      receiving_inside = mic1.panel().logic().receiving();
      sender_inside = mic1.model().SenderID();
    });
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  engine_thread.join();
  EXPECT_TRUE(receiving_inside);
  EXPECT_EQ(sender_inside, 0u);
  EXPECT_TRUE(WaitFor([&] { return !mic1.panel().logic().receiving(); }));
  // Outside a send the stop closes at once.
  mic1.model().StartRecvAV(0x0100007F, 9, 8001, 1);
  mic1.StopReceive();
  EXPECT_FALSE(mic1.panel().logic().receiving());
}

TEST(RoomWindow, LeavingEmptiesTheViewsTheListAndTheQueue) {
  QWidget hall;
  auto engine = FakeEngine::create();
  common::TUserInRoomInfo own{};
  own.UserID = 1001;
  own.NickName = u"我";
  engine->set_own(own);
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  auto& sink = room.sink();
  sink.UserEnterRoom(1001, false);
  sink.AddInfoToView(u"pub", 2);
  sink.AddInfoToView(u"pri", 26);
  sink.AddInfoToView(u"horn", 7);
  sink.ShowRoomTitle(u"<b>股市直播间</b>");
  ASSERT_EQ(room.member_list()->proxy().rowCount(), 1);
  EXPECT_EQ(room.member_list()->proxy().index(0, 0).data(), QStringLiteral("我"));
  EXPECT_EQ(room.member_list()->proxy().index(0, 0).data(kMemberIdRole).toUInt(), 1001u);
  EXPECT_EQ(room.room_title(), QStringLiteral("<b>股市直播间</b>"));
  EXPECT_EQ(Lines(*room.to_me_view()), QStringList{"pri"});
  room.gift_queue().Enqueue(u"waiting");

  room.ClearRoomView();
  EXPECT_EQ(room.member_list()->proxy().rowCount(), 0);
  EXPECT_EQ(room.member_list()->store().member_count(), 0);
  EXPECT_EQ(room.gift_queue().size(), 0u);
  for (ChatView* v : {room.public_view(), room.private_view(), room.to_me_view(), room.horn_view()}) {
    EXPECT_TRUE(Lines(*v).isEmpty());
  }
}

TEST(RoomWindow, MemberListIsFedByTheSinkAndItsChoiceGoesToTheRoom) {
  QWidget hall;
  auto engine = FakeEngine::create();
  common::TUserInRoomInfo own{};
  own.UserID = 1001;
  own.NickName = u"我";
  engine->set_own(own);
  engine->add_user(own);
  common::TUserInRoomInfo guest{};
  guest.UserID = 2002;
  guest.NickName = u"客人";
  guest.State.MngLevel.set_raw(2);
  engine->add_user(guest);
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  std::vector<uint32_t> chosen;
  room.set_select_user([&](uint32_t id, std::u16string_view) { chosen.push_back(id); });
  auto& sink = room.sink();
  sink.ShowSelfInfo(1001, 0, u"我", 0, 0, 0, 0, 0);
  sink.UserEnterRoom(1001, true);
  sink.UserEnterRoom(2002, true);
  MemberListPanel& list = *room.member_list();
  EXPECT_EQ(list.proxy().rowCount(), 0);  // the initial list shows when complete
  sink.UserListFinished();
  QApplication::processEvents();
  ASSERT_EQ(list.proxy().rowCount(), 2);
  EXPECT_EQ(list.tabs()->tabText(1), QStringLiteral("管理/1"));
  // The manager sorts first; the own row chooses nobody.
  list.SelectUser(list.proxy().index(0, 0));
  list.SelectUser(list.proxy().index(1, 0));
  EXPECT_EQ(chosen, (std::vector<uint32_t>{2002}));
  sink.UserExitRoom(2002, 1);
  EXPECT_EQ(list.proxy().rowCount(), 1);
}

TEST(RoomWindow, FlashAsksForAttentionOnlyWhileTheProgramIsInactive) {
  QWidget hall;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  room.sink().FlashMyWindow();
  EXPECT_EQ(room.attention().alerts(), QApplication::activeWindow() == nullptr ? 1 : 0);
  hall.show();
  hall.activateWindow();
  if (WaitFor([&] { return QApplication::activeWindow() != nullptr; })) {
    const int before = room.attention().alerts();
    room.sink().FlashMyWindow();
    EXPECT_EQ(room.attention().alerts(), before);
  }
}

TEST(RoomWindow, TheHallMakesOneRoomWindowAtTheFirstEntryAndReusesIt) {
  QWidget hall;
  QWidget page(&hall);
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  std::vector<platform::WindowHandle> made;
  HallRoomWindowPort port(&page, &hall, &engine_slot, [&](platform::WindowHandle h) { made.push_back(h); });
  port.set_gift_folder("/opt/room/Res/Gift");
  port.InitAVForm();  // before the first entry: nothing there yet
  EXPECT_EQ(port.window(), nullptr);
  port.EnsureCreated();
  port.EnsureCreated();
  ASSERT_NE(port.window(), nullptr);
  EXPECT_EQ(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], port.window()->handle());
  EXPECT_EQ(engine->room_sink()->load().get(), &port.window()->sink());
  // The engine loads the gift list of the gift folder once, at the first
  // room entry (its gift lines name the gifts from it).
  hall.show();
  EXPECT_TRUE(engine->record.named("InitGiftManager").empty());
  port.InitAVForm();
  ASSERT_EQ(engine->record.named("InitGiftManager").size(), 1u);
  EXPECT_EQ(engine->record.named("InitGiftManager")[0].args, "/opt/room/Res/Gift");
  hall.hide();
  hall.show();
  port.InitAVForm();  // a later entry: not again
  EXPECT_EQ(engine->record.named("InitGiftManager").size(), 1u);
  // The hall's page buttons: the hall page is "in hall", the room page not.
  port.SetInHall(true);
  EXPECT_TRUE(port.window()->in_hall());
  port.SetInHall(false);
  EXPECT_FALSE(port.window()->in_hall());

  port.window()->sink().AddInfoToView(u"line", 2);
  port.RoomShown(u"股市直播间(7001)");
  EXPECT_FALSE(port.window()->in_hall());
  EXPECT_EQ(Lines(*port.window()->public_view()), QStringList{"line"});
  port.BeforeLeave();
  port.AfterLogout();
  EXPECT_TRUE(Lines(*port.window()->public_view()).isEmpty());
}

}  // namespace
}  // namespace client::room
