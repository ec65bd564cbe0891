// Effects and goods windows end to end: the engine (on a manual clock)
// logged in by the hall's IM side (HallDriver) against the demo service, and
// the room window in this process, in room 7001 as 1001. A member's
// fireworks play over the chat and end; the bag asks for its votes and gives
// them; the batch, gift and runway windows and the points exchange send what
// the room's service expects.
//
// With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the room with
// fireworks mid-play and of each window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QWebEngineView>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "client/av/ui/TipInfo.h"
#include "client/room/RoomWindow.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/gifts/GiftPanel.h"
#include "tests/peer/EconomyBuilders.h"
#include <QListView>
#include "client/room/mics/RoomMics.h"
#include "client/widgets/PngButton.h"
#include <QPushButton>
#include <QTimer>
#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/BatchSendWindow.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/GiftWindows.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/gifts/effects/BonusWindow.h"
#include "client/room/gifts/effects/SlideEffect.h"
#include "client/widgets/FrameList.h"
#include "common/GiftList.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/core/ClientEngine.h"
#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/client/e2e/RoomCommands.h"
#include "tests/peer/Demo.h"

namespace client::room {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Record;
using testing::WaitFor;

constexpr uint32_t kOwn = 1001;
constexpr uint32_t kRoom = 7001;
constexpr uint32_t kTeacher = 8001;  // "王老师", VIP

fakepeer::DemoData Data() {
  auto data = fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json");
  // Only what the test causes: the fireworks come when it calls for them.
  data.chat_period = fakepeer::Millis(3600 * 1000);
  for (auto& r : data.rooms) {
    // The teacher on mic 1 is a singer (special level 3): the frame offers
    // the doll.
    for (auto& m : r.members)
      if (m.user_id == kTeacher) m.special_level = 3;
    if (r.fire) {
      r.fire->every = fakepeer::Millis(3600 * 1000);
      r.fire->twice_every = 0;
    }
  }
  return data;
}

class EffectsRoundTrip : public ::testing::Test {
 protected:
  EffectsRoundTrip() : demo_(Data()) {
    engine_ = e2e::MakeManualClockEngine(clock_);
    engine_slot_.store(engine_);
    config_slot_.store(std::make_shared<common::TUserConfigManager>(data_.path()));
    engine_->SetUserConfigManager(&config_slot_);
    const fs::path bin = platform::executable_folder();
    auto levels = std::make_shared<common::TUserLevelManager>();
    levels->InitUserLevel(bin / "Res" / "Level" / "config.xml", bin / "Res" / "Level");
    level_slot_.store(std::move(levels));
    engine_->SetUserLevelManager(&level_slot_);
    // The demo's gifts, the second one able to fly (the runway offers it).
    gift_folder_ = gifts_dir_.path() / "Gift";
    fs::create_directories(gift_folder_);
    std::ifstream in(std::string(PEER_DEMO_DIR) + "/pages/GiftList.txt");
    std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the second one: the runway lists it alone.
    for (size_t at = list.find("CanFly=\"true\""); at != std::string::npos; at = list.find("CanFly=\"true\"", at)) {
      list.replace(at, 13, "CanFly=\"false\"");
    }
    const auto second = list.find("GiftID=\"2\"");
    list.replace(list.find("CanFly=\"false\"", second), 14, "CanFly=\"true\"");
    std::ofstream(gift_folder_ / "GiftList.txt") << list;
    // The pictures the client downloads from the demo at login, put there.
    for (const char* picture : {"1.bmp", "2.bmp"}) {
      fs::copy_file(fs::path(DEMO_GIFT_PICTURES) / picture, gift_folder_ / picture);
    }
    driver_ = std::make_unique<engine::testing::HallDriver>(
        *engine_, engine::testing::HallDriverOptions{.user_id = static_cast<int32_t>(kOwn), .password = u"123456"});
  }
  ~EffectsRoundTrip() override {
    SlideWindow::CloseSlidForm();
    engine_->SetSinkNil();
    room_.reset();
    driver_.reset();
    engine_slot_.reset();
    engine_.reset();
  }

