// A chat round trip end to end: the engine (on a manual clock, one second
// more per step) logged in by the hall's IM side (HallDriver) against the
// demo service, and the room window with its chat centre and web chat views
// in this process, in the first room as 1001. The test types, clicks and
// reads the views as a user would, and checks what reached the room.
//
// With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the window after the
// round trip: plain, with the font panel open and with the title editor open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QIcon>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/av/ui/MixerWindow.h"
#include "client/room/RoomWindow.h"
#include "client/room/chat/AnnouncementFrame.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/av/ui/MixerWindow.h"
#include "client/room/RoomWindow.h"
#include "client/base/AuthorityManager.h"
#include "client/room/mics/MicController.h"
#include "client/room/mics/RoomMics.h"
#include "client/av/ui/ScaleVideoWindow.h"
#include "client/av/ui/SnapshotWindow.h"
#include "client/av/ui/TipInfo.h"
#include "client/widgets/PngButton.h"
#include "tests/outside/boxwriter/ReadBack.h"
#include "client/room/gifts/GiftPanel.h"
#include "client/room/gifts/HongBaoDialog.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/gifts/WebAppWindow.h"
#include "client/room/gifts/effects/SlideEffect.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/HallRooms.h"
#include "client/shell/VersionManager.h"
#include "common/AES.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/DownloadService.h"
#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "platform/FakeUiThread.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/client/e2e/RoomCommands.h"
#include "tests/peer/Demo.h"
#include "tests/peer/pictures/DemoPictures.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Record;
using testing::Html;
using testing::Lines;
using testing::WaitFor;

constexpr uint32_t kOwn = 1001;
constexpr uint32_t kRoom = 7001;
constexpr uint32_t kHelper = 9001;  // "演示助手"
constexpr uint32_t kChatCommand = 166;
constexpr uint32_t kNoticeCommand = 204;
constexpr uint32_t kSetRoomMsgCommand = 223;

// A chat body as the room reads it: type, receiver, font and text.
struct ChatSent {
  uint8_t type = 0;
  uint32_t receiver = 0;
  std::string font_name;
  uint8_t font_size = 0;
  bool bold = false;
  std::string text;
};
ChatSent ReadChat(const Record& r) {
  const BodyView b(r.body);
  return {b.u8(4),  b.u32(9),      b.utf16_as_utf8(13, 21), b.u8(13 + 42),
          b.u8(13 + 42 + 1 + 4) != 0, fakepeer::utf8_from_utf16(b.text16(63))};
}

fakepeer::DemoData Data() {
  auto data = fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json");
  // Only the lines this test causes, and the events it asks for.
  data.chat_period = fakepeer::Millis(3600 * 1000);
  data.gift_pictures = DEMO_GIFT_PICTURES;
  return data;
}

class ChatRoundTrip : public ::testing::Test {
 protected:
  ChatRoundTrip() : ChatRoundTrip(Data()) {}
  explicit ChatRoundTrip(fakepeer::DemoData data) : demo_(std::move(data)) {
    emotion_ = platform::executable_folder() / "Emotion";
    engine_ = e2e::MakeManualClockEngine(clock_);
    engine_slot_.store(engine_);
    config_slot_.store(std::make_shared<common::TUserConfigManager>(data_.path()));
    engine_->SetUserConfigManager(&config_slot_);
    // The demo's pictures and level list, where the program finds them.
    const fs::path bin = platform::executable_folder();
    const fs::path level = bin / "Res" / "Level";
    const fs::path tips = bin / "Res" / "Tips";
    const fs::path gift = bin / "Res" / "Gift";
    const fs::path seal = bin / "Res" / "Seal";
    auto levels = std::make_shared<common::TUserLevelManager>();
    levels->InitUserLevel(level / "config.xml", level);
    level_slot_.store(std::move(levels));
    engine_->SetUserLevelManager(&level_slot_);
    engine_->SetImgPath(level.u16string(), tips.u16string(), gift.u16string(), seal.u16string(),
                        emotion_.u16string());
    SetChatPicturePolicy({{level, tips, gift, seal, emotion_}, {}});
    driver_ = std::make_unique<engine::testing::HallDriver>(
        *engine_, engine::testing::HallDriverOptions{.user_id = static_cast<int32_t>(kOwn), .password = u"123456"});
  }
  ~ChatRoundTrip() override {
    // The engine lets go of the window's sink before the window goes.
    engine_->SetSinkNil();
    room_.reset();
    driver_.reset();
    engine_slot_.reset();
    engine_.reset();
  }

