// The room's pickers, templates, options and pages end to end: the engine
// (on a manual clock) logged in by the hall's IM side against the demo
// service, and the room window in this process, in the first room as 1001.
// The test picks, seals, shouts, replies, edits and switches options as a
// user would, and checks what reached the room and what the views show.
//
// With CHAMBERLY_SCREENSHOTS=DIR it writes pictures of the emoticon picker
// on each group, the seal picker, the horn window, the template editor, the
// quick replies, the options menu and the lecturer panel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/base/MessageTemplates.h"
#include "client/base/SealList.h"
#include "client/room/RoomWindow.h"
#include "client/room/admin/AdminActions.h"
#include "client/room/admin/AdminWindows.h"
#include "client/room/admin/RoomNoticeDialog.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/admin/SmallDialogs.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/chat/ChatPageSetup.h"
#include "client/room/chat/RichEditEx.h"
#include "client/room/options/EmotionForm.h"
#include "client/room/options/RoomOptionMenus.h"
#include "client/room/options/RoomPageAddresses.h"
#include "client/room/options/SealHorn.h"
#include "client/room/options/Templates.h"
#include "client/shell/GlobalSetting.h"
#include "client/widgets/HtmlItemView.h"
#include "common/Endpoints.h"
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
#include "tests/client/e2e/RoomCommands.h"
#include "tests/peer/Demo.h"
#include "tests/peer/EconomyBuilders.h"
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
constexpr uint32_t kVisitor = 9002;  // "小明", who arrives
constexpr uint32_t kChatCommand = 166;

fakepeer::DemoData Data() {
  auto data = fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json");
  data.chat_period = fakepeer::Millis(3600 * 1000);
  return data;
}

struct RecordingPages final : WebPages {
  void ShowWeb(const std::u16string& address, bool) override { web.push_back(address); }
  void ShowMyAccount(uint32_t, const std::u16string&, uint32_t) override {}
  std::vector<std::u16string> web;
};