  void Enter() {
    ASSERT_TRUE(driver_->ConnectBalancer(demo_.port(fakepeer::kBalancer)));
    ASSERT_TRUE(WaitFor([&] { return !driver_->record().named("IMLoginSuccess").empty(); }));
    room_ = std::make_unique<RoomWindow>(&hall_);
    // The level and manager icons the data module reads from the level folder.
    const fs::path level = platform::executable_folder() / "Res" / "Level";
    for (int i = 0; i < 16; ++i) user_levels_.AddFile(level / ("u_" + std::to_string(i) + ".gif"));
    for (int i = 0; i < 28; ++i) mng_levels_.AddFile(level / ("m_" + std::to_string(i) + ".gif"));
    MemberPictureLists lists;
    lists.user_levels = &user_levels_;
    lists.mng_levels = &mng_levels_;
    room_->SetMemberPictureLists(lists);
    RoomWindow::GiftSetup setup;
    setup.gifts = [this] { return gift_manager_; };
    setup.fireworks_folder = platform::executable_folder() / "Res" / "fire";
    setup.slide_msg_id = platform::register_message("chamberly-e2e-slide");
    room_->SetGiftSetup(std::move(setup));
    room_->SetInterface(&engine_slot_);
    room_->SetUserLevelManager(&level_slot_);
    room_->SetGiftFolder(gift_folder_);
    room_->resize(1280, 700);
    room_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room_.get()));
    room_->InitAVForm();
    driver_->EnterRoom(kRoom);
    ASSERT_TRUE(WaitFor([&] { return room_->member_list()->proxy().rowCount() > 1; }));
    room_connection_ = RoomConnection();
    ASSERT_NE(room_connection_, 0u);
  }

  uint64_t RoomConnection() { return e2e::RoomConnection(demo_, kRoom); }
  std::vector<Record> Received(uint32_t command) { return e2e::Received(demo_, room_connection_, command); }
  bool WaitReceived(uint32_t command, size_t count) {
    return WaitFor([&] { return Received(command).size() >= count; });
  }
  void Step() { clock_.advance(1s); }

  static QString ScreenshotFolder() {
    QString dir = qEnvironmentVariable("CHAMBERLY_SCREENSHOTS");
    if (dir.isEmpty()) return dir;
    if (QDir::isRelativePath(dir) && qEnvironmentVariableIsSet("PWD"))
      dir = QDir(qEnvironmentVariable("PWD")).absoluteFilePath(dir);
    QDir().mkpath(dir);
    return dir;
  }
  void Shot(QWidget& w, const QString& name) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    QScreen* screen = w.windowHandle() != nullptr ? w.windowHandle()->screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->grabWindow(w.winId()).save(dir + "/" + name + ".png")) << name.toStdString();
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir data_;
  testing_support::TempDir gifts_dir_;
  fs::path gift_folder_;
  std::shared_ptr<common::TGiftManager> gift_manager_ = std::make_shared<common::TGiftManager>();
  fakepeer::DemoService demo_;
  platform::ManualClock clock_{1000, std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h + 30min};
  platform::RefPtr<engine::ClientEngine> engine_;
  platform::Slot<engine::IClientEngine> engine_slot_;
  platform::Slot<common::TUserConfigManager> config_slot_;
  platform::Slot<common::TUserLevelManager> level_slot_;
  std::unique_ptr<engine::testing::HallDriver> driver_;
  QWidget hall_;
  FrameList user_levels_;
  FrameList mng_levels_;
  std::unique_ptr<RoomWindow> room_;
  uint64_t room_connection_ = 0;
};