  // Logs in, opens the room window and enters the first room.
  void Enter() {
    ASSERT_TRUE(driver_->ConnectBalancer(demo_.port(fakepeer::kBalancer)));
    ASSERT_TRUE(WaitFor([&] { return !driver_->record().named("IMLoginSuccess").empty(); }));
    room_ = std::make_unique<RoomWindow>(&hall_);
    if (rights_slot_.load()) room_->SetRights(&rights_slot_);
    room_->SetLevelFolder(platform::executable_folder() / "Res" / "Level");
    RoomWindow::ChatSetup setup;
    setup.emotion_folder = QString::fromStdString((emotion_ / "").string());
    setup.config = &config_slot_;
    room_->SetChatSetup(std::move(setup));
    if (before_interface_) before_interface_(*room_);
    room_->SetInterface(&engine_slot_);
    room_->resize(1280, 700);
    room_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room_.get()));
    for (ChatView* v : {room_->public_view(), room_->private_view(), room_->horn_view()}) {
      ASSERT_TRUE(testing::Loaded(*v));
    }
    room_->InitAVForm();
    room_->SetRoomName(QStringLiteral("股市直播间(7001)"));
    driver_->EnterRoom(kRoom);
    ASSERT_TRUE(WaitFor([&] { return room_->member_list()->proxy().rowCount() > 1; }));
    room_connection_ = RoomConnection();
    ASSERT_NE(room_connection_, 0u);
  }

  // The connection of the room's listener with the user's commands.
  uint64_t RoomConnection() { return e2e::RoomConnection(demo_, kRoom); }
  std::vector<Record> Received(uint32_t command) { return e2e::Received(demo_, room_connection_, command); }
  bool WaitReceived(uint32_t command, size_t count) {
    return WaitFor([&] { return Received(command).size() >= count; });
  }

  // One step of the user: a second passes on the engine's clock.
  void Step() { clock_.advance(1s); }

  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(centre()->edtChat(), &press);
    }
  }
  void PressEnter() { QTest::keyClick(centre()->edtChat(), Qt::Key_Return); }
  ChatCentreFrame* centre() const { return room_->chat_centre(); }
  QString InputText() const { return centre()->edtChat()->GetTextEx(); }

  // The id of the first link whose address holds `address` (after `after`
  // in the page's markup); empty when there is none.
  QString LinkId(ChatView& view, const QString& address, const QString& after = {}) {
    const QString html = Html(view);
    const int from = after.isEmpty() ? 0 : html.indexOf(after);
    if (from < 0) return {};
    const QRegularExpression link(QStringLiteral("<a id=\"([^\"]+)\" href=\"[^\"]*") +
                                  QRegularExpression::escape(address));
    const QRegularExpressionMatch m = link.match(html, from);
    return m.hasMatch() ? m.captured(1) : QString();
  }
  // Clicks a link as the user does: at its middle, on the page's widget.
  // Clicks a link as a user does: scrolled into sight first when the view's
  // newer lines have pushed it out (a short view on a small room).
  void ClickLink(ChatView& view, const QString& id) {
    ASSERT_TRUE(TryClickLink(view, id, testing::kDeadlineMs)) << id.toStdString() << " not in sight";
  }
  // The same, false when the link is not in sight within `deadline_ms`
  // (gone with its line, or not yet drawn).
  bool TryClickLink(ChatView& view, const QString& id, int deadline_ms) {
    std::optional<QPoint> at;
    const bool seen = testsupport::WaitServingEvents(
        [&] {
          at = testing::Middle(view, id);
          if (!at) return false;
          if (!view.rect().contains(*at)) {
            view.page()->runJavaScript(
                QStringLiteral("var e = document.getElementById('%1'); if (e) e.scrollIntoView({block: 'center'});")
                    .arg(id),
                QWebEngineScript::ApplicationWorld);
            return false;
          }
          return true;
        },
        deadline_ms);
    if (!seen || !WaitFor([&] { return view.focusProxy() != nullptr; })) return false;
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, *at);
    return true;
  }

  bool ViewHas(ChatView& view, const QString& text) {
    return WaitFor([&] { return Lines(view).join('\n').contains(text); });
  }

  // The folder CHAMBERLY_SCREENSHOTS names, made; empty when not set.
  static QString ScreenshotFolder() {
    QString dir = qEnvironmentVariable("CHAMBERLY_SCREENSHOTS");
    if (dir.isEmpty()) return dir;
    // ctest runs us in the test's build folder: a relative folder is meant
    // from where the command was typed.
    if (QDir::isRelativePath(dir) && qEnvironmentVariableIsSet("PWD")) {
      dir = QDir(qEnvironmentVariable("PWD")).absoluteFilePath(dir);
    }
    QDir().mkpath(dir);
    return dir;
  }

  // `whole`: the whole screen (windows over the room, the hint, included).
  void Screenshot(const QString& name, bool whole = false) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty()) return;
    // The pages have taken what they were given.
    for (ChatView* v : {room_->public_view(), room_->private_view(), room_->horn_view()}) {
      EXPECT_TRUE(WaitFor([&] { return v->queued() == 0; }));
      Lines(*v);
    }
    QScreen* screen = room_->windowHandle() != nullptr ? room_->windowHandle()->screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(whole ? 0 : room_->winId());
    EXPECT_TRUE(shot.save(dir + "/" + name + ".png")) << name.toStdString();
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir data_;
  fakepeer::DemoService demo_;
  platform::ManualClock clock_{1000, std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h + 30min};
  fs::path emotion_;
  platform::RefPtr<engine::ClientEngine> engine_;
  platform::Slot<engine::IClientEngine> engine_slot_;
  platform::Slot<common::TUserConfigManager> config_slot_;
  platform::Slot<common::TUserLevelManager> level_slot_;
  platform::Slot<TAuthorityManager> rights_slot_;  // none unless a test loads the rights
  std::unique_ptr<engine::testing::HallDriver> driver_;
  QWidget hall_;
  std::unique_ptr<RoomWindow> room_;
  uint64_t room_connection_ = 0;
  // What a derived fixture sets up on the window before it meets the engine.
  std::function<void(RoomWindow&)> before_interface_;
};

