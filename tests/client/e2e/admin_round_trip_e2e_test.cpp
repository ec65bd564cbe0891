// The room's administration end to end: the engine (on a manual clock)
// logged in by the hall's IM side against the demo service, the room window
// with the demo's rights in this process, in room 7001. As 1001 (level 3) the
// test mutes and kicks through the user menu (also from a chat link), queues
// a member from the insert-mic list, lifts a mute on the unban page, opens
// profiles (a crowd member's too), changes a switch, locks the room, adds a
// relay room and removes two managers, and checks what reached the service
// and what came back; as 1002 (no manager)
// the menu offers little and the management dialog is refused.
//
// With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the open menu and of
// each window on the way.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/base/AuthorityManager.h"
#include "client/room/RoomWindow.h"
#include "client/room/admin/AdminActions.h"
#include "client/room/admin/AdminWindows.h"
#include "client/room/admin/ProfileCard.h"
#include "client/room/admin/RoomMngDialog.h"
#include "client/room/admin/RoomNoticeDialog.h"
#include "client/room/admin/RoomOwnerDialog.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/admin/SmallDialogs.h"
#include "client/room/admin/UnbanDialog.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/shell/HttpJson.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/core/ClientEngine.h"
#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/client/e2e/RoomCommands.h"
#include "tests/peer/Demo.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ScreenshotFolder.h"

#include <nlohmann/json.hpp>

namespace client::room {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using admin::MenuAction;
using fakepeer::BodyView;
using fakepeer::Record;
using testing::Lines;
using testing::WaitFor;

constexpr uint32_t kRoom = 7001;
constexpr uint32_t kMember = 8004;  // 陈晨: may speak
constexpr uint32_t kOther = 8005;   // 刘洋
constexpr uint32_t kManageUser = 228;
constexpr uint32_t kKickUser = 225;
constexpr uint32_t kChangeRoomState = 119;
constexpr uint32_t kLockRoom = 46;
constexpr uint32_t kSetTransState = 270;
constexpr uint32_t kBatchDeleteMng = 247;
constexpr uint32_t kGetUserPerfile = 8;
constexpr uint32_t kGetUserMoney = 113;
constexpr uint32_t kSetUserMic = 214;

fakepeer::DemoData Data() {
  auto data = fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json");
  data.chat_period = fakepeer::Millis(3600 * 1000);
  return data;
}

std::optional<std::string> Get(const std::string& url) {
  return http_get(url, HttpLimits{});
}

class AdminRoundTrip : public ::testing::Test {
 protected:
  void Start(uint32_t own) {
    own_ = own;
    engine_ = e2e::MakeManualClockEngine(clock_);
    engine_slot_.store(engine_);
    config_slot_.store(std::make_shared<common::TUserConfigManager>(data_.path()));
    engine_->SetUserConfigManager(&config_slot_);
    const fs::path bin = platform::executable_folder();
    level_ = bin / "Res" / "Level";
    const fs::path tips = bin / "Res" / "Tips";
    const fs::path gift = bin / "Res" / "Gift";
    const fs::path seal = bin / "Res" / "Seal";
    emotion_ = bin / "Emotion";
    auto levels = std::make_shared<common::TUserLevelManager>();
    levels->InitUserLevel(level_ / "config.xml", level_);
    level_slot_.store(std::move(levels));
    engine_->SetUserLevelManager(&level_slot_);
    engine_->SetImgPath(level_.u16string(), tips.u16string(), gift.u16string(), seal.u16string(),
                        emotion_.u16string());
    SetChatPicturePolicy({{level_, tips, gift, seal, emotion_}, {}});
    auto rights = std::make_shared<TAuthorityManager>(level_);
    rights->LoadAuthority(u"Manager.xml", u"Sep.xml");
    rights_slot_.store(std::move(rights));
    driver_ = std::make_unique<engine::testing::HallDriver>(
        *engine_, engine::testing::HallDriverOptions{.user_id = static_cast<int32_t>(own), .password = u"123456"});
  }
  ~AdminRoundTrip() override {
    if (engine_) engine_->SetSinkNil();
    room_.reset();
    driver_.reset();
    engine_slot_.reset();
    engine_.reset();
  }