TEST_F(EffectsRoundTrip, FireworksBagBatchGiftRunwayAndExchange) {
  Enter();
  if (HasFatalFailure()) return;

  // The effect shows while the program is active.
  room_->activateWindow();
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

  // A member's large fireworks (147, type 1, three): the run plays with the
  // sender's line below the frames.
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Fire);
  ASSERT_TRUE(WaitFor([&] { return SlideWindow::GetActive(); }));
  SlideWindow* slide = SlideWindow::Instance();
  ASSERT_NE(slide, nullptr);
  ASSERT_NE(DescWindow::Instance(), nullptr);
  EXPECT_TRUE(DescWindow::Instance()->text().endsWith(QStringLiteral("放了3个大烟花")));
  for (int i = 0; i < 4; ++i) slide->OnTimer();
  EXPECT_TRUE(slide->isVisible());
  EXPECT_TRUE(DescWindow::Instance()->isVisible());
  // Centred on the chat frame's centre panel (not over the right column).
  QWidget* panel = room_->chat_centre()->pnlCenter();
  const QRect chat(panel->mapTo(room_.get(), QPoint(0, 0)), panel->size());
  const QPoint off = slide->geometry().center() - chat.center();
  EXPECT_LE(std::abs(off.x()), 1) << off.x();  // halves rounded down
  EXPECT_LE(std::abs(off.y()), 1) << off.y();
  EXPECT_TRUE(chat.contains(DescWindow::Instance()->geometry().center()));
  Shot(*room_, QStringLiteral("fireworks"));
  // Another within the run: two plays more; then the run ends, both gone.
  const int32_t plays = slide->run().max_times();
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Fire);
  ASSERT_TRUE(WaitFor([&] { return SlideWindow::Instance() == slide && slide->run().max_times() == plays + 2; }));
  for (int i = 0; i < 1000 && SlideWindow::Instance() != nullptr; ++i) SlideWindow::Instance()->OnTimer();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SlideWindow::Instance(), nullptr);
  EXPECT_EQ(DescWindow::Instance(), nullptr);

  // App 1, the bag: the room asks for the votes (145), 146 fills them.
  room_->gift_actions()->DoOpenApp(1, 0);
  ASSERT_TRUE(WaitReceived(145, 1));
  BagWindow* bag = room_->sub_windows()->bag();
  ASSERT_NE(bag, nullptr);
  ASSERT_TRUE(WaitFor([&] { return bag->count_label()->text() == QStringLiteral("20"); }));
  room_->sub_windows()->SetDialogUser(kTeacher, u"王老师", true);
  bag->PickPreset(0);  // "9(长久)"
  Shot(*bag, QStringLiteral("bag"));
  bag->Send();
  ASSERT_TRUE(WaitReceived(70, 1));
  const std::vector<Record> voices = Received(70);  // the views below read these bytes
  const BodyView voice(voices.at(0).body);
  EXPECT_EQ(voice.u32(8), kTeacher);
  EXPECT_EQ(voice.i32(12), 777);
  EXPECT_EQ(voice.i32(16), 9);

  // The batch window: "VIP以上", the first gift, "确定" → 243 with the ids.
  room_->ShowBatchSend();
  BatchSendWindow* batch = room_->sub_windows()->batch_send();
  ASSERT_NE(batch, nullptr);
  ASSERT_GT(batch->list()->model()->rowCount(), 0);
  batch->box(BatchSelection::VipUp)->click();
  const size_t checked = batch->model().CheckedCount();
  ASSERT_GT(checked, 0u);
  Shot(*batch, QStringLiteral("batch_send"));
  batch->Confirm();
  ASSERT_TRUE(WaitReceived(243, 1));
  const std::vector<Record> batches = Received(243);
  const BodyView sent(batches.at(0).body);
  EXPECT_EQ(sent.i32(12), 1);  // the first gift of "热门"
  EXPECT_EQ(sent.i32(20), static_cast<int32_t>(checked));
  size_t k = 0;
  for (const auto& row : batch->model().rows()) {
    if (!row.checked) continue;
    EXPECT_EQ(sent.u32(25 + 4 * k), row.info.UserID);
    ++k;
  }

  // The gift window: a press on an icon gives it to the chosen receiver (89).
  Step();
  room_->ShowGift();
  GiftWindow* gift = room_->sub_windows()->gift_window();
  ASSERT_NE(gift, nullptr);
  gift->AppendUser(kTeacher, u"王老师", true);
  ASSERT_GT(gift->view()->count(), 0);
  Shot(*gift, QStringLiteral("gift_window"));
  gift->PressIcon(0);
  ASSERT_TRUE(WaitReceived(89, 1));
  const std::vector<Record> gives = Received(89);
  EXPECT_EQ(BodyView(gives.at(0).body).u32(12), kTeacher);

  // The runway window for the teacher: 89 with the word.
  Step();
  room_->ShowRunwayGift(kTeacher);
  RunwayGiftWindow* runway = room_->sub_windows()->runway();
  ASSERT_NE(runway, nullptr);
  ASSERT_EQ(runway->view()->count(), 1);
  runway->view()->setCurrentRow(0);
  runway->word()->setText(QStringLiteral("老师辛苦了"));
  Shot(*runway, QStringLiteral("runway"));
  runway->Confirm();
  ASSERT_TRUE(WaitReceived(89, 2));
  const std::vector<Record> runway_gives = Received(89);
  const BodyView word(runway_gives.at(1).body);
  EXPECT_EQ(word.i32(17), 2);
  EXPECT_EQ(word.u8(26), 10);  // five UTF-16 units
  EXPECT_FALSE(runway->isVisible());

  // The exchange dialog: "500" → 95.
  room_->ShowExchangeTick();
  ExchangeTickDialog* exchange = room_->sub_windows()->exchange();
  ASSERT_NE(exchange, nullptr);
  exchange->edit()->setText(QStringLiteral("500"));
  exchange->accept();
  ASSERT_TRUE(WaitReceived(95, 1));
  const std::vector<Record> exchanges = Received(95);
  EXPECT_EQ(BodyView(exchanges.at(0).body).i64(12), 500);

  // The car pages on the demo's web server: the user's cars with the id and
  // the password hash, the shop with the id.
  demo_.http().put_page("/UserCar.aspx", "<html><body>我的座驾</body></html>", "text/html; charset=utf-8");
  demo_.http().put_page("/CarList.aspx", "<html><body>名车行</body></html>", "text/html; charset=utf-8");
  const auto before = platform::settings();
  platform::replace_settings(
      before->with("Sites", "RoomSiteHost", "127.0.0.1:" + std::to_string(demo_.http_port())));
  room_->ShowMyCar();
  MyCarWindow* cars = room_->sub_windows()->my_car();
  ASSERT_NE(cars, nullptr);
  ASSERT_TRUE(WaitFor([&] { return demo_.http().count("/UserCar.aspx") >= 1; }));
  EXPECT_TRUE(demo_.http().requests("/UserCar.aspx").at(0).target.starts_with("/UserCar.aspx?userId=1001&UserPass="));
  bool shop_loaded = false;
  QObject::connect(cars->car_shop(), &QWebEngineView::loadFinished, cars, [&](bool) { shop_loaded = true; });
  cars->tabs()->setCurrentIndex(1);
  ASSERT_TRUE(WaitFor([&] { return demo_.http().count("/CarList.aspx") >= 1; }));
  EXPECT_TRUE(WaitFor([&] { return shop_loaded; }));
  EXPECT_EQ(demo_.http().requests("/CarList.aspx").at(0).target, "/CarList.aspx?userid=1001");
  Shot(*cars, QStringLiteral("cars"));
  platform::replace_settings(*before);

  // A bonus strip from test lines, to look at.
  std::vector<PrizeLine> lines(3);
  for (auto& l : lines) {
    l.parts.push_back({PrizePart::Kind::Text, u"", "", 1, 0, 20, 28});
    l.parts.push_back({PrizePart::Kind::Text, u"恭喜 王老师 送出 鲜花 中了", "", 1, 2, 180, 28});
    l.parts.push_back({PrizePart::Kind::Text, u"500倍", "", 1, 5, 50, 28});
  }
  BonusWindow bonus(std::move(lines));
  bonus.show();
  Shot(bonus, QStringLiteral("bonus"));
}