TEST_F(ChatRoundTrip, TypedPickedSentEchoedAnsweredWelcomedAndRetitled) {
  Enter();
  if (HasFatalFailure()) return;

  // Room entered: the title scrolls.
  ScrollingText* title = centre()->announcement()->astTitle();
  ASSERT_TRUE(WaitFor([&] { return !title->Lines().isEmpty(); }));
  const int offset = title->offset();
  EXPECT_TRUE(WaitFor([&] { return title->offset() != offset; }));
  EXPECT_TRUE(title->running());

  // 黑体 大 bold; "你好", the picked emoticon 3, " 世界"; Enter.
  Step();
  FontBar* bar = centre()->frameFont();
  centre()->btnFont()->click();
  bar->cmbFontName()->setCurrentIndex(bar->cmbFontName()->findText("黑体"));
  bar->cmbFontSize()->setCurrentIndex(2);
  bar->btnBold()->click();
  centre()->btnFont()->click();
  Type("你好");
  ASSERT_TRUE(centre()->edtChat()->InsertGif(QString::fromStdString((emotion_ / "3.gif").string())));
  Type(" 世界");
  PressEnter();
  ASSERT_TRUE(WaitReceived(kChatCommand, 1));
  const ChatSent first = ReadChat(Received(kChatCommand).at(0));
  EXPECT_EQ(first.type, 2);
  EXPECT_EQ(first.receiver, 0u);
  EXPECT_EQ(first.text, "你好[3.gif] 世界");
  EXPECT_EQ(first.font_name, "黑体");
  EXPECT_EQ(first.font_size, 22);
  EXPECT_TRUE(first.bold);
  EXPECT_TRUE(InputText().isEmpty());
  EXPECT_TRUE(ViewHas(*room_->private_view(), "你好"));
  EXPECT_TRUE(ViewHas(*room_->public_view(), "【复述】"));
  EXPECT_TRUE(WaitFor([&] { return Html(*room_->public_view()).contains("/Emotion/3.gif"); }));

  // Enter again at once: the engine's speed tip, the text kept.
  Type("再来");
  PressEnter();
  EXPECT_TRUE(ViewHas(*room_->private_view(), "文字消息发送过快，请休息一下！"));
  EXPECT_EQ(InputText(), "再来");
  EXPECT_EQ(Received(kChatCommand).size(), 1u);
  centre()->edtChat()->Clear();

  // 演示助手's link makes him the target; "悄悄话"; send: private chat to him,
  // and his answer in the private view.
  Step();
  // (User links carry no id to find them by: the page's navigation to the
  // address is what a click on one makes.)
  const QString helper = "http://paramuser/" + QString::number(kHelper);
  ASSERT_TRUE(WaitFor([&] { return Html(*room_->public_view()).contains(helper); }));
  room_->public_view()->OnLinkClicked(QUrl(helper));
  ASSERT_TRUE(WaitFor([&] { return centre()->target_id() == kHelper; }));
  centre()->cbPrivate()->setChecked(true);
  Type("在吗");
  QTest::mouseClick(centre()->btnSend(), Qt::LeftButton);
  ASSERT_TRUE(WaitReceived(kChatCommand, 2));
  const ChatSent second = ReadChat(Received(kChatCommand).at(1));
  EXPECT_EQ(second.type, 3);
  EXPECT_EQ(second.receiver, kHelper);
  EXPECT_TRUE(ViewHas(*room_->private_view(), "收到：在吗"));
  centre()->cbPrivate()->setChecked(false);

  // "欢迎!" on 小明's entry line: the welcome goes out as a room notice in
  // the built-in notice font, and the link reads "已欢迎".
  Step();
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Arrival);
  // The link is looked up again for each try: the page may have drawn its
  // line anew meanwhile. A click the page drops while it still draws the
  // line's new place is given again; a link already taken asks nothing on a
  // second click.
  // (A loop of its own: the page's reads wait on the event loop themselves.)
  QElapsedTimer tries;
  tries.start();
  bool taken = false;
  while (!taken && tries.elapsed() < testing::kDeadlineMs) {
    const QString welcome = LinkId(*room_->public_view(), "param/Welcome/", "小明");
    if (!welcome.isEmpty() && TryClickLink(*room_->public_view(), welcome, 2000)) {
      taken = testsupport::WaitServingEvents([&] { return Received(kNoticeCommand).size() >= 1; }, 1000);
    } else {
      testsupport::WaitServingEvents([] { return false; }, 100);
    }
  }
  ASSERT_TRUE(taken) << "the welcome link on 小明's entry line was never taken";
  ASSERT_TRUE(WaitReceived(kNoticeCommand, 1));
  {
    const std::vector<Record> notices = Received(kNoticeCommand);
    const BodyView b(notices.at(0).body);
    EXPECT_EQ(b.u8(4), 4);
    const std::string text = fakepeer::utf8_from_utf16(b.text16(70));
    EXPECT_EQ(text.rfind("欢迎 小明 ", 0), 0u) << text;
    EXPECT_NE(text.find("进入本房间！"), std::string::npos) << text;
    EXPECT_EQ(b.utf16_as_utf8(20, 21), "宋体");
    EXPECT_EQ(b.u8(20 + 42), 14);
  }
  EXPECT_TRUE(WaitFor([&] { return Html(*room_->public_view()).contains("已欢迎"); }));

  // The title edit: 223 with the line and CRLF, and the new title scrolls.
  Step();
  AnnouncementFrame* announcement = centre()->announcement();
  announcement->OpenEditor();
  ASSERT_TRUE(announcement->pnlEdit()->isVisible());
  announcement->mmoEdit()->setPlainText("新公告");
  Screenshot("title-editor");
  announcement->btnOK()->click();
  ASSERT_TRUE(WaitReceived(kSetRoomMsgCommand, 1));
  {
    const std::vector<Record> titles = Received(kSetRoomMsgCommand);
    const BodyView b(titles.at(0).body);
    EXPECT_EQ(b.u8(12), 1);
    EXPECT_EQ(fakepeer::utf8_from_utf16(b.text32(13)), "新公告\r\n");
  }
  EXPECT_TRUE(WaitFor([&] { return title->Lines() == QStringList{"新公告"}; }));
  EXPECT_TRUE(title->running());

  // Halfway up the box, for the picture.
  EXPECT_TRUE(WaitFor([&] { return title->offset() > title->height() / 2; }));
  Screenshot("round-trip");

  // As a user would: the font panel opened and closed by clicks where its
  // button shows (the panel must not cover it).
  const auto click_at = [&](QWidget* target) {
    const QPoint at = target->mapTo(room_.get(), target->rect().center());
    QWidget* under = room_->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(room_.get(), at));
  };
  click_at(centre()->btnFont());
  EXPECT_TRUE(centre()->pnlFont()->isVisible());
  Screenshot("font-panel");
  click_at(centre()->btnFont());
  EXPECT_FALSE(centre()->pnlFont()->isVisible());
  Screenshot("font-panel-closed");

  // A large picture pasted comes in as one picture, scaled down.
  RichEditEx* input = centre()->edtChat();
  input->Clear();
  auto* picture = new QMimeData;
  QImage big(4000, 3000, QImage::Format_RGB32);
  big.fill(QColor(40, 120, 200));
  picture->setImageData(big);
  QApplication::clipboard()->setMimeData(picture);
  input->paste();
  EXPECT_EQ(input->GetOleCount(), 1);
  Screenshot("pasted-picture");
  input->Clear();

  // A line sent right after another: the first goes and shows, the second
  // is refused with the tip, is not shown as said and stays in the input.
  input->SetTextEx(QStringLiteral("第一句话"));
  click_at(centre()->btnSend());
  input->SetTextEx(QStringLiteral("太快的第二句"));
  click_at(centre()->btnSend());
  // The tip and the own lines go to the private view.
  EXPECT_TRUE(WaitFor([&] { return Html(*room_->private_view()).contains("文字消息发送过快"); }));
  EXPECT_TRUE(Html(*room_->private_view()).contains("第一句话"));
  EXPECT_FALSE(Html(*room_->private_view()).contains("太快的第二句"));
  EXPECT_FALSE(Html(*room_->public_view()).contains("太快的第二句"));
  EXPECT_EQ(input->GetTextEx(), QStringLiteral("太快的第二句"));
  Screenshot("sent-too-soon");
}

// The member list against the demo's crowd, with the same setup: as 1001
// in the first room. With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of
// the list: all members, the managers, the search "张".
class MemberListDemo : public ChatRoundTrip {
 protected:
  // The users the engine holds now that the room may show.
  std::set<uint32_t> Visible(bool managers_only = false) {
    std::set<uint32_t> out;
    for (const auto& u : engine_->SnapshotUsers()) {
      const auto id = static_cast<uint32_t>(u.UserID);
      if (u.State.OnLineState.raw() == 3 && id != kOwn) continue;  // no rights given here
      if (managers_only && u.State.MngLevel.raw() == 0) continue;
      out.insert(id);
    }
    return out;
  }
  std::set<uint32_t> Rows() {
    std::set<uint32_t> out;
    const MemberViewProxy& p = room_->member_list()->proxy();
    for (int r = 0; r < p.rowCount(); ++r) out.insert(p.index(r, 0).data(kMemberIdRole).toUInt());
    return out;
  }
  void Grab(const QString& name) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    EXPECT_TRUE(room_->member_list()->grab().save(dir + "/members-" + name + ".png")) << name.toStdString();
  }
};

TEST_F(MemberListDemo, RowsFollowTheRoomsMembers) {
  Enter();
  if (HasFatalFailure()) return;
  MemberListPanel& list = *room_->member_list();
  list.resize(230, 600);
  // The whole list has come: the store holds what the engine holds (the
  // crowd keeps changing, so compare when both agree).
  ASSERT_TRUE(WaitFor([&] {
    std::set<uint32_t> engine_ids;
    for (const auto& u : engine_->SnapshotUsers()) engine_ids.insert(static_cast<uint32_t>(u.UserID));
    std::set<uint32_t> stored;
    for (int i = 0; i < list.store().member_count(); ++i) stored.insert(list.store().member_at(i).user_id);
    return engine_ids.size() > 100 && engine_ids == stored && Rows() == Visible();
  }));
  // Sorted: keys never rise down the list.
  const MemberStore& store = list.store();
  for (int r = 1; r < store.view_size(); ++r) EXPECT_GE(store.view_at(r - 1).order_no, store.view_at(r).order_no);
  QApplication::processEvents();
  EXPECT_EQ(list.tabs()->tabText(0), QStringLiteral("全部/%1").arg(store.counts().all));
  Grab(QStringLiteral("all"));

  // Managers.
  list.tabs()->setCurrentIndex(1);
  EXPECT_TRUE(WaitFor([&] { return Rows() == Visible(true); }));
  EXPECT_GE(Rows().size(), 2u);
  Grab(QStringLiteral("managers"));

  // The crowd comes and goes: a row appears that was not there.
  list.tabs()->setCurrentIndex(0);
  const std::set<uint32_t> before = Rows();
  EXPECT_TRUE(WaitFor([&] {
    const std::set<uint32_t> now = Rows();
    return std::any_of(now.begin(), now.end(), [&](uint32_t id) { return before.count(id) == 0; });
  }));

  // "张" typed in the box: the members whose nick holds it.
  for (const QChar c : QStringLiteral("张")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(list.search_box(), &press);
  }
  ASSERT_TRUE(store.searching());
  EXPECT_TRUE(WaitFor([&] {
    std::set<uint32_t> want;
    for (const auto& u : engine_->SnapshotUsers()) {
      const auto id = static_cast<uint32_t>(u.UserID);
      if (u.State.OnLineState.raw() == 3 && id != kOwn) continue;
      if (u.NickName.str().find(u"张") != std::u16string::npos) want.insert(id);
    }
    return !want.empty() && Rows() == want;
  }));
  Grab(QStringLiteral("search"));
}