  void Enter() {
    ASSERT_TRUE(driver_->ConnectBalancer(demo_.port(fakepeer::kBalancer)));
    ASSERT_TRUE(WaitFor([&] { return !driver_->record().named("IMLoginSuccess").empty(); }));
    room_ = std::make_unique<RoomWindow>(&hall_);
    RoomWindow::ChatSetup setup;
    setup.emotion_folder = QString::fromStdString((emotion_ / "").string());
    setup.config = &config_slot_;
    room_->SetChatSetup(std::move(setup));
    const std::string site = "http://127.0.0.1:" + std::to_string(demo_.port("http"));
    RoomWindow::AdminSetup admin;
    admin.ip_to_address = [site](std::u16string_view ip) {
      const auto body = Get(site + "/WriteJsonResponse.aspx?Category=2&IP=" + platform::to_utf8(ip));
      const auto items = body ? parse_json_array(*body) : std::nullopt;
      std::u16string address;
      if (items) {
        for (const auto& item : *items) address = json_text(item, "Address");
      }
      return address;
    };
    admin.relay_rooms = [site](uint32_t room) {
      std::vector<common::TLiveTransRoomInfo> rooms;
      const auto body = Get(site + "/TransStateReq.aspx?LiveRoomID=" + std::to_string(room));
      if (const auto items = body ? parse_json_array(*body) : std::nullopt) {
        for (const auto& item : *items) {
          rooms.push_back({json_integer<uint32_t>(item, "TransRoomID"), json_text(item, "RoomName"),
                           json_flag(item, "State")});
        }
      }
      return rooms;
    };
    admin.relay_room = [site](uint32_t room) -> std::optional<common::TGetTransRoomInfo> {
      const auto body = Get(site + "/RoomInfoReq.aspx?TransRoomID=" + std::to_string(room));
      const auto items = body ? parse_json_array(*body) : std::nullopt;
      if (!items || items->empty()) return std::nullopt;
      const auto& item = items->back();
      common::TGetTransRoomInfo info;
      info.RoomID = json_integer<uint32_t>(item, "RoomID");
      info.RoomName = json_text(item, "RoomName");
      info.IsExist = json_flag(item, "IsExist");
      info.IsTransRoom = json_flag(item, "IsTransRoom");
      info.IsBind = json_flag(item, "IsBind");
      return info;
    };
    admin.managers_endpoint = platform::from_utf8(site + "/WriteJsonResponse.aspx?Category=1&roomid=");
    admin.unban_endpoint = platform::from_utf8(site + "/DeblockInfo.aspx?");
    admin.face_dir = platform::executable_folder() / "Res" / "face";
    admin.level_dir = level_;
    admin.exec = [this](QDialog& d) { return answer_ ? answer_(d) : 0; };
    room_->SetAdminSetup(std::move(admin));
    room_->SetRights(&rights_slot_);
    room_->SetInterface(&engine_slot_);
    room_->resize(1280, 700);
    room_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room_.get()));
    room_->InitAVForm();
    room_->SetRoomName(QStringLiteral("股市直播间(7001)"));
    driver_->EnterRoom(kRoom);
    ASSERT_TRUE(WaitFor([&] { return room_->member_list()->store().Find(kMember) != nullptr; }));
    room_connection_ = RoomConnection();
    ASSERT_NE(room_connection_, 0u);
  }

  uint64_t RoomConnection() {
    const std::string role = fakepeer::room(std::to_string(kRoom));
    for (const Record& r : demo_.service().recorder().snapshot()) {
      if (r.role == role && r.is_command()) return r.connection;
    }
    return 0;
  }
  std::vector<Record> Received(uint32_t command) {
    std::vector<Record> out;
    for (const Record& r : demo_.service().recorder().commands(room_connection_)) {
      if (r.command() == command) out.push_back(r);
    }
    return out;
  }
  std::vector<Record> ReceivedIm(uint32_t command) {
    std::vector<Record> out;
    for (const Record& r : demo_.service().recorder().snapshot()) {
      if (r.role == fakepeer::kIm && r.is_command() && r.command() == command) out.push_back(r);
    }
    return out;
  }
  bool WaitReceived(uint32_t command, size_t count) {
    return WaitFor([&] { return Received(command).size() >= count; });
  }
  void Step() { clock_.advance(1s); }
  // The first `command` the room received: its type (+4) and the user at
  // `user_at`.
  void ExpectFirst(uint32_t command, uint8_t type, size_t user_at, uint32_t user) {
    ASSERT_TRUE(WaitReceived(command, 1));
    const Record r = Received(command).at(0);
    const BodyView b(r.body);
    EXPECT_EQ(b.u8(4), type);
    EXPECT_EQ(b.u32(user_at), user);
  }

  // The menu for a member, as the member list sets it.
  void Target(uint32_t id, std::u16string nick) { room_->admin_actions()->DoSetMenuItem(id, nick); }
  QAction* Item(MenuAction a) { return room_->user_menu()->action(a); }
  std::vector<MenuAction> Shown() {
    std::vector<MenuAction> out;
    for (std::size_t i = 0; i < admin::kMenuActionCount; ++i) {
      if (Item(static_cast<MenuAction>(i))->isVisible()) out.push_back(static_cast<MenuAction>(i));
    }
    return out;
  }
  bool ViewHas(ChatView& view, const QString& text) {
    return WaitFor([&] { return Lines(view).join('\n').contains(text); });
  }

  // A window as the screen shows it (the whole screen for a popup menu).
  void Screenshot(QWidget* w, const QString& name, bool whole_screen = false) {
    const QString dir = testsupport::ScreenshotFolder();
    if (dir.isEmpty() || w == nullptr) return;
    QApplication::processEvents();
    QTest::qWait(50);
    QScreen* screen = QGuiApplication::primaryScreen();
    QPixmap shot;
    if (screen != nullptr && QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      shot = whole_screen ? screen->grabWindow(0) : screen->grabWindow(w->winId());
    } else {
      shot = w->grab();
    }
    EXPECT_TRUE(shot.save(dir + "/admin_" + name + ".png")) << name.toStdString();
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir data_;
  fakepeer::DemoService demo_{Data()};
  platform::ManualClock clock_{1000, std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h + 30min};
  uint32_t own_ = 0;
  fs::path level_;
  fs::path emotion_;
  platform::RefPtr<engine::ClientEngine> engine_;
  platform::Slot<engine::IClientEngine> engine_slot_;
  platform::Slot<common::TUserConfigManager> config_slot_;
  platform::Slot<common::TUserLevelManager> level_slot_;
  platform::Slot<TAuthorityManager> rights_slot_;
  std::unique_ptr<engine::testing::HallDriver> driver_;
  QWidget hall_;
  std::unique_ptr<RoomWindow> room_;
  uint64_t room_connection_ = 0;
  std::function<int(QDialog&)> answer_;
};