QVariant Eval(HtmlItemView& view, const QString& script) {
  QVariant out;
  bool done = false;
  view.page()->runJavaScript(script, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  WaitFor([&] { return done; });
  return out;
}

bool ClickItem(HtmlItemView& view, const QString& page, const QString& id) {
  if (!WaitFor([&] {
        return view.url().toLocalFile().endsWith(page) &&
               Eval(view, QStringLiteral("!!document.getElementById('%1')").arg(id)).toBool();
      }))
    return false;
  Eval(view, QStringLiteral("document.getElementById('%1').click()").arg(id));
  return true;
}

class PickersRoundTrip : public ::testing::Test {
 protected:
  PickersRoundTrip() : demo_(Data()) {
    const fs::path bin = platform::executable_folder();
    emotion_ = bin / "Emotion";
    // The service's pages at the demo: the lecturer lookup, recharge, share.
    const std::string site = "127.0.0.1:" + std::to_string(demo_.port("http"));
    platform::Settings s;
    for (const char* host : {"MainSiteHost", "RoomSiteHost", "WorkSiteHost", "LoginSiteHost", "PaySiteHost",
                             "ShareWidgetHost"})
      s = s.with("Sites", host, site);
    platform::replace_settings(s);
    global_ = std::make_unique<TGlobalSetting>("pickers-e2e", exe_.path(), docs_.path());
    global_->FLecturePath = exe_.path();
    engine_ = e2e::MakeManualClockEngine(clock_);
    engine_slot_.store(engine_);
    config_slot_.store(std::make_shared<common::TUserConfigManager>(data_.path()));
    engine_->SetUserConfigManager(&config_slot_);
    const fs::path level = bin / "Res" / "Level";
    const fs::path tips = bin / "Res" / "Tips";
    const fs::path gift = bin / "Res" / "Gift";
    seal_folder_ = bin / "Res" / "Seal";
    auto levels = std::make_shared<common::TUserLevelManager>();
    levels->InitUserLevel(level / "config.xml", level);
    level_slot_.store(std::move(levels));
    engine_->SetUserLevelManager(&level_slot_);
    engine_->SetImgPath(level.u16string(), tips.u16string(), gift.u16string(), seal_folder_.u16string(),
                        emotion_.u16string());
    SetChatPicturePolicy({{level, tips, gift, seal_folder_, emotion_}, {}});
    seals_ = std::make_shared<TSealManager>(seal_folder_);
    templates_ = std::make_shared<TMsgEditManager>(data_.path() / "MsgEditList.xml");
    common::TMsgEditInfo reply;
    reply.MsgEditType = common::TMsgEditType::metQuickReply;
    reply.MsgEditName = u"好的";
    reply.MsgEditContent = u"好的，收到";
    templates_->AddMagEditItem(reply);
    // The demo's gift list, where the room hands the engine its gift folder:
    // the engine names the gifts of the gift lines by it.
    gift_folder_ = gifts_dir_.path() / "Gift";
    fs::create_directories(gift_folder_);
    fs::copy_file(fs::path(PEER_DEMO_DIR) / "pages" / "GiftList.txt", gift_folder_ / "GiftList.txt");
    driver_ = std::make_unique<engine::testing::HallDriver>(
        *engine_, engine::testing::HallDriverOptions{.user_id = static_cast<int32_t>(kOwn), .password = u"123456"});
  }
  ~PickersRoundTrip() override {
    MessageTemplateEditor::CloseMagEditForm();
    engine_->SetSinkNil();
    room_.reset();
    driver_.reset();
    engine_slot_.reset();
    engine_.reset();
    global_.reset();
    platform::replace_settings(platform::Settings());
  }

  void Enter() {
    ASSERT_TRUE(driver_->ConnectBalancer(demo_.port(fakepeer::kBalancer)));
    ASSERT_TRUE(WaitFor([&] { return !driver_->record().named("IMLoginSuccess").empty(); }));
    room_ = std::make_unique<RoomWindow>(&hall_);
    RoomWindow::ChatSetup setup;
    setup.emotion_folder = QString::fromStdString((emotion_ / "").string());
    setup.config = &config_slot_;
    room_->SetChatSetup(std::move(setup));
    OptionSetup options;
    options.templates = [this] { return templates_; };
    options.seals = [this] { return seals_; };
    options.lecture_info = [this](uint32_t id) { return global_->GetLectureInfo(id); };
    options.open_external = [this](const std::u16string& a) { opened_.push_back(a); };
    options.mic_folder = platform::executable_folder() / "Res" / "Mic";
    options.web_pages = &pages_;
    room_->SetOptionSetup(std::move(options));
    RoomWindow::AdminSetup admin;
    admin.templates = [this](common::TMsgEditType kind) { return admin::TemplatesOf(templates_.get(), kind); };
    admin.exec = [this](QDialog& d) { return answer_ ? answer_(d) : 0; };
    room_->SetAdminSetup(std::move(admin));
    room_->SetGiftFolder(gift_folder_);
    room_->SetInterface(&engine_slot_);
    room_->resize(1280, 720);
    room_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room_.get()));
    for (ChatView* v : {room_->public_view(), room_->private_view(), room_->horn_view()}) {
      ASSERT_TRUE(testing::Loaded(*v));
    }
    room_->InitAVForm();
    room_->SetRoomName(QStringLiteral("股市直播间(7001)"));
    driver_->EnterRoom(kRoom);
    ASSERT_TRUE(WaitFor([&] { return room_->member_list()->proxy().rowCount() > 1; }));
    for (const Record& r : demo_.service().recorder().snapshot()) {
      if (r.role == fakepeer::room(std::to_string(kRoom)) && r.is_command()) {
        connection_ = r.connection;
        break;
      }
    }
    ASSERT_NE(connection_, 0u);
  }
  std::vector<Record> Received(uint32_t command) {
    std::vector<Record> out;
    for (const Record& r : demo_.service().recorder().commands(connection_))
      if (r.command() == command) out.push_back(r);
    return out;
  }
  bool WaitReceived(uint32_t command, size_t count) {
    return WaitFor([&] { return Received(command).size() >= count; });
  }
  void Step() { clock_.advance(1s); }
  ChatCentreFrame* centre() const { return room_->chat_centre(); }
  RoomOptionParts* parts() const { return room_->option_parts(); }

  static QString ScreenshotFolder() {
    QString dir = qEnvironmentVariable("CHAMBERLY_SCREENSHOTS");
    if (dir.isEmpty()) return dir;
    if (QDir::isRelativePath(dir) && qEnvironmentVariableIsSet("PWD"))
      dir = QDir(qEnvironmentVariable("PWD")).absoluteFilePath(dir);
    QDir().mkpath(dir);
    return dir;
  }
  // A picture of the whole screen (windows over windows) as it shows now.
  void ScreenPicture(const QString& name) {
    const QString dir = ScreenshotFolder();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (dir.isEmpty() || screen == nullptr) return;
    QTest::qWait(300);
    EXPECT_TRUE(screen->grabWindow(0).save(dir + "/" + name + ".png")) << name.toStdString();
  }
  // A picture of one window as it shows now.
  void Screenshot(QWidget* window, const QString& name) {
    const QString dir = ScreenshotFolder();
    if (dir.isEmpty() || window == nullptr) return;
    QTest::qWait(300);  // the page has painted its pictures
    EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png")) << name.toStdString();
  }

  engine::testing::ScopedConfigHome config_home_;
  testing_support::TempDir data_;
  testing_support::TempDir exe_;
  testing_support::TempDir docs_;
  testing_support::TempDir gifts_dir_;
  fs::path gift_folder_;
  // Answers the administration windows' modal dialogs.
  std::function<int(QDialog&)> answer_;
  fakepeer::DemoService demo_;
  platform::ManualClock clock_{1000, std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h + 30min};
  fs::path emotion_;
  fs::path seal_folder_;
  std::unique_ptr<TGlobalSetting> global_;
  platform::RefPtr<engine::ClientEngine> engine_;
  platform::Slot<engine::IClientEngine> engine_slot_;
  platform::Slot<common::TUserConfigManager> config_slot_;
  platform::Slot<common::TUserLevelManager> level_slot_;
  std::shared_ptr<TSealManager> seals_;
  std::shared_ptr<TMsgEditManager> templates_;
  RecordingPages pages_;
  std::vector<std::u16string> opened_;
  std::unique_ptr<engine::testing::HallDriver> driver_;
  QWidget hall_;
  std::unique_ptr<RoomWindow> room_;
  uint64_t connection_ = 0;
};