// Gifts, apps and envelopes end to end, with the same setup: first the hall's
// resource steps fetch the gift list and its pictures from the demo through
// the download bookkeeping and the real download service (the hall's end
// handling copies the list into the gift folder); then the room shows them,
// gives, sets off fireworks, opens the web app and follows an app's link.
class GiftsRoundTrip : public ChatRoundTrip {
 protected:
  GiftsRoundTrip() : saved_(*platform::settings()) {
    const std::string site = "127.0.0.1:" + std::to_string(demo_.http_port());
    platform::Settings s(saved_);
    for (const char* host : {"MainSiteHost", "RoomSiteHost", "WorkSiteHost", "LoginSiteHost", "PaySiteHost",
                             "UpdateSiteHost"}) {
      s = s.with("Sites", host, site);
    }
    platform::replace_settings(s);
    // The program folder: the client parameters (the lock shown) and the app
    // list pointing at the demo's pages.
    fs::create_directories(program_ / "Res" / "Gift");
    fs::create_directories(program_ / "system");
    std::ofstream(program_ / "system" / "PCC.xml")
        << "<config><Param><ParamCode>1011</ParamCode><ParamValue>1</ParamValue></Param></config>";
    demo_pictures::write_app_list(program_.path(), AESKeyText(), "http://" + site);
    settings_ = std::make_unique<client::TGlobalSetting>("gifts-e2e", program_.path(), docs_.path());
    settings_->InitRes(kOwn);

    const platform::WindowHandle handle = missions_hall_.handle();
    missions_ = std::make_shared<client::VersionManager>(client::VersionManager::Options{
        &service_slot_, [handle](std::function<void()> fn) { return platform::post(handle, std::move(fn)); }, 8,
        4000, [](std::string_view) {}});
    missions_->SetMsgHandle(handle);
    client::HallRoomsPorts ports;
    ports.mission_kind = [this](int32_t id) { return missions_->GetResTypeByID(static_cast<uint32_t>(id)); };
    ports.user_data_folder = settings_->FUserDataPath;
    ports.gift_folder = settings_->FGiftPath;
    hall_rooms_ = std::make_unique<client::HallRooms>(std::move(ports));
    settings_->SetDownloadMissions(missions_);

    before_interface_ = [this](RoomWindow& room) {
      room.SetGiftFolder(settings_->FGiftPath);
      RoomWindow::GiftSetup gifts;
      gifts.gifts = [this] { return settings_->gGiftManager; };
      gifts.apps = [this] { return settings_->gAppManager; };
      gifts.config = [this] { return settings_->gClientConfig; };
      // The firework effect's frames, and its re-centring message.
      gifts.fireworks_folder = platform::executable_folder() / "Res" / "fire";
      gifts.slide_msg_id = platform::register_message("chamberly-e2e-gifts-slide");
      room.SetGiftSetup(std::move(gifts));
    };
  }
  ~GiftsRoundTrip() override {
    SlideWindow::CloseSlidForm();
    settings_->SetDownloadMissions(nullptr);
    service_slot_.reset();
    platform::replace_settings(saved_);
  }

  bool WaitEnds(size_t count) {
    std::unique_lock lock(ends_mutex_);
    return ends_changed_.wait_for(lock, 60s, [&] { return ends_ >= count; });
  }
  // Selects the icon of row `row` of the panel's current tab, as a click does.
  void ClickGift(int row) {
    QListView* view = centre()->Giftpanel()->view();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  }
  // Clicks a link once the view has taken every line queued for it (a line
  // arriving later scrolls the view under the pointer); tries again, up to
  // three times, while `done` does not come.
  void ClickSettled(ChatView& view, const QString& id, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(WaitFor([&] { return view.queued() == 0; }));
      Lines(view);  // the last flush answered
      ClickLink(view, id);
      if (HasFatalFailure()) return;
      if (testsupport::WaitServingEvents(done, 3000)) return;
    }
    ADD_FAILURE() << "the click on " << id.toStdString() << " did nothing";
  }
  // Double-clicks the app of this name in the chat centre's app grid.
  void OpenApp(const QString& name) {
    QListView* apps = centre()->lvApp();
    int found = -1;
    for (int row = 0; row < apps->model()->rowCount(); ++row) {
      if (apps->model()->index(row, 0).data(Qt::DisplayRole).toString() == name) found = row;
    }
    ASSERT_GE(found, 0) << name.toStdString();
    const QPoint at = apps->visualRect(apps->model()->index(found, 0)).center();
    // A double click as the item view reads one: the press, then the second press.
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(apps->viewport(), Qt::LeftButton, {}, at);
  }
  // The engine's roll and throttles run on its clock: steps while waiting.
  bool StepUntil(const std::function<bool()>& done) {
    int polls = 0;
    return WaitFor([&] {
      if (polls++ % 20 == 0) Step();
      return done();
    });
  }
  // The web app's page requests: the query of the latest.
  std::string LastAppQuery() {
    const auto requests = demo_.http().requests("/apps/quote.html");
    return requests.empty() ? std::string() : requests.back().target;
  }

  platform::Settings saved_;
  testing_support::TempDir program_;
  testing_support::TempDir docs_;
  std::unique_ptr<client::TGlobalSetting> settings_;
  platform::FakeUiThread missions_ui_;
  platform::RefPtr<engine::DownloadService> service_ = engine::DownloadService::create();
  platform::Slot<engine::IDownLoadService> service_slot_{platform::RefPtr<engine::IDownLoadService>(service_.get())};
  std::shared_ptr<client::VersionManager> missions_;
  std::unique_ptr<client::HallRooms> hall_rooms_;
  std::mutex ends_mutex_;
  std::condition_variable ends_changed_;
  size_t ends_ = 0;
  // The hall's window for the missions' end messages, on a thread of its own.
  platform::MessageTarget missions_hall_{missions_ui_.dispatcher(), [this](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
    if (msg != engine::WM_DownLoadFinish && msg != engine::WM_DownLoadFail) return 0;
    const auto id = static_cast<uint32_t>(w);
    missions_->OnMissionEnded(id);
    if (msg == engine::WM_DownLoadFinish) hall_rooms_->OnDownloadFinished(static_cast<int32_t>(id));
    {
      std::lock_guard lock(ends_mutex_);
      ++ends_;
    }
    ends_changed_.notify_all();
    return 0;
  }};
};