// The own large fireworks, chosen and given in the gift panel: the room's
// service is asked (149) and its notice plays them over the chat with the
// own line below.
TEST_F(EffectsRoundTrip, OwnFireworksFromTheGiftPanelPlayOverTheChat) {
  Enter();
  if (HasFatalFailure()) return;
  room_->activateWindow();
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  GiftPanel* panel = room_->chat_centre()->Giftpanel();
  ASSERT_TRUE(WaitFor([&] { return panel->view()->model()->rowCount() > 0; }));
  QListView* view = panel->view();
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    if (panel->SelectedGift() != nullptr && panel->SelectedGift()->GiftID == 401) break;
  }
  ASSERT_NE(panel->SelectedGift(), nullptr)
      << view->model()->rowCount() << " icons, view shown " << view->isVisible() << " at "
      << view->width() << "x" << view->height();
  ASSERT_EQ(panel->SelectedGift()->GiftID, 401);
  panel->quantity()->setEditText(QStringLiteral("2"));
  Step();
  QTest::mouseClick(panel->give_button(), Qt::LeftButton);
  ASSERT_TRUE(WaitReceived(fakepeer::cmd::kSendFire, 1));
  const std::vector<Record> fires = Received(fakepeer::cmd::kSendFire);
  EXPECT_EQ(BodyView(fires.at(0).body).u8(54), 1);  // large
  EXPECT_EQ(BodyView(fires.at(0).body).i32(263), 2);
  ASSERT_TRUE(WaitFor([] { return SlideWindow::GetActive() && DescWindow::Instance() != nullptr; }));
  EXPECT_TRUE(DescWindow::Instance()->text().endsWith(QStringLiteral("放了2个大烟花")))
      << DescWindow::Instance()->text().toStdString();
  EXPECT_TRUE(SlideWindow::Instance()->isVisible());
  Shot(*room_, QStringLiteral("own_fireworks"));
}