TEST_F(PickersRoundTrip, PickSealShoutReplyEditSwitchAndOpenPages) {
  Enter();
  if (HasFatalFailure()) return;

  // The lecturer on mic 1 (8001 at login): looked up at the demo.
  LecturePanel* lecture = parts()->lecture_panel();
  EXPECT_TRUE(WaitFor([&] { return lecture->lblNickName()->text() == QStringLiteral("王老师"); }));
  EXPECT_EQ(lecture->lblID()->text(), QStringLiteral("ID:8001"));
  EXPECT_EQ(lecture->lblJob()->text(), QStringLiteral("简介:十年股市实战，主讲大盘趋势与仓位管理。"));
  Screenshot(room_.get(), "lecturer-panel");

  // The picker, 5 of "默认", sent: 166 holds "[5.gif]", the picture shows.
  Step();
  centre()->btnEmotion()->click();
  EmotionForm* picker = parts()->emotion_form();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->tbcGroup()->tabText(0), QStringLiteral("默认"));
  ASSERT_TRUE(ClickItem(*picker->wbvwxEmotion(), "11.html", "i5"));
  ASSERT_TRUE(WaitFor([&] { return centre()->edtChat()->GetOleCount() == 1; }));
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(centre()->edtChat()->GetTextEx(), QStringLiteral("[5.gif]"));
  centre()->btnSend()->click();
  ASSERT_TRUE(WaitReceived(kChatCommand, 1));
  EXPECT_NE(fakepeer::utf8_from_utf16(BodyView(Received(kChatCommand).at(0).body).text16(63)).find("[5.gif]"),
            std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return Html(*room_->private_view()).contains("/Emotion/5.gif"); }));
  // Each group, for the pictures.
  for (int group = 0; group < 3; ++group) {
    picker->Show(EmotionWindow::Chat, {100, 100});
    picker->tbcGroup()->setCurrentIndex(group);
    const QString page = group == 0 ? "11.html" : group == 1 ? "21.html" : "31.html";
    EXPECT_TRUE(WaitFor([&] { return picker->wbvwxEmotion()->url().toLocalFile().endsWith(page); }));
    EXPECT_EQ(picker->tbcPage()->isVisible(), group == 1);
    Screenshot(picker, QStringLiteral("emotion-picker-%1").arg(group + 1));
  }
  picker->hide();

  // The broadcast dialog's emoticon button: the picker for the notice edit;
  // the pick goes there, not into the chat input.
  centre()->btnRoomNotice()->click();
  admin::RoomNoticeDialog* notice = room_->admin_windows()->notice_dialog();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(notice->isVisible());
  notice->frameFont1()->btnEmotion()->click();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->WndType(), EmotionWindow::Notice);
  picker->tbcGroup()->setCurrentIndex(0);
  ScreenPicture("notice-picker");
  ASSERT_TRUE(ClickItem(*picker->wbvwxEmotion(), "11.html", "i7"));
  ASSERT_TRUE(WaitFor([&] { return notice->edtNotice()->GetOleCount() == 1; }));
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(notice->edtNotice()->GetTextEx(), QStringLiteral("[7.gif]"));
  EXPECT_EQ(centre()->edtChat()->GetOleCount(), 0);
  Screenshot(notice, "notice-emoticon");
  notice->hide();

  // 小明 arrives; 盖章 on him: 78 (receiver, group, id); 84 → his row's seal.
  Step();
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Arrival);
  ASSERT_TRUE(WaitFor([&] { return room_->member_list()->store().Find(kVisitor) != nullptr; }));
  parts()->ShowSealPicker(kVisitor);
  SealPicker* seal = parts()->seal_picker();
  ASSERT_TRUE(ClickItem(*seal->wbvwx1(), "1.html", "i1"));
  ASSERT_TRUE(WaitFor([&] { return !seal->edtName()->text().isEmpty(); }));
  EXPECT_EQ(seal->edtName()->text(), QStringLiteral("优秀学员"));
  EXPECT_EQ(seal->edtPrice()->text(), QStringLiteral("100"));
  EXPECT_EQ(seal->edtTime()->text(), QStringLiteral("60"));
  Screenshot(seal, "seal-picker");
  seal->btnOk()->click();
  ASSERT_TRUE(WaitReceived(fakepeer::cmd::kSendSeal, 1));
  {
    // The view reads the record's bytes, so the record is kept first.
    const Record sent = Received(fakepeer::cmd::kSendSeal).at(0);
    const BodyView b(sent.body);
    EXPECT_EQ(b.u32(12), kVisitor);
    EXPECT_EQ(b.u8(16), 1);
    EXPECT_EQ(b.i32(17), 1);
  }
  EXPECT_TRUE(WaitFor([&] {
    const auto* m = room_->member_list()->store().Find(kVisitor);
    return m != nullptr && m->seal_id == 1;
  }));

  // The own row's menu: 盖章 (78; 84 gives the own row its seal), then
  // 清除印章: 80; 81, and 84 takes the seal away with its line.
  Step();
  room_->admin_actions()->DoSetMenuItem(kOwn, u"演示用户");
  QAction* set_seal = room_->user_menu()->action(admin::MenuAction::SetSeal);
  QAction* unset_seal = room_->user_menu()->action(admin::MenuAction::UnSetSeal);
  ASSERT_TRUE(set_seal->isVisible());
  ASSERT_TRUE(unset_seal->isVisible());
  set_seal->trigger();
  ASSERT_TRUE(seal->isVisible());
  // The picker loads its page again at each show: a click on the page it
  // replaces is lost, so the pick is tried again until the seal is named.
  bool named = false;
  for (int attempt = 0; attempt < 5 && !named; ++attempt) {
    if (!seal->isVisible()) set_seal->trigger();
    ASSERT_TRUE(ClickItem(*seal->wbvwx1(), "1.html", "i1"));
    named = testsupport::WaitServingEvents([&] { return seal->edtName()->text() == QStringLiteral("优秀学员"); },
                                           3000);
  }
  ASSERT_TRUE(named);
  seal->btnOk()->click();
  ASSERT_TRUE(WaitReceived(fakepeer::cmd::kSendSeal, 2));
  EXPECT_EQ(BodyView(Received(fakepeer::cmd::kSendSeal).at(1).body).u32(12), kOwn);
  EXPECT_TRUE(WaitFor([&] {
    const auto* m = room_->member_list()->store().Find(kOwn);
    return m != nullptr && m->seal_id == 1;
  }));
  Step();
  unset_seal->trigger();
  ASSERT_TRUE(WaitReceived(fakepeer::cmd::kCancelSeal, 1));
  EXPECT_EQ(BodyView(Received(fakepeer::cmd::kCancelSeal).at(0).body).u32(12), kOwn);
  EXPECT_TRUE(WaitFor([&] {
    const auto* m = room_->member_list()->store().Find(kOwn);
    return m != nullptr && m->seal_id == 0;
  }));
  EXPECT_TRUE(WaitFor([&] { return Lines(*room_->private_view()).join('\n').contains("取消了你的印章！"); }));

  // 小喇叭 "大家好" and an emoticon: 205 kind 7, 235, the line in the horn view.
  Step();
  parts()->btnSpeaker()->click();
  HornWindow* horn = parts()->horn_window();
  ASSERT_TRUE(horn->isVisible());
  EXPECT_EQ(horn->lblShorn()->text(), QStringLiteral("(500金币/条，本区显示)"));
  EXPECT_EQ(horn->lblLhorn()->text(), QStringLiteral("(2000金币/条，全站显示)"));
  horn->edtHorn()->setPlainText(QStringLiteral("大家好"));
  horn->edtHorn()->moveCursor(QTextCursor::End);
  ASSERT_TRUE(horn->InsertEmotion(platform::from_utf8((emotion_ / "7.gif").string())));
  Screenshot(horn, "horn-window");
  horn->btnSend()->click();
  ASSERT_TRUE(WaitReceived(fakepeer::cmd::kHorn, 1));
  EXPECT_EQ(BodyView(Received(fakepeer::cmd::kHorn).at(0).body).u8(4), 7);
  EXPECT_TRUE(WaitFor([&] { return Lines(*room_->horn_view()).join('\n').contains("大家好"); }));
  EXPECT_FALSE(horn->isVisible());

  // A quick reply, double-clicked: 166 with the template's text.
  Step();
  centre()->btnQuickReply()->click();
  QuickReplyList* quick = parts()->quick_reply_list();
  ASSERT_TRUE(quick->isVisible());
  ASSERT_EQ(quick->lbMesg()->count(), 1);
  Screenshot(quick, "quick-reply");
  QListWidgetItem* item = quick->lbMesg()->item(0);
  // A double click as the pointer makes it: press, release, then the double.
  const QPoint at = quick->lbMesg()->visualItemRect(item).center();
  QTest::mouseClick(quick->lbMesg()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(quick->lbMesg()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(quick->isVisible());
  if (!WaitReceived(kChatCommand, 2)) {
    ADD_FAILURE() << Lines(*room_->private_view()).join('\n').toStdString();
    return;
  }
  EXPECT_NE(fakepeer::utf8_from_utf16(BodyView(Received(kChatCommand).at(1).body).text16(63)).find("好的，收到"),
            std::string::npos);
  EXPECT_FALSE(quick->isVisible());

  // The kick dialog's "编辑": the editor for reasons; a new reason "刷屏",
  // saved in 1001's template file and listed in the kick dialog.
  QStringList reasons;
  QString editor_caption;
  answer_ = [&](QDialog& d) {
    auto* kick = dynamic_cast<admin::KickDialog*>(&d);
    if (kick == nullptr) return 0;
    kick->show();
    QTimer::singleShot(0, [&] {
      MessageTemplateEditor* editor = MessageTemplateEditor::Instance();
      ASSERT_NE(editor, nullptr);
      editor_caption = editor->windowTitle();
      editor->btnNew()->click();
      editor->edtMsgEditname()->setText(QStringLiteral("刷屏"));
      editor->edtContent()->setPlainText(QStringLiteral("请勿刷屏"));
      Screenshot(editor, "template-editor");
      editor->btnSave()->click();
      editor->accept();
    });
    QLabel* link = kick->lblEdit();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
    for (int i = 0; i < kick->cmbReason()->count(); ++i) reasons << kick->cmbReason()->itemText(i);
    Screenshot(kick, "kick-edited");
    kick->hide();
    return 0;
  };
  EXPECT_FALSE(room_->admin_windows()->AskKick(false).has_value());
  answer_ = nullptr;
  EXPECT_EQ(editor_caption, QStringLiteral("操作理由"));
  EXPECT_EQ(reasons, (QStringList{QStringLiteral("扰乱房间秩序"), QStringLiteral("刷屏")}));
  {
    std::vector<std::u16string> names, ids;
    TMsgEditManager reread(data_.path() / "MsgEditList.xml");
    reread.LoadMsgEditList(names, ids, common::TMsgEditType::metReason);
    EXPECT_EQ(names, std::vector<std::u16string>{u"刷屏"});
  }

  // 屏蔽用户进出消息: stored; no more arrival lines.
  Step();
  centre()->SetCursorSource([] { return QPoint(600, 400); });
  centre()->btnSettings()->click();
  QMenu* options = parts()->menus()->ppCustomSetting();
  ASSERT_TRUE(options->isVisible());
  Screenshot(options, "options-menu");
  parts()->menus()->Action(RoomOption::HideUserInOut)->trigger();
  options->hide();
  EXPECT_TRUE(config_slot_.load()->RoomConfig().HideUserInOut);
  const int arrivals = Lines(*room_->public_view()).join('\n').count(QStringLiteral("进入"));
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Visit);
  Step();
  QTest::qWait(500);
  EXPECT_EQ(Lines(*room_->public_view()).join('\n').count(QStringLiteral("进入")), arrivals);

  // 屏蔽礼物消息: stored; the demo's next gift (李明 to 王老师) is a line in
  // the public view at once, as the plain gift line (names without their
  // ids), not through the roll (whose timer runs on the clock, not moved
  // here, and whose lines carry the ids).
  parts()->menus()->Action(RoomOption::HideGiftRoll)->trigger();
  EXPECT_TRUE(config_slot_.load()->RoomConfig().HideGiftRoll);
  const QRegularExpression plain_gift(QStringLiteral("\\[李明\\]\\s*送给\\s*\\[王老师\\].*鲜花"));
  const auto gift_lines = [&] { return Lines(*room_->public_view()).filter(plain_gift).size(); };
  const qsizetype gifts_before = gift_lines();
  demo_.event_tick(kRoom, fakepeer::DemoEvent::Gift);
  EXPECT_TRUE(WaitFor([&] { return gift_lines() > gifts_before; }))
      << Lines(*room_->public_view()).join('\n').toStdString();

  // 充值 and 分享: the opener and the page port get the addresses.
  centre()->btnRecharge()->click();
  ASSERT_EQ(opened_.size(), 1u);
  const std::u16string hash = engine_->GetMyInHallInfo().szPassword.str();
  EXPECT_EQ(opened_[0], RechargeAddress(common::GetWebURL(18), kRoom, 9, kOwn, hash));
  parts()->btnHompage()->click();
  ASSERT_EQ(pages_.web.size(), 1u);
  EXPECT_EQ(pages_.web[0], ShareAddress(common::GetWebURL(41), engine_->GetRoomRtmpUrl().WebUrl));
}

}  // namespace
}  // namespace client::room