TEST_F(GiftsRoundTrip, PicturesGiftsFireworksAndWebApps) {
  // Login: the list and every gift's two pictures arrive, whole.
  settings_->DownLoadGiftList();
  ASSERT_TRUE(settings_->GetGiftListInfo());
  const std::string list_text = [&] {
    std::ifstream in(std::string(PEER_DEMO_DIR) + "/pages/GiftList.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const auto gifts = fakepeer::gift_list_prices(list_text);
  ASSERT_TRUE(WaitEnds(1 + 2 * gifts.size()));
  const fs::path folder = settings_->FGiftPath;
  EXPECT_TRUE(fs::exists(folder / "GiftList.txt"));
  for (const auto& [id, price] : gifts) {
    for (const char* ext : {".bmp", ".gif"}) EXPECT_TRUE(fs::exists(folder / (std::to_string(id) + ext))) << id << ext;
  }
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".part") << e.path();

  Enter();
  if (HasFatalFailure()) return;

  // "热门": its gifts with pictures; the lock shown.
  GiftPanel* panel = centre()->Giftpanel();
  EXPECT_EQ(panel->tabs()->currentIndex(), 0);
  QAbstractItemModel* icons = panel->view()->model();
  ASSERT_EQ(icons->rowCount(), 4);  // 鲜花, 礼盒 and the two fireworks
  for (int row = 0; row < icons->rowCount(); ++row) {
    const QIcon icon = icons->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull()) << row;
  }
  for (int i = 0; i < room_->gift_pictures().Count(); ++i) EXPECT_FALSE(room_->gift_pictures().At(i).isNull()) << i;
  EXPECT_TRUE(panel->lock()->isVisible());

  // The hint over 鲜花.
  {
    QListView* view = panel->view();
    const QPoint at = view->visualRect(icons->index(0, 0)).center();
    panel->HoverAt(at, view->viewport()->mapToGlobal(at));
    Screenshot("gift-hint", true);
    panel->HideHint();
  }

  // A member's link makes him the receiver; "9(长久)"; "赠送" on 鲜花.
  room_->public_view()->OnLinkClicked(QUrl("http://paramuser/8001"));
  ASSERT_TRUE(WaitFor([&] { return panel->receivers()->currentText().contains(QStringLiteral("王老师")); }));
  panel->preset_button()->click();
  ASSERT_TRUE(panel->presets()->isVisible());
  QListWidget* presets = panel->presets();
  QTest::mouseClick(presets->viewport(), Qt::LeftButton, {}, presets->visualItemRect(presets->item(1)).center());
  EXPECT_EQ(panel->quantity()->currentText(), QStringLiteral("9"));
  ClickGift(0);
  Step();
  panel->give_button()->click();
  constexpr uint32_t kSendGift = 89;
  ASSERT_TRUE(WaitReceived(kSendGift, 1));
  {
    const std::vector<Record> sent = Received(kSendGift);
    const BodyView b(sent.at(0).body);
    EXPECT_EQ(b.u32(12), 8001u);
    EXPECT_EQ(b.i32(17), 1);
    EXPECT_EQ(b.i32(21), 9);
  }
  EXPECT_TRUE(WaitFor([&] { return centre()->lblUserMoney()->text().contains(QStringLiteral("49999910")); }))
      << centre()->lblUserMoney()->text().toStdString();
  EXPECT_TRUE(StepUntil([&] { return Lines(*room_->public_view()).join('\n').contains(QStringLiteral("鲜花")); }));

  // 401 x 3: large fireworks, charged; they play over the chat with the
  // line below them: the own nick, "放了", the count and "个大烟花". (The
  // effect shows while the program is active.)
  room_->activateWindow();
  ASSERT_TRUE(WaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
  ClickGift(2);
  panel->quantity()->setEditText(QStringLiteral("3"));
  Step();
  Step();
  panel->give_button()->click();
  constexpr uint32_t kSendFire = 149;
  ASSERT_TRUE(WaitReceived(kSendFire, 1));
  {
    const std::vector<Record> sent = Received(kSendFire);
    const BodyView b(sent.at(0).body);
    EXPECT_EQ(b.u8(54), 1);
    EXPECT_EQ(b.i32(263), 3);
  }
  EXPECT_TRUE(WaitFor([&] { return centre()->lblUserMoney()->text().contains(QStringLiteral("49969910")); }))
      << centre()->lblUserMoney()->text().toStdString();
  EXPECT_TRUE(WaitFor([] {
    return DescWindow::Instance() != nullptr && DescWindow::Instance()->text() == QStringLiteral("演示用户放了3个大烟花");
  })) << (DescWindow::Instance() != nullptr ? DescWindow::Instance()->text().toStdString() : std::string("no line"));
  EXPECT_TRUE(SlideWindow::GetActive());
  Screenshot("own-fireworks", true);

  // "行情" from the app grid: the page gets the room, the user and item 0.
  OpenApp(QStringLiteral("行情"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return !LastAppQuery().empty(); }))
      << "web app: " << (room_->sub_windows() && room_->sub_windows()->web_app()
                             ? room_->sub_windows()->web_app()->view()->url().toString().toStdString()
                             : std::string("none"));
  std::string query = LastAppQuery();
  EXPECT_NE(query.find("RoomId=7001"), std::string::npos) << query;
  EXPECT_NE(query.find("UserID=1001"), std::string::npos) << query;
  EXPECT_NE(query.find("ItemId=0"), std::string::npos) << query;
  ASSERT_NE(room_->sub_windows(), nullptr);
  ASSERT_NE(room_->sub_windows()->web_app(), nullptr);
  EXPECT_TRUE(room_->sub_windows()->web_app()->isVisible());
  EXPECT_TRUE(WaitFor([&] { return room_->sub_windows()->web_app()->view()->title() == QStringLiteral("行情"); }));
  // The page shows what it was handed, never the password's hash.
  {
    // Answers may come after the wait: they write into what they share.
    auto answer = std::make_shared<QString>();
    QWebEnginePage* page = room_->sub_windows()->web_app()->view()->page();
    EXPECT_TRUE(WaitFor([&] {
      page->runJavaScript(QStringLiteral("document.getElementById('who').textContent"),
                          [answer](const QVariant& v) { *answer = v.toString(); });
      return answer->contains(QStringLiteral("RoomId=7001"));
    })) << answer->toStdString();
    const QString shown = *answer;
    EXPECT_TRUE(shown.contains(QStringLiteral("UserID=1001"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E"), Qt::CaseInsensitive));
  }
  Screenshot("web-app", true);

  // A member opens item 5 for the room: its line's link opens it here too.
  demo_.event_tick(kRoom, fakepeer::DemoEvent::App);
  // The room routes app notices to the private view.
  ChatView& notices = *room_->private_view();
  QString open_app;
  ASSERT_TRUE(WaitFor([&] {
    open_app = LinkId(notices, "param/OpenApp/");
    return !open_app.isEmpty();
  }));
  const size_t before = demo_.http().requests("/apps/quote.html").size();
  ClickSettled(notices, open_app, [&] { return demo_.http().requests("/apps/quote.html").size() > before; });
  if (HasFailure()) return;
  query = LastAppQuery();
  EXPECT_NE(query.find("ItemId=5"), std::string::npos) << query;

  // "红包" from the grid, "普通", send: 1,000,000 points in 10 shares; the
  // answer's line.
  OpenApp(QStringLiteral("红包"));
  if (HasFatalFailure()) return;
  HongBaoDialog* dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    dialog = room_->sub_windows()->hong_bao();
    return dialog != nullptr && dialog->isVisible();
  }));
  dialog->btnPuTong()->click();
  EXPECT_EQ(dialog->pgcMain()->currentIndex(), 1);
  Screenshot("envelope-page-2", true);
  const int private_lines = static_cast<int>(Lines(*room_->private_view()).size());
  dialog->btnSend()->click();
  constexpr uint32_t kSendHongbao = 259;
  ASSERT_TRUE(WaitReceived(kSendHongbao, 1));
  {
    const std::vector<Record> sent = Received(kSendHongbao);
    const BodyView b(sent.at(0).body);
    EXPECT_EQ(b.u8(215), 0);
    EXPECT_EQ(b.i64(216), 1'000'000);
    EXPECT_EQ(b.i32(224), 10);
  }
  EXPECT_TRUE(WaitFor([&] { return static_cast<int>(Lines(*room_->private_view()).size()) > private_lines; }));

  // A member's envelope: its link asks once and is done; the answer's
  // line congratulates.
  demo_.event_tick(kRoom, fakepeer::DemoEvent::HongBao);
  ChatView* envelope_view = nullptr;
  QString grab;
  ASSERT_TRUE(WaitFor([&] {
    for (ChatView* v : {room_->private_view(), room_->public_view()}) {
      const QString id = LinkId(*v, "param/VTHONGBAO/", QStringLiteral("派送了5个"));
      if (id.isEmpty()) continue;
      envelope_view = v;
      grab = id;
      return true;
    }
    return false;
  }));
  const QString link_html = Html(*envelope_view);
  const QRegularExpression envelope_id(QStringLiteral("param/VTHONGBAO/([0-9]+)/"));
  const QRegularExpressionMatch m = envelope_id.match(link_html, link_html.indexOf(QStringLiteral("派送了5个")));
  ASSERT_TRUE(m.hasMatch());
  Step();
  constexpr uint32_t kReciveHongbao = 262;
  // Clicked twice in a row, as an eager user does: one request.
  ASSERT_TRUE(WaitFor([&] { return envelope_view->queued() == 0; }));
  Lines(*envelope_view);  // the last flush answered
  const std::optional<QPoint> envelope_at = testing::Middle(*envelope_view, grab);
  ASSERT_TRUE(envelope_at);
  ASSERT_TRUE(WaitFor([&] { return envelope_view->focusProxy() != nullptr; }));
  for (int click = 0; click < 2; ++click)
    QTest::mouseClick(envelope_view->focusProxy(), Qt::LeftButton, {}, *envelope_at);
  ASSERT_TRUE(WaitReceived(kReciveHongbao, 1));
  // The link is done at the first click: it has lost its address (and the
  // id it was found by), so a second click on it asks nothing.
  const QString address = QStringLiteral("param/VTHONGBAO/") + m.captured(1) + QStringLiteral("/");
  EXPECT_TRUE(WaitFor([&] { return !Html(*envelope_view).contains(address); }));
  EXPECT_FALSE(testing::Middle(*envelope_view, grab));
  // The answer: "恭喜 您 抢到了一个价值…" (not the envelope's own greeting).
  const QRegularExpression grabbed(QStringLiteral("恭喜\\s*您\\s*抢到了一个价值"));
  EXPECT_TRUE(WaitFor([&] {
    return Lines(*room_->private_view()).join('\n').contains(grabbed) ||
           Lines(*room_->public_view()).join('\n').contains(grabbed);
  }));
  // The next envelope's link, clicked after both, asks behind them on the
  // same way: its request is the second 262, the first envelope's one.
  Step();
  demo_.event_tick(kRoom, fakepeer::DemoEvent::HongBao);
  QString next_grab;
  ASSERT_TRUE(WaitFor([&] {
    next_grab = LinkId(*envelope_view, "param/VTHONGBAO/", QStringLiteral("派送了5个"));
    return !next_grab.isEmpty() && next_grab != grab;
  }));
  ClickSettled(*envelope_view, next_grab, [&] { return Received(kReciveHongbao).size() >= 2; });
  if (HasFailure()) return;
  const std::vector<Record> grabs = Received(kReciveHongbao);
  ASSERT_EQ(grabs.size(), 2u);
  EXPECT_EQ(BodyView(grabs.at(0).body).i32(4), m.captured(1).toInt());
  EXPECT_NE(BodyView(grabs.at(1).body).i32(4), m.captured(1).toInt());
  Screenshot("gifts-round-trip");
}

