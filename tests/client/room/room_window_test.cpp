// The room window: its view style, engine lines from a worker reaching the
// public view in order, and the reset on leaving.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <thread>

#include "client/room/HallRoomWindowPort.h"
#include "client/room/RoomWindow.h"
#include "client/room/admin/AdminActions.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/chat/ChatView.h"
#include "client/room/members/MemberListPanel.h"
#include "client/room/mics/RoomMics.h"
#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/gifts/effects/SlideEffect.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/client/room/RoomOnFakeEngine.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using testing::Lines;
using testing::Loaded;
using testing::Middle;
using testing::ShowOn;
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
  ShowOn(room, engine_slot);
  if (HasFatalFailure()) return;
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
  // The engine loads the gift list of the gift folder at each room entry
  // (its gift lines name the gifts from it), and again when a newer list
  // arrives while the room is open; the folder ends with its separator, as
  // the list's file name is appended to it.
  hall.show();
  EXPECT_TRUE(engine->record.named("InitGiftManager").empty());
  port.InitAVForm();
  ASSERT_EQ(engine->record.named("InitGiftManager").size(), 1u);
  EXPECT_EQ(engine->record.named("InitGiftManager")[0].args, "/opt/room/Res/Gift/");
  hall.hide();
  hall.show();
  port.InitAVForm();  // a later entry: the list as the folder has it now
  EXPECT_EQ(engine->record.named("InitGiftManager").size(), 2u);
  port.GiftListArrived();
  ASSERT_EQ(engine->record.named("InitGiftManager").size(), 3u);
  EXPECT_EQ(engine->record.named("InitGiftManager")[2].args, "/opt/room/Res/Gift/");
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

TEST(RoomWindow, FireworksPlayOverTheChatAndFollowThePageButtonsAndTheBagFills) {
  testing_support::TempDir frames;
  for (int i = 0; i < 3; ++i) {
    QImage frame(40, 40, QImage::Format_ARGB32);
    frame.fill(QColor(255, 120, 0, 200));
    frame.save(QString::fromStdString((frames.path() / (std::to_string(i) + ".png")).string()));
  }
  QWidget hall;
  QWidget page(&hall);
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  HallRoomWindowPort port(&page, &hall, &engine_slot, {});
  std::vector<int32_t> slide_posts;
  RoomWindow::GiftSetup setup;
  setup.fireworks_folder = frames.path();
  setup.slide_msg_id = platform::register_message("chamberly-test-room-slide");
  setup.send_slide_msg = [&](int32_t l) { slide_posts.push_back(l); };
  port.SetGiftSetup(setup);
  port.EnsureCreated();
  hall.resize(1000, 600);
  hall.show();
  RoomWindow* room = port.window();
  ASSERT_NE(room, nullptr);
  slide_posts.clear();
  room->resize(900, 560);
  EXPECT_EQ(slide_posts, std::vector<int32_t>{0});  // the resize asks the effect to re-centre
  room->gift_actions()->DoShowFireWorks({u"小明", 1, 3});
  SlideWindow* slide = SlideWindow::Instance();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->parentWidget(), room);
  slide->OnTimer();
  ASSERT_NE(DescWindow::Instance(), nullptr);
  EXPECT_EQ(DescWindow::Instance()->text(), QStringLiteral("小明放了3个大烟花"));
  // Centred on the chat frame's centre panel, not over the right column.
  QWidget* panel = room->chat_centre()->pnlCenter();
  const QRect chat(panel->mapTo(room, QPoint(0, 0)), panel->size());
  EXPECT_LE(std::abs(slide->geometry().center().x() - chat.center().x()), 1);
  // The hall page hides it, the room page shows it again.
  port.SetInHall(true);
  EXPECT_FALSE(slide->isVisible());
  port.SetInHall(false);
  EXPECT_TRUE(slide->isVisible());
  // Leaving stops it at its next tick and asks for a last re-centre.
  port.AfterLogout();
  EXPECT_EQ(slide_posts.back(), 2);
  slide->OnTimer();
  EXPECT_EQ(SlideWindow::Instance(), nullptr);

  // The bag: application 1 asks the engine for the votes; the answer fills it.
  room->gift_actions()->DoOpenApp(1, 0);
  EXPECT_EQ(engine->record.named("GetVoiceCount").size(), 1u);
  BagWindow* bag = room->sub_windows()->bag();
  ASSERT_NE(bag, nullptr);
  EXPECT_TRUE(bag->isVisible());
  room->sub_windows()->SetVoiceCount(20);
  EXPECT_EQ(bag->model().texts().count, u"20");
  room->sub_windows()->SetDialogUser(8001, u"主播", true);
  bag->quantity()->setText(QStringLiteral("9"));
  bag->Send();
  ASSERT_EQ(engine->record.named("SendVoice").size(), 1u);
  EXPECT_EQ(engine->record.named("SendVoice")[0].args, "8001,9");
  room->sub_windows()->RemoveUser(8001);
  EXPECT_TRUE(bag->model().users().empty());
}

