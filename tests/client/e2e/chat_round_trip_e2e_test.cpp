// A chat round trip end to end: the engine (on a manual clock, one second
// more per step) logged in by the hall's IM side (HallDriver) against the
// demo service, and the room window with its chat centre and web chat views
// in this process, in the first room as 1001. The test types, clicks and
// reads the views as a user would, and checks what reached the room.
//
// With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the window after the
// round trip: plain, with the font panel open and with the title editor open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/room/chat/AnnouncementFrame.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/av/ui/MixerWindow.h"
#include "client/room/RoomWindow.h"
#include "client/room/mics/RoomMics.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/core/ClientEngine.h"
#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/client/room/WebEngineSupport.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Demo.h"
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
  return data;
}

class ChatRoundTrip : public ::testing::Test {
 protected:
  ChatRoundTrip() : ChatRoundTrip(Data()) {}
  explicit ChatRoundTrip(fakepeer::DemoData data) : demo_(std::move(data)) {
    emotion_ = platform::executable_folder() / "Emotion";
    engine::EngineOptions options;
    options.load_udp = false;
    options.clock = &clock_;
    options.make_room_socket = [this] {
      auto o = transport::TcpClientOptions::from_settings(transport::kEngineProfile);
      o.clock = &clock_;
      o.stall = 100000000ms;  // the manual clock jumps; never a stall
      return platform::RefPtr<engine::IClientSocket>(transport::TcpClient::create(std::move(o)));
    };
    engine_ = engine::ClientEngine::create(std::move(options));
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
    RoomWindow::ChatSetup setup;
    setup.emotion_folder = QString::fromStdString((emotion_ / "").string());
    setup.config = &config_slot_;
    room_->SetChatSetup(std::move(setup));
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
  void ClickLink(ChatView& view, const QString& id) {
    const auto at = testing::Middle(view, id);
    ASSERT_TRUE(at) << id.toStdString();
    ASSERT_TRUE(WaitFor([&] { return view.focusProxy() != nullptr; }));
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, *at);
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

  void Screenshot(const QString& name) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty()) return;
    // The pages have taken what they were given.
    for (ChatView* v : {room_->public_view(), room_->private_view(), room_->horn_view()}) {
      EXPECT_TRUE(WaitFor([&] { return v->queued() == 0; }));
      Lines(*v);
    }
    QScreen* screen = room_->windowHandle() != nullptr ? room_->windowHandle()->screen() : QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(room_->winId());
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
  std::unique_ptr<engine::testing::HallDriver> driver_;
  QWidget hall_;
  std::unique_ptr<RoomWindow> room_;
  uint64_t room_connection_ = 0;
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
  QString welcome;
  ASSERT_TRUE(WaitFor([&] {
    welcome = LinkId(*room_->public_view(), "param/Welcome/", "小明");
    return !welcome.isEmpty();
  }));
  ClickLink(*room_->public_view(), welcome);
  if (HasFatalFailure()) return;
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
  EXPECT_TRUE(testsupport::WaitServingEvents(
      [&] {
        const auto l = engine->capture().Levels();
        return l[2] > 0 && l[2] * 4 > l[8];
      },
      3000));
  const QString dir = ScreenshotFolder();
  if (!dir.isEmpty()) mixer->grab().save(dir + "/mixer.png");
}

}  // namespace
}  // namespace client::room