// MixerDemo: 1001 on mic 1 (the demo gives it 5 s after the list, sending
// the test card and "Test tone"); "混音设置" opens the mixer window, whose
// "混音" keeps audio index 1 in the device file and switches the send
// frame's capture to "Test mix": its 100 Hz shows in the preview's levels.
fakepeer::DemoData OwnMicData() {
  auto data = fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo-automic.json");
  data.chat_period = fakepeer::Millis(3600 * 1000);
  return data;
}

class MixerDemo : public ChatRoundTrip {
 protected:
  MixerDemo() : ChatRoundTrip(OwnMicData()) {
    saved_ = *platform::settings();
    platform::replace_settings(saved_.with("Camera", "Input", "pattern")
                                   .with("Audio", "Input", "tone")
                                   .with("Audio", "Output", "null")
                                   .with("Timing", "CaptureSwitchPauseMs", "0")
                                   .with("Timing", "CaptureDeviceSwitchPauseMs", "0"));
  }
  ~MixerDemo() override { platform::replace_settings(std::move(saved_)); }
  platform::Settings saved_;
};

TEST_F(MixerDemo, TheMixSourceIsStoredAndHeardInTheSendFramesLevels) {
  Enter();
  RoomSendFrame* send = room_->mics()->send_frame();
  ASSERT_TRUE(WaitFor([&] { return send->model().Active(); })) << "mic 1 was not given";
  ::av::TAVSendEngine* engine = send->panel().logic().send_engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->capture().Connected());
  // The hall loads the user's settings before any room (the device file is
  // written for that account only).
  config_slot_.load()->LoadRoomConfig(kOwn);
  room_->mics()->ShowMixerWindow();
  auto* mixer = room_->mics()->mixer_window();
  ASSERT_NE(mixer, nullptr);
  ASSERT_TRUE(mixer->isVisible());
  mixer->MixButton()->click();
  // Kept in the device file, read back through a store of its own.
  common::TUserConfigManager later(data_.path());
  later.GetAudioDevIndex(kOwn);
  EXPECT_EQ(later.AudioDevIndex(), 1);
  // The capture took the second input: 100 Hz (slot 2) beside 440 Hz (slot 8).
  EXPECT_EQ(engine->capture().AudioDrvIndex(), 1);
  // The file's one deadline: the switched capture restarts its audio thread,
  // which a loaded machine can take seconds to schedule.
  EXPECT_TRUE(WaitFor([&] {
    const auto l = engine->capture().Levels();
    return l[2] > 0 && l[2] * 4 > l[8];
  }));
  const QString dir = ScreenshotFolder();
  if (!dir.isEmpty()) mixer->grab().save(dir + "/mixer.png");
}