// The singer on mic 1: a click on the frame's "娃" asks in the tip box, "是"
// gives the doll (gift 103, one) to the singer.
TEST_F(EffectsRoundTrip, TheDollButtonOnMicOneGivesTheSingerADoll) {
  Enter();
  if (HasFatalFailure()) return;
  RoomMic1Frame* mic1 = room_->mics()->mic1();
  ASSERT_TRUE(WaitFor([&] { return mic1->model().SenderID() == kTeacher; }));
  TPNGButton* doll = mic1->button(::av::MicButton::Doll);
  ASSERT_NE(doll, nullptr);
  ASSERT_TRUE(WaitFor([&] { return doll->isVisible(); }));
  Shot(*room_, QStringLiteral("doll"));
  QString asked;
  QTimer::singleShot(0, [&asked] {
    ::av::TipInfo* tip = ::av::TipInfo::Instance();
    if (tip == nullptr) return;
    for (auto* label : tip->findChildren<QLabel*>())
      if (!label->text().isEmpty()) asked = label->text();
    for (auto* b : tip->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("是")) b->click();
  });
  Step();
  QTest::mouseClick(doll, Qt::LeftButton);
  EXPECT_EQ(asked, QStringLiteral("您是否送给王老师一个歌手娃娃？"));
  ASSERT_TRUE(WaitReceived(89, 1));
  const std::vector<Record> gives = Received(89);
  const BodyView give(gives.at(0).body);
  EXPECT_EQ(give.u32(12), kTeacher);
  EXPECT_EQ(give.i32(17), 103);
  EXPECT_EQ(give.i32(21), 1);
}

}  // namespace
}  // namespace client::room