TEST_F(AdminRoundTrip, ManagerMutesKicksLooksUpSwitchesLocksRelaysAndRemovesManagers) {
  Start(1001);
  Enter();
  if (HasFatalFailure()) return;
  auto* windows = room_->admin_windows();

  Screenshot(room_.get(), "room");
  // ---- 禁止发言 on 陈晨: 228 type 4; its 230 makes the menu offer 允许发言.
  Step();
  Target(kMember, u"陈晨");
  ASSERT_TRUE(Item(MenuAction::NoSpeak)->isVisible());
  EXPECT_FALSE(Item(MenuAction::UnSetNoSpeak)->isVisible());
  QMenu* menu = room_->user_menu_widget();
  menu->popup(room_->mapToGlobal(QPoint(120, 200)));
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  Screenshot(menu, "menu", true);
  menu->hide();
  Item(MenuAction::NoSpeak)->trigger();
  ExpectFirst(kManageUser, 4, 13, kMember);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return !engine_->CheckUserState(kMember, common::TUserStateType::usCanSpeak); }));
  // The member asks why, in private.
  EXPECT_TRUE(ViewHas(*room_->private_view(), "为什么禁止我发言？"));
  Target(kMember, u"陈晨");
  EXPECT_TRUE(Item(MenuAction::UnSetNoSpeak)->isVisible());
  EXPECT_FALSE(Item(MenuAction::NoSpeak)->isVisible());

  // ---- 限时踢出, 2 hours, the default reason: 225 as the room reads it; 226
  // takes the row away.
  Step();
  answer_ = [&](QDialog& d) {
    auto* kick = dynamic_cast<admin::KickDialog*>(&d);
    if (kick == nullptr) return 0;
    kick->cmbHour()->setCurrentIndex(1);
    kick->show();
    Screenshot(kick, "kick");
    kick->hide();
    return static_cast<int>(QDialog::Accepted);
  };
  Item(MenuAction::KickTime)->trigger();
  ASSERT_TRUE(WaitReceived(kKickUser, 1));
  {
    const Record r = Received(kKickUser).at(0);
    const BodyView b(r.body);
    EXPECT_EQ(b.u8(4), 1);
    EXPECT_EQ(b.u32(13), kMember);
    EXPECT_EQ(b.i32(17), 2);
    EXPECT_EQ(b.utf16_as_utf8(21, 100), "扰乱房间秩序");
  }
  EXPECT_TRUE(WaitFor([&] { return room_->member_list()->store().Find(kMember) == nullptr; }));

  // ---- 查看用户金币: 113 for the member; its 114 is a line in the views.
  Step();
  Target(kOther, u"刘洋");
  Item(MenuAction::ViewUserMoney)->trigger();
  ASSERT_TRUE(WaitReceived(kGetUserMoney, 1));
  {
    const Record r = Received(kGetUserMoney).at(0);
    EXPECT_EQ(BodyView(r.body).u32(12), kOther);
  }
  EXPECT_TRUE(ViewHas(*room_->public_view(), "的余额为") || ViewHas(*room_->private_view(), "的余额为"));

  // ---- 允许发送喇叭: the member blows a horn at once.
  Step();
  ASSERT_TRUE(Item(MenuAction::SetUserHorn)->isVisible());
  Item(MenuAction::SetUserHorn)->trigger();
  EXPECT_TRUE(ViewHas(*room_->horn_view(), "谢谢管理员，我也来吹个喇叭！"));

  // ---- The profile: IM 8, its 9 fills the card; the address line from 32.
  Step();
  Item(MenuAction::ViewUserInfo)->trigger();
  ASSERT_TRUE(WaitFor([&] { return !ReceivedIm(kGetUserPerfile).empty(); }));
  const Record asked = ReceivedIm(kGetUserPerfile).back();
  EXPECT_EQ(BodyView(asked.body).u32(8), kOther);
  ASSERT_TRUE(WaitFor([&] {
    return windows->profile_card() != nullptr && windows->profile_card()->windowTitle() == QStringLiteral("个人资料-刘洋");
  }));
  admin::ProfileCard* card = windows->profile_card();
  EXPECT_EQ(card->lblAddress()->text(), QStringLiteral("中国  "));
  EXPECT_TRUE(WaitFor([&] { return card->lblIP()->text().contains(QStringLiteral("演示省 演示市")); }));
  Screenshot(card, "profile");
  card->hide();

  // ---- 主页: 禁止私聊, close: 119 with 0x40 set, the other bits as received.
  Step();
  const uint32_t before = engine_->GetBaseRoomInfo().RoomState;
  room_->btnRoomMng()->click();
  admin::RoomMngDialog* mng = windows->mng_dialog();
  ASSERT_NE(mng, nullptr);
  ASSERT_TRUE(mng->isVisible());
  Screenshot(mng, "mng_kick");
  mng->pcMain()->setCurrentIndex(1);
  Screenshot(mng, "mng_texts");
  mng->pcMain()->setCurrentIndex(2);
  Screenshot(mng, "mng_settings");
  mng->cbSwitch(admin::RoomSwitch::NoPrivateChat)->click();
  mng->close();
  ASSERT_TRUE(WaitReceived(kChangeRoomState, 1));
  const Record state = Received(kChangeRoomState).at(0);
  EXPECT_EQ(BodyView(state.body).u32(12), before ^ 0x40u);
  EXPECT_TRUE(WaitFor([&] { return engine_->CheckRoomState(common::TRoomStateType::rsNoPrivateChat); }));

  // ---- 门锁 "8888": 46 with the password and the lock; 121 locks the room.
  Step();
  room_->btnRoomMng()->click();
  mng->pcMain()->setCurrentIndex(2);
  for (QPushButton* b : mng->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("门锁")) b->click();
  }
  admin::RoomLockDialog* lock = windows->lock_dialog();
  ASSERT_NE(lock, nullptr);
  lock->rbLock()->setChecked(true);
  lock->edtPassword()->setText(QStringLiteral("8888"));
  Screenshot(lock, "lock");
  lock->Confirm();
  ASSERT_TRUE(WaitReceived(kLockRoom, 1));
  {
    const Record r = Received(kLockRoom).at(0);
    const BodyView b(r.body);
    EXPECT_EQ(b.utf16_as_utf8(12, 32), "8888");
    EXPECT_EQ(b.u8(76), 1);
  }
  EXPECT_TRUE(WaitFor([&] { return engine_->CheckRoomState(common::TRoomStateType::rsLocked); }));

  // ---- The relay tab: rows from 37; 添加 7101: 270 (7101, 1).
  Step();
  const int relay = mng->pcMain()->indexOf(mng->tsTrans());
  ASSERT_GE(relay, 0);
  mng->pcMain()->setCurrentIndex(relay);
  ASSERT_TRUE(WaitFor([&] { return mng->lvRoom()->topLevelItemCount() == 2; }));
  Screenshot(mng, "mng_relay");
  answer_ = [&](QDialog& d) {
    auto* add = dynamic_cast<admin::AddRelayDialog*>(&d);
    if (add == nullptr) return 0;
    add->show();
    add->edtRoomID()->setText(QStringLiteral("7101"));
    Screenshot(add, "add_relay");
    add->Add();
    WaitFor([&] { return add->btnAdd()->isEnabled(); });
    return add->result();
  };
  mng->AddRelay();
  ASSERT_TRUE(WaitReceived(kSetTransState, 1));
  {
    const Record r = Received(kSetTransState).at(0);
    const BodyView b(r.body);
    EXPECT_EQ(b.u32(8), 7101u);
    EXPECT_EQ(b.u8(12), 1);
  }
  EXPECT_EQ(mng->lvRoom()->topLevelItemCount(), 3);

  // ---- 室主功能: rows from 25; two checked, 删除: 247 (level 2, n 2).
  Step();
  mng->pcMain()->setCurrentIndex(2);
  for (QPushButton* b : mng->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("室主功能")) b->click();
  }
  admin::RoomOwnerDialog* owner = windows->owner_dialog();
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(WaitFor([&] { return owner->lvRoomMng()->model()->rowCount() == 6; }));
  EXPECT_EQ(owner->edtR(0)->text(), QStringLiteral("8201"));
  owner->Toggle(admin::RoomOwnerModel::Tab::Managers, 0);
  owner->Toggle(admin::RoomOwnerModel::Tab::Managers, 1);
  Screenshot(owner, "owner");
  owner->tabs()->setCurrentIndex(1);
  Screenshot(owner, "owner_vice");
  owner->tabs()->setCurrentIndex(0);
  owner->Delete(admin::RoomOwnerModel::Tab::Managers);
  ASSERT_TRUE(WaitReceived(kBatchDeleteMng, 1));
  {
    const Record r = Received(kBatchDeleteMng).at(0);
    const BodyView b(r.body);
    EXPECT_EQ(b.u8(12), 2);
    EXPECT_EQ(b.i32(13), 2);
    EXPECT_EQ(b.u32(17), 8101u);
    EXPECT_EQ(b.u32(21), 8102u);
  }
  owner->hide();
  mng->hide();

  // ---- The broadcast dialog and the insert-mic list, to be looked at.
  Step();
  windows->Show();
  Screenshot(windows->notice_dialog(), "notice");
  windows->notice_dialog()->hide();
  answer_ = [&](QDialog& d) {
    d.show();
    Screenshot(&d, "mic_time");
    d.hide();
    return 0;
  };
  room_->admin_actions()->DoAddMicTime(1);
  Target(kOther, u"刘洋");
  Item(MenuAction::InsertMic)->trigger();
  if (windows->insert_dialog() != nullptr) {
    Screenshot(windows->insert_dialog(), "insert_mic");
    windows->insert_dialog()->hide();
  }
}