// Going up on a private mic makes the own private send frame through the
// room's factory (named after the user, 194 x 188, on the room window over
// the chat frame's left edge), opens its panel in send mode on the mic's
// centre, and reuses it; leaving the mic stops and hides it. Mic 1's send
// frame stays hidden.
TEST(RoomWindow, OwnPrivateMicSendsThroughAPrivateSendFrameOnTheWindow) {
  // No camera, the test tone, no sound out: no device of the machine is used.
  struct Settings {
    platform::Settings old = *platform::settings();
    Settings() {
      platform::replace_settings(
          old.with("Camera", "Input", "none").with("Audio", "Input", "tone").with("Audio", "Output", "null"));
    }
    ~Settings() { platform::replace_settings(std::move(old)); }
  } settings;
  QWidget hall;
  auto engine = FakeEngine::create();
  common::TUserInRoomInfo own{};
  own.UserID = 1001;
  own.NickName = u"我";
  engine->set_own(own);
  common::TUserMicInfo mic{};
  mic.UserID = 1001;
  mic.ProxyerCTIP = 0x0100007F;
  mic.ProxyerPort = 9;  // nobody answers: the engine just waits
  engine->set_private_mic(mic);
  engine->set_own_p2p_mic(mic);
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  room.SetInterface(&engine_slot);
  room.resize(1050, 600);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  const auto made = [&] { return room.findChildren<QWidget*>(QRegularExpression("^SendForm")); };
  EXPECT_TRUE(made().isEmpty());  // made on first need

  room.sink().UserUpMic(1001, common::TMicState::msAccept, 0);
  RoomPrivateSendFrame* frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return !made().isEmpty(); }));
  ASSERT_EQ(made().size(), 1);
  EXPECT_EQ(made()[0]->objectName(), QStringLiteral("SendForm1001"));
  frame = dynamic_cast<RoomPrivateSendFrame*>(made()[0]);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->parentWidget(), &room);
  EXPECT_EQ(frame->size(), QSize(194, 188));
  const int chat_left = room.chat_centre()->mapTo(&room, QPoint(0, 0)).x();
  const int mic_area = room.mics()->mic1()->parentWidget()->height();
  EXPECT_EQ(frame->pos(), QPoint(chat_left + 3, mic_area));
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->model().IsPrivate());
  EXPECT_EQ(frame->model().MicID(), 0);
  EXPECT_TRUE(frame->model().Active());
  EXPECT_TRUE(frame->panel().logic().is_send());
  EXPECT_TRUE(frame->panel().logic().sending());
  // Its 25-pixel bar floats over the panel's bottom edge.
  EXPECT_EQ(frame->pnlVideoBottom()->geometry(), QRect(1, 188 - 25, 192, 25));
  EXPECT_FALSE(room.mics()->send_frame()->isVisible());

  room.sink().UserDownMic(1001, common::TMicState::msAccept);
  ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  EXPECT_FALSE(frame->model().Active());
  EXPECT_FALSE(frame->panel().logic().sending());

  // One-to-one: the same frame, left of the one-to-one view.
  room.sink().UserUpMic(1001, common::TMicState::msOne2One, 0);
  ASSERT_TRUE(WaitFor([&] { return frame->isVisible(); }));
  EXPECT_EQ(made().size(), 1);
  EXPECT_EQ(frame->x(), room.width() - 388);
  EXPECT_TRUE(frame->panel().logic().sending());
  room.sink().UserDownMic(1001, common::TMicState::msOne2One);
  ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  EXPECT_FALSE(frame->panel().logic().sending());
}