// The room's mic views against the demo's mic scenes, with the same setup:
// as 1001 in the first room. The scenes' timed steps are driven from here
// (event_tick), the invitation comes right after the list. With
// CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the room, the private
// grid, the zoom window, the snapshot window and the tip.
fakepeer::DemoData MicScenes() {
  auto data = Data();
  auto& m = *data.rooms[0].mics;
  m.alternate_every = std::chrono::hours(1);
  m.video_off_every = std::chrono::hours(1);
  m.p2p_after = std::chrono::milliseconds(1);
  // A key frame a second: the writer waits two seconds of sound for the
  // first one before it settles for a file without pictures.
  data.media->key_every = 10;
  return data;
}

class MicViewsDemo : public ChatRoundTrip {
 protected:
  // What the snapshot window asked the desktop to open.
  struct Desktop final : DesktopOpener {
    std::vector<std::string> opened;
    void OpenFolder(const std::filesystem::path& folder) override { opened.push_back("folder " + folder.string()); }
    void OpenFile(const std::filesystem::path& file) override { opened.push_back("file " + file.string()); }
  };
  Desktop desktop_;

  MicViewsDemo() : ChatRoundTrip(MicScenes()) {
    // The demo's rights, as the program loads them: a manager acts on every
    // user level and on lower managers.
    auto rights = std::make_shared<TAuthorityManager>(platform::executable_folder() / "Res" / "Level");
    rights->LoadAuthority(u"Manager.xml", u"Sep.xml");
    rights_slot_.store(std::move(rights));
  }

  ::av::AVRecvFrame& Mic1() { return *room_->mics()->mic1(); }
  ::av::RecvMicFrameModel& Model() { return Mic1().model(); }
  MicController& Mics() { return *room_->mics()->controller(); }

  // The stamp of the picture a display shows now.
  std::optional<fakepeer::Stamp> StampOf(const ::av::VideoDisplayModel& display) {
    // A snapshot never replaces a file: each look takes the place afresh.
    const fs::path file = data_ / "stamp.bmp";
    std::error_code ec;
    fs::remove(file, ec);
    if (display.CapPicture(file) != 1) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bmp.size() != 54 + 320 * 240 * 3) return std::nullopt;
    return fakepeer::read_stamp(bmp.data() + 54);
  }
  std::optional<fakepeer::Stamp> StampOf(::av::AVRecvFrame& f) { return StampOf(f.panel().logic().display()); }
  // Pictures come and their stamps rise by at least `ms`.
  template <typename Shown>
  bool StampsAdvance(Shown& f, uint32_t ms = 300) {
    std::optional<fakepeer::Stamp> first;
    if (!WaitFor([&] { return (first = StampOf(f)).has_value(); })) return false;
    return WaitFor([&] {
      const auto now = StampOf(f);
      return now && now->ms >= first->ms + ms;
    });
  }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  bool Shown(::av::MicButton b) { return Mic1().button(b)->isVisibleTo(&Mic1()); }
  void Grab(QWidget* w, const QString& name) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty() || w == nullptr) return;
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/mics-" + name + ".png")) << name.toStdString();
  }
  // The button "是" or "否" of the open question, pressed as soon as it shows.
  // The function holds itself weakly (a strong hold would be a cycle that
  // outlives the test); the pending timer's call holds it strongly.
  void AnswerTipLater(const QString& answer) {
    auto press = std::make_shared<std::function<void()>>();
    *press = [this, answer, weak = std::weak_ptr<std::function<void()>>(press)] {
      ::av::TipInfo* tip = ::av::TipInfo::Instance();
      if (tip == nullptr || !tip->isVisible()) {
        if (auto again = weak.lock()) QTimer::singleShot(20, [again] { (*again)(); });
        return;
      }
      Grab(tip, QStringLiteral("tip"));
      for (auto* b : tip->findChildren<QPushButton*>()) {
        if (b->text() == answer) b->click();
      }
    };
    QTimer::singleShot(0, [press] { (*press)(); });
  }
};