// The middle of the element `id` of a page, in the view's coordinates.
std::optional<QPoint> PageMiddle(QWebEngineView& view, const QString& id) {
  std::optional<QVariant> got;
  view.page()->runJavaScript(
      QStringLiteral("(function(){var e=document.getElementById('%1');if(!e)return [];"
                     "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
          .arg(id),
      [&](const QVariant& v) { got = v; });
  if (!WaitFor([&] { return got.has_value(); })) return std::nullopt;
  const QVariantList xy = got->toList();
  if (xy.size() != 2) return std::nullopt;
  return QPoint(static_cast<int>(xy[0].toDouble()), static_cast<int>(xy[1].toDouble()));
}

TEST_F(AdminRoundTrip, ManagerActsFromAChatLinkAnInsertListTheUnbanPageAndACrowdCard) {
  Start(1001);
  Enter();
  if (HasFatalFailure()) return;
  auto* windows = room_->admin_windows();
  QMenu* menu = room_->user_menu_widget();

  // ---- A right click on 刘洋's name in the public view, after 陈晨 was the
  // member list's choice: the menu is for 刘洋, and 踢出聊天室 kicks him.
  Step();
  Target(kMember, u"陈晨");
  ChatView& view = *room_->public_view();
  view.AppendHtml(u"<a id=u8005 href=\"http://paramuser/8005\">刘洋</a> 说：老师好");
  ASSERT_TRUE(WaitFor([&] { return view.focusProxy() != nullptr; }));
  // Lines still arriving may move the link between reading its place and
  // the click: a click beside it gets the view's own menu (shown through
  // the seam, never run), and the click is made again.
  int view_menus = 0;
  view.popup_menu = [&](QMenu&, const QPoint&) { ++view_menus; };
  for (int attempt = 0; attempt < 5 && !menu->isVisible(); ++attempt) {
    const auto link = testing::Middle(view, QStringLiteral("u8005"));
    ASSERT_TRUE(link);
    QTest::mouseClick(view.focusProxy(), Qt::RightButton, {}, *link);
    testsupport::WaitServingEvents([&] { return menu->isVisible() || view_menus > attempt; }, 5000);
  }
  view.popup_menu = nullptr;
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(Item(MenuAction::ViewUserInfo)->text(), QStringLiteral("刘洋(8005)"));
  Screenshot(menu, "menu_from_chat_link", true);
  menu->hide();
  answer_ = [&](QDialog& d) { return dynamic_cast<admin::KickDialog*>(&d) != nullptr ? int(QDialog::Accepted) : 0; };
  ASSERT_TRUE(Item(MenuAction::KickOnly)->isVisible());
  Item(MenuAction::KickOnly)->trigger();
  ExpectFirst(kKickUser, 0, 13, kOther);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return room_->member_list()->store().Find(kOther) == nullptr; }));

  // ---- 插麦到 for 孙悦; the menu moves on to 陈晨 while the list stays
  // open; a double click on the second entry inserts 孙悦 there (214 type 1
  // before that member), and the service's 216 queues him.
  Step();
  constexpr uint32_t kQueued = 8006;  // 孙悦
  Target(kQueued, u"孙悦");
  ASSERT_TRUE(Item(MenuAction::InsertMic)->isVisible());
  Item(MenuAction::InsertMic)->trigger();
  admin::InsertMicDialog* insert = windows->insert_dialog();
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->isVisible());
  ASSERT_GE(insert->lbUser()->count(), 2);
  Screenshot(insert, "insert_mic_list");
  Target(kMember, u"陈晨");
  const QString second = insert->lbUser()->item(1)->text();
  const uint32_t before = second.mid(second.lastIndexOf('(') + 1).chopped(1).toUInt();
  ASSERT_NE(before, 0u) << second.toStdString();
  const QPoint at = insert->lbUser()->visualItemRect(insert->lbUser()->item(1)).center();
  QTest::mouseClick(insert->lbUser()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(insert->lbUser()->viewport(), Qt::LeftButton, {}, at);
  ExpectFirst(kSetUserMic, 1, 9, kQueued);
  if (HasFatalFailure()) return;
  {
    const Record r = Received(kSetUserMic).at(0);
    EXPECT_EQ(BodyView(r.body).u32(13), before);
  }
  EXPECT_FALSE(insert->isVisible());
  EXPECT_TRUE(WaitFor([&] {
    const auto* m = room_->member_list()->store().Find(kQueued);
    return m != nullptr && m->mic_state == 2;
  }));

  // ---- 禁止发言 on 陈晨, then 解封 on the unban page: he may speak again;
  // Esc in the page closes it.
  Step();
  Target(kMember, u"陈晨");
  Item(MenuAction::NoSpeak)->trigger();
  ASSERT_TRUE(WaitFor([&] { return !engine_->CheckUserState(kMember, common::TUserStateType::usCanSpeak); }));
  room_->btnRoomMng()->click();
  admin::RoomMngDialog* mng = windows->mng_dialog();
  ASSERT_NE(mng, nullptr);
  bool page_closed = false;
  answer_ = [&](QDialog& d) {
    auto* unban = dynamic_cast<admin::UnbanDialog*>(&d);
    if (unban == nullptr) return 0;
    d.show();
    QWebEngineView& page = *unban->wb();
    std::optional<QPoint> lift;
    EXPECT_TRUE(WaitFor([&] { return (lift = PageMiddle(page, QStringLiteral("unban8004"))).has_value(); }));
    Screenshot(&d, "unban");
    if (!lift || page.focusProxy() == nullptr) return 0;
    QTest::mouseClick(page.focusProxy(), Qt::LeftButton, {}, *lift);
    EXPECT_TRUE(WaitFor([&] { return engine_->CheckUserState(kMember, common::TUserStateType::usCanSpeak); }));
    EXPECT_TRUE(WaitFor([&] { return !PageMiddle(page, QStringLiteral("unban8004")).has_value(); }));
    page.focusProxy()->setFocus();
    QTest::keyClick(page.focusProxy(), Qt::Key_Escape);
    page_closed = WaitFor([&] { return !d.isVisible(); });
    d.hide();
    return d.result();
  };
  QPushButton* unban_button = nullptr;
  for (QPushButton* b : mng->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("解封")) unban_button = b;
  }
  ASSERT_NE(unban_button, nullptr);
  unban_button->click();
  EXPECT_TRUE(page_closed);
  mng->hide();

  // ---- A crowd member's card: IM 8 for him, its 9 fills the card.
  Step();
  const MemberRecord* crowd = nullptr;
  const auto& store = room_->member_list()->store();
  for (int row = 0; row < store.member_count() && crowd == nullptr; ++row) {
    if (store.member_at(row).user_id >= 20001) crowd = &store.member_at(row);
  }
  ASSERT_NE(crowd, nullptr);
  const uint32_t crowd_id = crowd->user_id;
  const std::u16string crowd_nick = crowd->nick_name;
  Target(crowd_id, crowd_nick);
  Item(MenuAction::ViewUserInfo)->trigger();
  ASSERT_TRUE(WaitFor([&] {
    return windows->profile_card() != nullptr &&
           windows->profile_card()->windowTitle() == QStringLiteral("个人资料-") + QString::fromStdU16String(crowd_nick);
  }));
  Screenshot(windows->profile_card(), "crowd_profile");
  windows->profile_card()->hide();
}

TEST_F(AdminRoundTrip, MemberGetsProfileSealCopyAndChatItemsOnly) {
  Start(1002);
  Enter();
  if (HasFatalFailure()) return;
  Target(kOther, u"刘洋");
  EXPECT_EQ(Shown(), (std::vector<MenuAction>{MenuAction::ViewUserInfo, MenuAction::RefuseMsg, MenuAction::SetSeal,
                                               MenuAction::CopyUserID, MenuAction::CopyUserNick}));
  room_->btnRoomMng()->click();
  EXPECT_TRUE(ViewHas(*room_->private_view(), "您没有操作权限！"));
  EXPECT_EQ(room_->admin_windows()->mng_dialog(), nullptr);
}

}  // namespace
}  // namespace client::room