// The view style hands the mic folder's pictures to mic 1's frame and the
// own send frame, and the room's private views take them when made:
// background, level bars' strip (no bars without it) and closed picture.
TEST(RoomWindow, ViewStyleGivesTheMicFramesTheMicFoldersPictures) {
  QWidget hall;
  RoomWindow room(&hall);
  OptionSetup setup;
  setup.mic_folder = "/mics";
  room.SetOptionSetup(std::move(setup));
  room.SetViewStyle(0);
  // The room's private views (receive and own send) take the same.
  auto* view = dynamic_cast<::av::AVRecvFrame*>(room.mics()->NewReceiveView(8016));
  auto* own = dynamic_cast<::av::AVSendFrame*>(room.mics()->NewPrivateSendFrame(1001));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(own, nullptr);
  for (::av::AVPanel* panel : {&room.mics()->mic1()->panel(), &room.mics()->send_frame()->panel(), &view->panel(),
                               &own->panel()}) {
    const auto& kept = panel->logic().kept();
    EXPECT_EQ(kept.normal_bkg, u"/mics/320x240.bmp");
    EXPECT_EQ(kept.mic_bmp, u"/mics/mic.bmp");
    EXPECT_EQ(kept.close_bkg, u"/mics/320x240-.bmp");
  }
}

// The user menu from a chat view's user link acts on the linked member: in a
// fresh room (no row right-clicked yet) and after another member's row was.
TEST(RoomWindow, AChatLinksUserMenuTargetsTheLinkedMember) {
  QWidget hall;
  auto engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  RoomWindow room(&hall);
  ShowOn(room, engine_slot);
  if (HasFatalFailure()) return;
  testing::EnterMembers(*engine, room.sink(), {{1001, u"我"}, {2002, u"甲"}, {2003, u"乙"}});
  QApplication::processEvents();
  MemberListPanel& list = *room.member_list();
  ASSERT_EQ(list.proxy().rowCount(), 3);
  ChatView& view = *room.public_view();
  ASSERT_TRUE(Loaded(view));
  ASSERT_TRUE(WaitFor([&] { return view.focusProxy() != nullptr; }));
  view.AppendHtml(u"<a id=b href=\"http://paramuser/2003\">乙</a> 说：你好");
  QMenu* menu = room.user_menu_widget();
  QAction* info = room.user_menu()->action(admin::MenuAction::ViewUserInfo);
  QAction* copy_id = room.user_menu()->action(admin::MenuAction::CopyUserID);
  auto right_click_link = [&] {
    const auto at = Middle(view, QStringLiteral("b"));
    ASSERT_TRUE(at);
    QTest::mouseClick(view.focusProxy(), Qt::RightButton, {}, *at);
  };

  // A fresh room: the menu opens on the link's member.
  right_click_link();
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); })) << "no menu for the linked member";
  EXPECT_EQ(info->text(), QStringLiteral("乙(2003)"));
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));

  // The member list's right click on 甲, Esc, then 乙's link again.
  const int row_a = list.proxy().RowOf(2002);
  ASSERT_GE(row_a, 0);
  QListView* rows = list.findChild<QListView*>();
  ASSERT_NE(rows, nullptr);
  const QPoint at_a = rows->visualRect(list.proxy().index(row_a, 0)).center();
  QTest::mousePress(rows->viewport(), Qt::RightButton, {}, at_a);
  QTest::mouseRelease(rows->viewport(), Qt::RightButton, {}, at_a);
  QContextMenuEvent on_row(QContextMenuEvent::Mouse, at_a, rows->viewport()->mapToGlobal(at_a));
  QApplication::sendEvent(rows->viewport(), &on_row);
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  EXPECT_EQ(info->text(), QStringLiteral("甲(2002)"));
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));

  right_click_link();
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  EXPECT_EQ(info->text(), QStringLiteral("乙(2003)"));
  EXPECT_EQ(room.admin_actions()->target().id, 2003u);
  menu->hide();
  ASSERT_TRUE(copy_id->isVisible());
  copy_id->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2003"));
}

}  // namespace
}  // namespace client::room