TEST_F(MicViewsDemo, MicOneFramesPrivateMicsAndTheLeftColumn) {
  Enter();
  if (HasFatalFailure()) return;
  room_->resize(1280, 800);
  room_->mics()->SetDesktop(&desktop_);
  using B = ::av::MicButton;
  // 王老师 (manager 5) on mic 1: red, receiving, no management buttons for
  // a manager of level 3.
  ASSERT_TRUE(WaitFor([&] { return Model().SenderID() == 8001; }));
  EXPECT_EQ(Mic1().lblNick()->text(), QStringLiteral("王老师"));
  EXPECT_EQ(Model().NickColor(), MicController::kRed);
  EXPECT_EQ(Model().LevelPicture(), platform::executable_folder() / "Res" / "Level" / "u_8.gif");
  for (B b : {B::Shou, B::Duo, B::Close, B::Manage}) EXPECT_FALSE(Shown(b));
  EXPECT_TRUE(StampsAdvance(Mic1()));
  Screenshot("mics-room");

  // 李老师 takes mic 1: his colour, and the four buttons.
  demo_.event_tick(kRoom, fakepeer::DemoEvent::MicDown);
  ASSERT_TRUE(WaitFor([&] { return Model().SenderID() == 0; }));
  demo_.event_tick(kRoom, fakepeer::DemoEvent::MicUp);
  ASSERT_TRUE(WaitFor([&] { return Model().SenderID() == 8014; }));
  EXPECT_EQ(Model().NickColor(), MicController::kLecturerColour);
  for (B b : {B::Shou, B::Duo, B::Close, B::Manage}) EXPECT_TRUE(Shown(b));
  EXPECT_TRUE(StampsAdvance(Mic1()));

  // 截: a picture in the snapshot folder, the window, 取消.
  const fs::path pictures = data_ / "snapshot";
  Model().SetPicSavePat(pictures);
  Mic1().SetModalWindows(false);
  Click(Mic1().button(B::Snapshot));
  ASSERT_TRUE(WaitFor([&] { return Mic1().snapshotWindow() != nullptr && Mic1().snapshotWindow()->isVisible(); }));
  std::vector<fs::path> bmps;
  for (const auto& e : fs::directory_iterator(pictures)) {
    if (e.path().extension() == ".bmp") bmps.push_back(e.path());
  }
  ASSERT_EQ(bmps.size(), 1u);
  EXPECT_EQ(fs::file_size(bmps[0]), 230454u);
  Grab(Mic1().snapshotWindow(), QStringLiteral("snapshot"));
  // 浏览 opens the picture, 照片目录 (after another 截) its folder, 取消
  // nothing; each closes the window.
  Click(Mic1().snapshotWindow()->btnView());
  EXPECT_TRUE(WaitFor([&] { return !Mic1().snapshotWindow()->isVisible(); }));
  for (QPushButton* (::av::SnapshotWindow::*button)() const :
       {&::av::SnapshotWindow::btnPath, &::av::SnapshotWindow::btnCancel}) {
    Click(Mic1().button(B::Snapshot));
    ASSERT_TRUE(WaitFor([&] { return Mic1().snapshotWindow()->isVisible(); }));
    Click((Mic1().snapshotWindow()->*button)());
    EXPECT_TRUE(WaitFor([&] { return !Mic1().snapshotWindow()->isVisible(); }));
  }
  EXPECT_THAT(desktop_.opened,
              ::testing::ElementsAre("file " + bmps[0].string(), "folder " + pictures.string()));

  // 录, five seconds of the stream, 录: both tips, a file with both streams.
  Click(Mic1().button(B::Record));
  ASSERT_EQ(Model().RecordTag(), 1);
  EXPECT_TRUE(ViewHas(*room_->private_view(), QStringLiteral("开始录像")));
  EXPECT_TRUE(StampsAdvance(Mic1(), 5500));
  const fs::path movie = Model().RecordFile();
  Click(Mic1().button(B::Record));
  EXPECT_EQ(Model().RecordTag(), 0);
  EXPECT_TRUE(ViewHas(*room_->private_view(), QStringLiteral("文件保存在我的相册")));
  // Its link (to the snapshot folder) is a link, not text.
  EXPECT_TRUE(Html(*room_->private_view()).contains(QStringLiteral("<a href=\"http://openfile/\">点击这里</a>")));
  {
    const auto streams = boxwriter_test::read_back(movie);
    const auto* v = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_VIDEO);
    const auto* a = boxwriter_test::stream_of(streams, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a) << movie;
    EXPECT_GE(v->seconds, 3.0);
    EXPECT_LE(v->seconds, 6.5);
    EXPECT_TRUE(v->decoded_rising);
  }

  // 缩, enlarged twice: the largest size, the picture moving in it.
  Click(Mic1().button(B::Zoom));
  ::av::ScaleVideoWindow* zoom = Mic1().panel().zoomWindow();
  ASSERT_NE(zoom, nullptr);
  ASSERT_TRUE(WaitFor([&] { return zoom->isVisible(); }));
  zoom->Enlarge();
  zoom->Enlarge();
  EXPECT_EQ(zoom->pnlMain()->size(), QSize(478, 372));
  EXPECT_TRUE(StampsAdvance(*zoom->model()));
  Grab(zoom, QStringLiteral("zoom"));
  zoom->hide();

  // His video goes off: the closed picture, the video button down and
  // disabled; it comes back.
  demo_.event_tick(kRoom, fakepeer::DemoEvent::VideoOff);
  EXPECT_TRUE(WaitFor([&] { return !Model().Button(B::Video).enabled && Model().BackgroundShown(); }));
  demo_.event_tick(kRoom, fakepeer::DemoEvent::VideoOn);
  EXPECT_TRUE(WaitFor([&] { return Model().Button(B::Video).enabled; }));
  EXPECT_TRUE(StampsAdvance(Mic1()));

  // 关, 是: the close goes out, the mic shows closed; 关 again reopens it and
  // brings him back.
  AnswerTipLater(QStringLiteral("是"));
  Click(Mic1().button(B::Close));
  ASSERT_TRUE(WaitReceived(218, 1));
  EXPECT_TRUE(WaitFor([&] { return Mic1().lblNick()->text() == QStringLiteral("此麦已关闭"); }));
  EXPECT_EQ(Model().SenderID(), 0u);
  Click(Mic1().button(B::Close));
  ASSERT_TRUE(WaitReceived(218, 2));
  EXPECT_TRUE(WaitFor([&] { return Model().SenderID() == 8014; }));

  // The two private mics' links: frames in the grid, each with its stream;
  // closing one frees it.
  for (const auto& [id, nick] : {std::pair{8016u, QStringLiteral("私麦甲")}, std::pair{8017u, QStringLiteral("私麦乙")}}) {
    const QString link = LinkId(*room_->private_view(), QStringLiteral("PrivatekMic/"), nick);
    ASSERT_FALSE(link.isEmpty()) << id;
    ClickLink(*room_->private_view(), link);
    ASSERT_TRUE(WaitFor([&] { return Mics().private_mics().GetExists(id); })) << id;
  }
  auto* first = room_->findChild<::av::AVRecvFrame*>(QStringLiteral("RC8016"));
  auto* second = room_->findChild<::av::AVRecvFrame*>(QStringLiteral("RC8017"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->pos(), QPoint(247, 290));
  EXPECT_EQ(second->pos(), QPoint(441, 290));
  EXPECT_EQ(first->size(), QSize(194, 188));
  EXPECT_TRUE(StampsAdvance(*first));
  EXPECT_TRUE(StampsAdvance(*second));
  Screenshot("mics-grid");
  first->model().ClickCloseForm();
  EXPECT_FALSE(Mics().private_mics().GetExists(8016));

  // 对聊演示's invitation, accepted: the one-to-one view at the right edge.
  const QString accept = LinkId(*room_->private_view(), QStringLiteral("/1/8015"), QStringLiteral("对聊演示"));
  ASSERT_FALSE(accept.isEmpty());
  ClickLink(*room_->private_view(), accept);
  ASSERT_TRUE(WaitFor([&] { return Mics().private_mics().GetExists(8015); }));
  auto* p2p = room_->findChild<::av::AVRecvFrame*>(QStringLiteral("RC8015"));
  ASSERT_NE(p2p, nullptr);
  EXPECT_EQ(p2p->x() + p2p->width(), room_->width());
  EXPECT_TRUE(StampsAdvance(*p2p));

  // 上麦: into the queue, the button says "下麦"; again: out of it.
  QPushButton* queue = room_->mics()->panel()->btnPubMic();
  queue->click();
  ASSERT_TRUE(WaitReceived(97, 1));
  EXPECT_TRUE(WaitFor([&] { return queue->text() == QStringLiteral("下麦"); }));
  queue->click();
  ASSERT_TRUE(WaitReceived(212, 1));
  EXPECT_TRUE(WaitFor([&] { return queue->text() == QStringLiteral("上麦"); }));

  // The speaker muted: every player at 0; released: the slider's value.
  auto volume = [](::av::AVRecvFrame& f) {
    auto* e = f.panel().logic().receive_engine();
    return e != nullptr ? e->audio_receive().GetVolume() : -1;
  };
  room_->mics()->panel()->btnOutLine()->click();
  EXPECT_EQ(volume(Mic1()), 0);
  EXPECT_EQ(volume(*second), 0);
  room_->mics()->panel()->btnOutLine()->click();
  EXPECT_EQ(volume(Mic1()), Mics().PlaySlider());
  EXPECT_EQ(volume(*second), Mics().PlaySlider());

  // Leaving: every view says goodbye to its relay once.
  const uint64_t mic1_leaves = demo_.user_stream(8014)->relay().leaves();  // 李老师's own stream
  const uint64_t second_leaves = demo_.user_stream(8017)->relay().leaves();
  const uint64_t p2p_leaves = demo_.user_stream(8015)->relay().leaves();
  room_->ClearRoomView();
  engine_->SetSinkNil();
  room_.reset();
  EXPECT_TRUE(WaitFor([&] {
    return demo_.user_stream(8014)->relay().leaves() == mic1_leaves + 1 &&
           demo_.user_stream(8017)->relay().leaves() == second_leaves + 1 &&
           demo_.user_stream(8015)->relay().leaves() == p2p_leaves + 1;
  }));
}

}  // namespace
}  // namespace client::room
