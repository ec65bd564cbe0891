// The administration windows offscreen: the user menu's order, separators
// and visibility; the profile card's texts, pictures, copy icon and Esc; the
// kick, lock, insert-mic and mic-time dialogs; the broadcast dialog's sends
// and fonts; the management dialog's kick, switches, welcome save and relay
// rooms; the owner dialog's lists, batches and vice slots; and the
// windows' own rules (the profile copied before it is shown).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "client/room/admin/AdminWindows.h"
#include "client/room/admin/ProfileCard.h"
#include "client/room/admin/RoomMngDialog.h"
#include "client/room/admin/RoomNoticeDialog.h"
#include "client/room/admin/RoomOwnerDialog.h"
#include "client/room/admin/RoomUserMenu.h"
#include "client/room/admin/SmallDialogs.h"
#include "client/room/admin/UnbanDialog.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "common/BitSet.h"
#include "platform/Text.h"
#include "tests/client/room/QtTestApp.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"

namespace client::room::admin {
namespace {

using Calls = std::vector<std::string>;

// Two overloads, for the engine's UTF-16 text and for Qt's strings, so that expectations can be
// written as plain UTF-8 literals wherever the text comes from.
std::string u8(std::u16string_view t) {
  return platform::to_utf8(t);
}
std::string u8(const QString& t) {
  return t.toStdString();
}

// With CHAMBERLY_SCREENSHOTS set, the windows are also saved there.
void Shot(QWidget& w, const char* name) {
  const QByteArray folder = qgetenv("CHAMBERLY_SCREENSHOTS");
  if (folder.isEmpty()) return;
  std::filesystem::create_directories(folder.toStdString());
  w.grab().save(QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// Lookups answered at once by the test's scripts.
class ScriptedLookups final : public AdminLookupPort {
 public:
  void Address(Kind, std::u16string ip, std::function<void(std::u16string)> done) override { done(u"地址 " + ip); }
  void RelayRooms(uint32_t room, std::function<void(std::vector<common::TLiveTransRoomInfo>)> done) override {
    log.push_back("relays(" + std::to_string(room) + ")");
    done(relay_rooms);
  }
  void RelayRoom(uint32_t room, std::function<void(std::optional<common::TGetTransRoomInfo>)> done) override {
    log.push_back("relay(" + std::to_string(room) + ")");
    const auto it = rooms.find(room);
    // A room missing from the map gives an empty answer, which the relay dialog reports as a room
    // that does not exist.
    done(it == rooms.end() ? std::nullopt : std::optional(it->second));
  }
  void Managers(uint32_t room, std::function<void(std::vector<OwnerEntry>)> done) override {
    log.push_back("managers(" + std::to_string(room) + ")");
    done(managers);
  }
  // Nothing to stop: no lookup is ever pending between two calls.
  void Cancel(Kind) override {}

  Calls log;
  std::vector<common::TLiveTransRoomInfo> relay_rooms;
  std::map<uint32_t, common::TGetTransRoomInfo> rooms;
  std::vector<OwnerEntry> managers;
};

class AdminWidgets : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made, so it is ensured once before
  // the first test of the suite.
  static void SetUpTestSuite() { client::room::testing::EnsureApplication(); }
};

// ---------------------------------------------------------------- menu

TEST_F(AdminWidgets, MenuOrderSeparatorsAndVisibility) {
  QMenu menu;
  std::vector<MenuAction> chosen;
  // The menu items are built here, once; SetItems afterwards only changes texts and visibility.
  // The first entry is empty at this point because it is the profile item, whose text is the
  // chosen member.
  RoomUserMenu user_menu(&menu, [&](MenuAction a) { chosen.push_back(a); });
  std::vector<std::string> items;
  // Separators become "-", so one comparison covers the order of the items and where the groups
  // are divided.
  for (QAction* a : menu.actions()) items.push_back(a->isSeparator() ? "-" : u8(a->text()));
  EXPECT_EQ(items, (std::vector<std::string>{
                       "", "递到一麦", "准备接麦", "插麦到", "接收VIP私麦", "接收密麦", "-", "接收聊天消息",
                       "拒绝聊天消息", "禁止发言", "允许发言", "允许发送喇叭", "禁止发送喇叭", "-", "踢出聊天室",
                       "限时踢出", "查看用户金币", "查看用户IP", "限时封IP", "请出并封Mac", "-", "任命房间管理员",
                       "取消房间管理员", "任命临时管理员", "取消临时管理员", "盖章", "清除印章", "复制用户ID",
                       "复制用户昵称"}));
  Visible v;
  v.set(static_cast<std::size_t>(MenuAction::ViewUserInfo));
  v.set(static_cast<std::size_t>(MenuAction::NoSpeak));
  v.set(static_cast<std::size_t>(MenuAction::SetSeal));
  user_menu.SetItems({40, u"A&B"}, v);
  // Qt reads a single & in an action's text as the mark of a shortcut letter. It has to be doubled
  // for the nickname to appear as A&B.
  EXPECT_EQ(u8(user_menu.action(MenuAction::ViewUserInfo)->text()), "A&&B(40)");
  EXPECT_TRUE(user_menu.action(MenuAction::NoSpeak)->isVisible());
  EXPECT_FALSE(user_menu.action(MenuAction::UnSetNoSpeak)->isVisible());
  // The seal item is there and chosen like the others.
  EXPECT_TRUE(user_menu.action(MenuAction::SetSeal)->isVisible());
  EXPECT_TRUE(user_menu.action(MenuAction::SetSeal)->isEnabled());
  user_menu.action(MenuAction::NoSpeak)->trigger();
  user_menu.action(MenuAction::SetSeal)->trigger();
  EXPECT_EQ(chosen, (std::vector<MenuAction>{MenuAction::NoSpeak, MenuAction::SetSeal}));
}

// ---------------------------------------------------------------- profile card

TEST_F(AdminWidgets, ProfileCardFillsAndResetsPictures) {
  testing_support::TempDir dir;
  const auto faces = dir.path() / "face";
  const auto levels = dir.path() / "level";
  std::filesystem::create_directories(faces);
  std::filesystem::create_directories(levels);
  QImage face(51, 53, QImage::Format_RGB32);
  face.fill(Qt::red);
  // The file names are the link to the data: 7.png is found through FaceIndex 7 and u_3.gif
  // through the level 3 passed to ShowUserInfo.
  ASSERT_TRUE(face.save(QString::fromStdString((faces / "7.png").string())));
  ASSERT_TRUE(client::room::testing::WriteTestGif((levels / "u_3.gif").string(), 18, 18, {0xff0000, 0x00ff00}));

  ProfileCard card(faces, levels);
  common::TUserPerfile p;
  p.UserID = 40;
  // A nickname with markup in it. The label must be plain text, or a member could format his own
  // name on other people's cards.
  p.NickName = u"小明<b>";
  p.FaceIndex = 7;
  p.Mood = u"今天很好";
  p.UserSex = u"男";
  p.UserAge = 20;
  card.ShowUserInfo(p, 3, 0);
  EXPECT_EQ(u8(card.windowTitle()), "个人资料-小明<b>");
  EXPECT_EQ(card.lblUserName()->textFormat(), Qt::PlainText);
  EXPECT_EQ(u8(card.lblUserID()->text()), "40");
  EXPECT_EQ(u8(card.lblAddress()->text()), "  ");  // three empty parts: two blanks
  EXPECT_FALSE(card.imgFace()->pixmap().isNull());
  // The level picture is an animation, so it sits on the label as a movie and not as a pixmap.
  ASSERT_NE(card.imgLevel()->movie(), nullptr);
  card.show();
  Shot(card, "profile_card");

  // Another member: no avatar, a level without a picture.
  p.FaceIndex = 8;
  card.ShowUserInfo(p, 9, 0);
  EXPECT_TRUE(card.imgFace()->pixmap().isNull());
  EXPECT_EQ(card.imgLevel()->movie(), nullptr);
  EXPECT_EQ(card.imgLevel()->pixmap().size(), QSize(16, 16));

  card.ShowUserIPInfo(QStringLiteral("127.0.0.1  本地"));
  // Emptied first, so that the text found afterwards can only come from the click on the copy
  // icon.
  QApplication::clipboard()->clear();
  QTest::mouseClick(card.img8(), Qt::LeftButton);
  EXPECT_EQ(u8(QApplication::clipboard()->text()), "127.0.0.1  本地");

  ASSERT_TRUE(card.isVisible());
  QTest::keyClick(&card, Qt::Key_Escape);
  EXPECT_FALSE(card.isVisible());
}

// The card's three section pictures (at y 111, 168 and 304) are drawn,
// not left as bare lines: each shows something across its width.
TEST_F(AdminWidgets, ProfileCardDrawsItsSectionPictures) {
  testing_support::TempDir dir;
  // Both picture folders are empty, so the pictures found below cannot be an avatar or a level
  // read from disk.
  ProfileCard card(dir.path(), dir.path());
  card.show();
  for (const int y : {111, 168, 304}) {
    SCOPED_TRACE(y);
    QLabel* picture = nullptr;
    for (QLabel* l : card.findChildren<QLabel*>()) {
      // The labels have no names to search by, so a section picture is recognised by its top edge
      // and by having a pixmap at all.
      if (l->geometry().top() == y && !l->pixmap().isNull()) picture = l;
    }
    ASSERT_NE(picture, nullptr) << "no section picture";
    EXPECT_GE(picture->width(), 300);
    const QImage image = picture->pixmap().toImage();
    // Counts columns, not pixels: a column counts once as soon as one of its pixels is not fully
    // transparent, hence the break. A picture 300 wide needs more than 150 such columns.
    int drawn = 0;
    for (int x = 0; x < image.width(); ++x) {
      for (int row = 0; row < image.height(); ++row) {
        if (qAlpha(image.pixel(x, row)) != 0) {
          ++drawn;
          break;
        }
      }
    }
    // Not a hairline of one colour either: it covers most of its width.
    EXPECT_GT(drawn, image.width() / 2);
    EXPECT_GE(image.height(), 4);
  }
}

// ---------------------------------------------------------------- small dialogs

TEST_F(AdminWidgets, KickDialogReasonsAndHours) {
  KickDialog kick;
  common::TMsgEditInfo t;
  t.MsgEditID = 3;
  t.MsgEditName = u"刷屏";
  // One loaded reason makes two entries, because the built-in default is kept in front and stays
  // selected.
  kick.LoadReasons({t});
  ASSERT_EQ(kick.cmbReason()->count(), 2);
  EXPECT_EQ(u8(kick.cmbReason()->itemText(0)), "扰乱房间秩序");
  EXPECT_EQ(u8(kick.Reason()), "扰乱房间秩序");
  EXPECT_EQ(kick.cmbHour()->count(), 24);
  EXPECT_EQ(u8(kick.Hours()), "1");
  // A child of a window that is not shown reports itself invisible, so the checks on the hour box
  // mean something only after this.
  kick.show();
  kick.SetHourVisble(false);
  EXPECT_FALSE(kick.cmbHour()->isVisible());
  kick.SetHourVisble(true);
  EXPECT_TRUE(kick.cmbHour()->isVisible());
  EXPECT_TRUE(kick.lblEdit()->isEnabled());
  Shot(kick, "kick");
}

TEST_F(AdminWidgets, LockDialog) {
  RoomLockDialog lock;
  // The message box and the send go into one list, so the expectation also shows that the refused
  // attempt sent nothing.
  Calls out;
  lock.SetInfoBox([&](const QString& t) { out.push_back("box(" + u8(t) + ")"); });
  lock.OnSendLockRoom = [&](bool l, const std::u16string& p) { out.push_back(std::to_string(l) + "," + u8(p)); };
  lock.SetLock(true, QStringLiteral("8888"));
  EXPECT_TRUE(lock.rbLock()->isChecked());
  EXPECT_EQ(u8(lock.edtPassword()->text()), "8888");
  EXPECT_EQ(lock.edtPassword()->maxLength(), 15);
  lock.show();
  Shot(lock, "lock");
  // Blanks alone count as no password: the box appears and the dialog stays open for another try.
  lock.edtPassword()->setText(QStringLiteral("   "));
  lock.Confirm();
  EXPECT_TRUE(lock.isVisible());
  // An open room needs no password, so the check is skipped. The blanks still in the field are
  // passed on as they are, with 0 for not locked.
  lock.rbNormal()->setChecked(true);
  lock.Confirm();
  EXPECT_FALSE(lock.isVisible());
  EXPECT_EQ(out, (Calls{"box(密码不能为空！)", "0,   "}));
}

TEST_F(AdminWidgets, InsertMicDialogPicksTheEntrysUserId) {
  InsertMicDialog dialog;
  Calls out;
  dialog.OnInsertUserMic = [&](int32_t p) { out.push_back("insert(" + std::to_string(p) + ")"); };
  dialog.OnMoveUserMic = [&](int32_t p) { out.push_back("move(" + std::to_string(p) + ")"); };
  InsertMicList list;
  list.Clear(InsertMode::Insert);
  // The last argument is the order. 乙 with 2 is listed above 甲 with 5, although 甲 was added first.
  list.AddUser(u"甲", 51, 5);
  list.AddUser(u"乙", 52, 2);
  dialog.SetList(list);
  ASSERT_EQ(dialog.lbUser()->count(), 2);
  EXPECT_EQ(u8(dialog.lbUser()->item(0)->text()), "乙(52)");
  dialog.show();
  Shot(dialog, "insert_mic");
  dialog.DoubleClick(-1);  // nothing selected: stays
  EXPECT_TRUE(dialog.isVisible());
  // Row 1 is 甲 after sorting, so the expected id is 51. Using the order of adding would give 52.
  dialog.DoubleClick(1);
  EXPECT_FALSE(dialog.isVisible());
  // The mode belongs to the list and chooses the callback: the same double click now reports a
  // move and no longer an insertion.
  list.Clear(InsertMode::Move);
  list.AddUser(u"丙", 53, 1);
  dialog.SetList(list);
  dialog.DoubleClick(0);
  EXPECT_EQ(out, (Calls{"insert(51)", "move(53)"}));
}

TEST_F(AdminWidgets, MicTimeDialog) {
  AddMicTimeDialog dialog;
  EXPECT_EQ(u8(dialog.MinuteText()), "1");
  dialog.SetMicID(2);
  EXPECT_EQ(u8(dialog.lblMic()->text()), "二麦");
  // A mic number without a name of its own leaves the label as it was.
  dialog.SetMicID(7);
  EXPECT_EQ(u8(dialog.lblMic()->text()), "二麦");
  dialog.show();
  Shot(dialog, "mic_time");
}

// ---------------------------------------------------------------- broadcast

struct NoticeFixture {
  NoticeFixture(uint8_t stored_size = 10) {
    stored.FontName = u"黑体";
    stored.FontSize = stored_size;
    RoomNoticeDialog::Setup s;
    s.font = [this] { return stored; };
    s.set_font = [this](const common::TSysFontStyle& f) {
      stored = f;
      ++stores;
    };
    s.templates = [this] { return templates; };
    dialog = std::make_unique<RoomNoticeDialog>(std::move(s));
    dialog->SetInfoBox([this](const QString& t) { out.push_back("box(" + u8(t) + ")"); });
    dialog->OnSendNotice = [this](uint8_t kind, const std::u16string& html, bool test) {
      // The entry reads kind, text, test flag, font size: "4,预告,1,30" is a preview of kind 4 sent
      // while size 30 was stored.
      out.push_back(std::to_string(kind) + "," + u8(html) + "," + std::to_string(test) + "," +
                    std::to_string(stored.FontSize));
      // Thrown after logging, so a test can see both that the send was reached and what was left
      // behind by the failure.
      if (throw_on_send) throw std::runtime_error("send failed");
    };
  }
  common::TSysFontStyle stored{};
  int stores = 0;
  std::vector<common::TMsgEditInfo> templates;
  Calls out;
  bool throw_on_send = false;
  std::unique_ptr<RoomNoticeDialog> dialog;
};

TEST_F(AdminWidgets, NoticeFontShownAtFourteenStoredAsIs) {
  // The edit shows 14 points, but that is for display only: the stored 10 is neither changed nor
  // written again.
  NoticeFixture f(10);
  EXPECT_EQ(f.stored.FontSize, 10);
  EXPECT_EQ(f.stores, 0);
  EXPECT_EQ(f.dialog->edtNotice()->currentFont().pointSize(), 14);
  // Size 0 stands for a font that was not set yet. Only then is a default stored, once: 宋体 in 18.
  NoticeFixture zero(0);
  EXPECT_EQ(zero.stores, 1);
  EXPECT_EQ(u8(zero.stored.FontName.str()), "宋体");
  EXPECT_EQ(zero.stored.FontSize, 18);
}

TEST_F(AdminWidgets, NoticeSendsAndPreviews) {
  NoticeFixture f;
  common::TMsgEditInfo empty;
  empty.MsgEditName = u"空";
  empty.MsgEditFontStyle.FontSize = 30;
  f.templates = {empty};
  f.dialog->Show();
  Shot(*f.dialog, "notice");
  f.dialog->SendEdit();  // an empty edit
  // Typed text loses its outer blanks and goes out in the user's own size 10. The edit is emptied
  // after the send.
  f.dialog->edtNotice()->SetTextEx(QStringLiteral("  欢迎  "));
  f.dialog->SendEdit();
  EXPECT_TRUE(f.dialog->edtNotice()->GetTextEx().isEmpty());
  // An empty template is sent by "发布" in its own font, refused by "预览".
  f.dialog->SendTemplate();
  f.dialog->Preview();
  // The dialog works on the list it loaded, so the changed template counts only after Show has
  // read the templates again.
  f.templates[0].MsgEditContent = u" 预告 ";
  f.dialog->Show();
  f.dialog->Preview();
  EXPECT_EQ(f.out, (Calls{"box(发送内容不能为空！)", "4,欢迎,0,10", "4,,0,30", "box(发送内容不能为空！)",
                          "4,预告,1,30"}));
  EXPECT_EQ(f.stored.FontSize, 10);
  // The system box counts only while shown.
  f.out.clear();
  // Ticked while still hidden, the box has no effect and the kind stays 4. Once shown it makes the
  // kind 5 for the real send; the preview remains 4. The real send also keeps the template's
  // blanks, which the preview strips.
  f.dialog->cbSys()->setChecked(true);
  f.dialog->SendTemplate();
  f.dialog->SetSysHornVisible(true);
  f.dialog->SendTemplate();
  f.dialog->Preview();
  EXPECT_EQ(f.out, (Calls{"4, 预告 ,0,30", "5, 预告 ,0,30", "4,预告,1,30"}));
}

TEST_F(AdminWidgets, NoticeFontRestoredWhenTheSendThrows) {
  NoticeFixture f;
  common::TMsgEditInfo t;
  t.MsgEditName = u"t";
  t.MsgEditContent = u"x";
  t.MsgEditFontStyle.FontSize = 30;
  f.templates = {t};
  f.dialog->Show();
  f.throw_on_send = true;
  // The exception must not leave SendTemplate, or the test would end here. The font has to be put
  // back on this path too; otherwise the user's messages would go on in the template's size 30.
  f.dialog->SendTemplate();
  EXPECT_EQ(f.stored.FontSize, 10);
  EXPECT_EQ(f.out, (Calls{"4,x,0,30"}));
  f.dialog->SendTemplate();
  EXPECT_EQ(f.stored.FontSize, 10);
}

// With an empty template list both buttons end in the same box, and nothing is sent.
TEST_F(AdminWidgets, NoTemplateSelected) {
  NoticeFixture f;
  f.dialog->Show();
  f.dialog->SendTemplate();
  f.dialog->Preview();
  EXPECT_EQ(f.out, (Calls{"box(没有常用广播，请选择！)", "box(没有常用广播，请选择！)"}));
}

// ---------------------------------------------------------------- management

struct MngFixture {
  MngFixture() {
    RoomMngDialog::Setup s;
    s.lookups = &lookups;
    s.templates = [this](common::TMsgEditType kind) {
      return kind == common::TMsgEditType::metSalutatory ? welcomes : std::vector<common::TMsgEditInfo>{};
    };
    s.room_config = [this] { return config; };
    s.save_config = [this](const common::TRoomConfig& c, const std::optional<common::TSysFontStyle>& font) {
      // Kept as the room's configuration, so the next opening reads what the last close saved.
      config = c;
      out.push_back("save(" + std::to_string(c.AutoWelcome) + "," + u8(c.AutoWelcomeID) + "," +
                    (font ? std::to_string(font->FontSize) : std::string("-")) + ")");
    };
    // Stands in for the modal loop, which would block the test. The dialog for adding a relay room
    // gets `relay_id` typed in and is confirmed; any other dialog returns 0, the value of a
    // cancelled one.
    s.exec = [this](QDialog& d) {
      out.push_back("exec(" + u8(d.windowTitle()) + ")");
      if (auto* add = dynamic_cast<AddRelayDialog*>(&d)) {
        add->edtRoomID()->setText(QString::fromStdString(relay_id));
        add->Add();
        return add->result();
      }
      return 0;
    };
    dialog = std::make_unique<RoomMngDialog>(std::move(s));
    dialog->SetInfoBox([this](const QString& t) { out.push_back("box(" + u8(t) + ")"); });
    dialog->SetQuestionBox([this](const QString& t) {
      out.push_back("ask(" + u8(t) + ")");
      return answer;
    });
    dialog->OnKickUser = [this](uint32_t to, common::TKickType type, int32_t hours, const std::u16string& reason) {
      out.push_back("kick(" + std::to_string(to) + "," + std::to_string(static_cast<int>(type)) + "," +
                    std::to_string(hours) + "," + u8(reason) + ")");
    };
    dialog->OnSetUserNoSpeak = [this](uint32_t id) { out.push_back("mute(" + std::to_string(id) + ")"); };
    dialog->OnChangeRoomState = [this](uint32_t state, int32_t count) {
      out.push_back("state(" + std::to_string(state) + "," + std::to_string(count) + ")");
    };
    dialog->OnSendSetRoomMsg = [this](const std::u16string& msg, uint8_t type) {
      out.push_back("msg(" + std::to_string(type) + "," + u8(msg) + ")");
    };
    dialog->OnSetTransRoom = [this](uint32_t room, uint8_t op) {
      out.push_back("trans(" + std::to_string(room) + "," + std::to_string(op) + ")");
    };
    dialog->OnBatchSetTransState = [this](std::span<const engine::TTransStateItem> list) {
      out.push_back("batch(" + std::to_string(list.size()) + ")");
    };
  }
  // Hands over the entries so far and starts afresh, so the next expectation sees only what
  // follows.
  Calls take() {
    Calls c = std::move(out);
    out.clear();
    return c;
  }
  ScriptedLookups lookups;
  std::vector<common::TMsgEditInfo> welcomes;
  common::TRoomConfig config;
  std::string relay_id;
  bool answer = true;
  Calls out;
  std::unique_ptr<RoomMngDialog> dialog;
};

TEST_F(AdminWidgets, MngKickAndMute) {
  MngFixture f;
  f.dialog->ShowWith({7001, 0, u"公告", u"广告", false});
  // The flag says whether the member may replace the one in the fields. With it false, an update
  // for another id, as below for 41, must not change whom the dialog is about to kick.
  f.dialog->SetUserInfo(40, QStringLiteral("小明"), true);
  EXPECT_EQ(u8(f.dialog->edtNick()->text()), "小明");
  f.dialog->SetUserInfo(41, QStringLiteral("别人"), false);  // another id: unchanged
  EXPECT_EQ(u8(f.dialog->edtNick()->text()), "小明");
  f.dialog->rbBox(KickBox::Timed)->setChecked(true);
  // The hours start at 1, so index 1 means 2 hours, the last number in "kick(40,1,2,…)".
  f.dialog->cmbHour()->setCurrentIndex(1);
  f.dialog->Kick();
  // "封IP": a checked plain kick moves to the permanent one.
  f.dialog->rbBox(KickBox::Normal)->setChecked(true);
  f.dialog->cmbKickType()->setCurrentIndex(1);
  EXPECT_TRUE(f.dialog->rbBox(KickBox::Permanent)->isChecked());
  EXPECT_FALSE(f.dialog->rbBox(KickBox::Normal)->isEnabled());
  // The permanent kind sends 0 hours, although the hour box still holds 2.
  f.dialog->Kick();
  f.dialog->Mute();
  // The member left: the field holds 0, which names nobody.
  f.dialog->SetUserInfo(0, QString(), true);
  f.dialog->Kick();
  f.dialog->Mute();
  // An emptied field is the third way to have no valid id. Of the three calls since the member
  // left, two end in the box and one passes without any output.
  f.dialog->edtUserID()->clear();
  f.dialog->Kick();
  EXPECT_EQ(f.take(), (Calls{"kick(40,1,2,扰乱房间秩序)", "kick(40,4,0,扰乱房间秩序)", "mute(40)",
                             "box(输入账号错误！)", "box(输入账号错误！)"}));
  // One press sends both texts, each with its type: 2 for the notice, 3 for the advert.
  f.dialog->Publish();
  EXPECT_EQ(f.take(), (Calls{"msg(2,公告)", "msg(3,广告)"}));
}

TEST_F(AdminWidgets, MngSwitchesAndWelcomeOnClose) {
  MngFixture f;
  common::TMsgEditInfo w;
  w.MsgEditName = u"欢迎词";
  w.MsgEditContent = u"欢迎光临";
  w.MsgEditFontStyle.FontSize = 12;
  f.welcomes = {w};
  // 0x2000 (the lock) and 0x8000 (the hidden box) pass through.
  f.dialog->ShowWith({7001, 0x2000 | 0x8000, {}, {}, false});
  // No switch was touched, so closing saves the welcome settings but sends no room state. The font
  // size 12 comes from the selected welcome template.
  f.dialog->close();
  EXPECT_EQ(f.take(), (Calls{"save(0,欢迎词,12)"}));
  f.dialog->ShowWith({7001, 0x2000 | 0x8000, {}, {}, false});
  f.dialog->cbAutoWelcome()->setChecked(true);
  // Five clicks lead to one request on close. The five bits give 0x10C9, and with the two that
  // pass through 0xB0C9, or 45257. Dropping the foreign bits would unlock the room as a side
  // effect.
  for (const auto s : {RoomSwitch::NoPublicChat, RoomSwitch::NoPrivateChat, RoomSwitch::VipRoom, RoomSwitch::AutoMic,
                       RoomSwitch::NoAccliam}) {
    f.dialog->cbSwitch(s)->click();
  }
  EXPECT_FALSE(f.dialog->cbSwitch(RoomSwitch::BigVideo)->isVisible());
  f.dialog->close();
  EXPECT_EQ(f.take(), (Calls{"save(1,欢迎词,12)", "state(" + std::to_string(0x80 | 0x40 | 0x08 | 0x01 | 0x1000 |
                                                                               0x2000 | 0x8000) +
                                                    ",1)"}));
}

// A switch clicked and then the dialog hidden by the room (the hall page,
// leaving the room) is not a close: nothing is saved or sent. Closing by the
// user, with the button or Esc, still is.
TEST_F(AdminWidgets, MngHiddenByTheRoomSendsNothingClosedByTheUserDoes) {
  struct Case {
    const char* how;
    std::function<void(RoomMngDialog&)> end;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"hidden by the room", [](RoomMngDialog& d) { d.hide(); }, false},
      {"closed", [](RoomMngDialog& d) { d.close(); }, true},
      {"Esc", [](RoomMngDialog& d) { QTest::keyClick(d.cbSwitch(RoomSwitch::NoPrivateChat), Qt::Key_Escape); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    MngFixture f;
    f.dialog->ShowWith({7001, 0, {}, {}, false});
    // The switches are on this page. It must be the current one for the check box to be visible
    // and to take the click and the key like a user's.
    f.dialog->pcMain()->setCurrentIndex(2);
    f.dialog->cbSwitch(RoomSwitch::NoPrivateChat)->click();
    c.end(*f.dialog);
    EXPECT_FALSE(f.dialog->isVisible());
    // No welcome template exists in this case, so the saved id is empty and the font is "-".
    const Calls closing{"save(0,,-)", "state(" + std::to_string(0x40) + ",1)"};
    EXPECT_EQ(f.take(), c.closes ? closing : Calls{});
    // Shown again: the switch as the room has it, nothing pending.
    f.dialog->ShowWith({7001, 0, {}, {}, false});
    EXPECT_FALSE(f.dialog->cbSwitch(RoomSwitch::NoPrivateChat)->isChecked());
    f.dialog->close();
    EXPECT_EQ(f.take(), (Calls{"save(0,,-)"}));
  }
}

// "添加" for a room the relay list already holds adds no second row and
// sends nothing: it is bound to this room already.
TEST_F(AdminWidgets, MngAddRelayAlreadyListed) {
  MngFixture f;
  common::TGetTransRoomInfo free{};
  free.RoomID = 7101;
  free.RoomName = u"转播一";
  free.IsExist = free.IsTransRoom = true;
  // The service itself says that 7101 is free, since IsBind is not set. The refusal expected below
  // can therefore only come from comparing with the rows already listed.
  f.lookups.rooms = {{7101, free}};
  f.lookups.relay_rooms = {{7101, u"转播一", true}};
  f.dialog->ShowWith({7001, 0, {}, {}, true});
  // Turning to the page is what loads the relay rooms, so the row must be there before the
  // addition is tried.
  f.dialog->pcMain()->setCurrentIndex(f.dialog->pcMain()->indexOf(f.dialog->tsTrans()));
  ASSERT_EQ(f.dialog->relays().Rows().size(), 1u);
  f.take();
  f.relay_id = "7101";
  f.dialog->AddRelay();
  EXPECT_EQ(f.take(), (Calls{"exec(添加转播间)", "box(该房间已经绑定直播间！)"}));
  EXPECT_EQ(f.dialog->relays().Rows().size(), 1u);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItemCount(), 1);
  f.dialog->hide();
}

TEST_F(AdminWidgets, MngRelayRooms) {
  MngFixture f;
  // Ids 8000 to 8249, the even ones switched on. 250 is chosen to need more than two batches of
  // 100.
  for (uint32_t i = 0; i < 250; ++i) f.lookups.relay_rooms.push_back({8000 + i, u"转播", i % 2 == 0});
  f.dialog->ShowWith({7001, 0, {}, {}, true});
  ASSERT_GE(f.dialog->pcMain()->indexOf(f.dialog->tsTrans()), 0);
  f.dialog->pcMain()->setCurrentWidget(f.dialog->tsTrans());
  EXPECT_EQ(f.lookups.log, (Calls{"relays(7001)"}));
  ASSERT_EQ(f.dialog->lvRoom()->topLevelItemCount(), 250);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItem(1)->checkState(0), Qt::Unchecked);
  // Each entry reverses what the row had: 8001 was off and 8002 was on. The rows are found by room
  // id, and rooms not named keep their state.
  const engine::TTransStateItem states[] = {{8001, 1}, {8002, 0}};
  f.dialog->SetTransRoomList(states);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItem(2)->checkState(0), Qt::Unchecked);
  // Deleting needs a row; the question decides.
  f.dialog->DeleteRelay();
  f.dialog->lvRoom()->setCurrentItem(f.dialog->lvRoom()->topLevelItem(0));
  f.answer = false;
  f.dialog->DeleteRelay();
  f.answer = true;
  f.dialog->DeleteRelay();
  EXPECT_EQ(f.take(), (Calls{"box(请指定要删除的房间)", "ask(确定要删除8000转播间吗？)", "ask(确定要删除8000转播间吗？)",
                             "trans(8000,0)"}));
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItemCount(), 249);
  // The answer from the room names the operation first and the room second, the reverse of the
  // request. Operation 0 takes the row out, leaving 248.
  f.dialog->SetTransRoom(0, 8001);
  EXPECT_EQ(f.dialog->lvRoom()->topLevelItemCount(), 248);
  // 248 rows go out as 100, 100 and 48, so no request holds more than 100 entries.
  f.dialog->ConfirmRelays();
  // "确认" closes the dialog, which saves the welcome settings.
  EXPECT_EQ(f.take(), (Calls{"batch(100)", "batch(100)", "batch(48)", "save(0,,-)"}));
}

TEST_F(AdminWidgets, MngAddRelayChain) {
  struct Case {
    std::string id;
    Calls out;
  };
  // A room that passes all the checks. The two copies below each change one flag, so each refusal
  // can be traced to one condition. The lookup goes by the key of the map, not by the RoomID
  // inside the record.
  common::TGetTransRoomInfo free{};
  free.RoomID = 7101;
  free.RoomName = u"转播一";
  free.IsExist = free.IsTransRoom = true;
  common::TGetTransRoomInfo bound = free;
  bound.IsBind = true;
  common::TGetTransRoomInfo plain = free;
  plain.IsTransRoom = false;
  const std::vector<Case> cases = {
      {"x", {"exec(添加转播间)", "box(房间ID不正确！)"}},
      {"0", {"exec(添加转播间)", "box(房间ID不正确！)"}},
      {"7104", {"exec(添加转播间)", "box(房间不存在！)"}},
      {"7103", {"exec(添加转播间)", "box(该房间不是转播间！)"}},
      {"7102", {"exec(添加转播间)", "box(该房间已经绑定直播间！)"}},
      {"7101", {"exec(添加转播间)", "trans(7101,1)"}},
  };
  for (const auto& c : cases) {
    MngFixture f;
    f.lookups.rooms = {{7101, free}, {7102, bound}, {7103, plain}};
    f.dialog->ShowWith({7001, 0, {}, {}, true});
    f.relay_id = c.id;
    f.dialog->AddRelay();
    EXPECT_EQ(f.take(), c.out) << c.id;
    // The new row is added at once and ticked, with the name the lookup returned, without waiting
    // for the room's answer.
    if (c.id == "7101") {
      ASSERT_EQ(f.dialog->relays().Rows().size(), 1u);
      EXPECT_TRUE(f.dialog->relays().Rows()[0].checked);
      EXPECT_EQ(u8(f.dialog->relays().Rows()[0].name), "转播一");
    }
    // Hidden, not closed, since closing would save the welcome settings and add another entry.
    f.dialog->hide();
    f.take();
  }
}

// ---------------------------------------------------------------- owner

TEST_F(AdminWidgets, OwnerListsBatchesAndViceSlots) {
  ScriptedLookups lookups;
  // Type 12 fills the managers' list and type 3, added after the loop, the vice owners' slots.
  // Both come in one answer, so the dialog has to sort them apart: the first tab counts 450 and
  // not 451.
  for (int64_t i = 0; i < 450; ++i) lookups.managers.push_back({12, u"管理" + platform::from_utf8(std::to_string(i)), 2000 + i});
  lookups.managers.push_back({3, u"副室一", 3001});
  RoomOwnerDialog owner(&lookups);
  Calls out;
  owner.OnBatchDeleteMng = [&](uint8_t level, std::span<const uint32_t> ids) {
    out.push_back("delete(" + std::to_string(level) + "," + std::to_string(ids.size()) + ")");
  };
  owner.OnBatchSetFRoomOwner = [&](std::span<const uint32_t> del, std::span<const uint32_t> add) {
    std::string t = "vice(";
    for (auto v : del) t += std::to_string(v) + " ";
    t += "|";
    for (auto v : add) t += " " + std::to_string(v);
    out.push_back(t + ")");
  };
  owner.InitRoomMng(7001);
  common::TUserInRoomInfo temp{};
  temp.UserID = 55;
  temp.NickName = u"临管";
  temp.UserLevel.set_raw(3);
  // Level 1 is what marks a temporary manager among the room's users.
  temp.State.MngLevel.set_raw(1);
  owner.InitRoomTempMng({temp});
  EXPECT_EQ(u8(owner.tabs()->tabText(0)), "管理员管理(450)");
  EXPECT_EQ(u8(owner.tabs()->tabText(2)), "临管管理(1)");
  EXPECT_EQ(u8(owner.edtR(0)->text()), "3001");
  EXPECT_EQ(u8(owner.lblNick(0)->text()), "副室昵称：副室一");
  owner.show();
  Shot(owner, "owner");
  // 450 ticked managers are deleted in groups of at most 200: 200, 200 and 50, sent with level 2.
  // The temporary managers go with level 1.
  owner.CheckAll(RoomOwnerModel::Tab::Managers, true);
  owner.Delete(RoomOwnerModel::Tab::Managers);
  owner.Toggle(RoomOwnerModel::Tab::TempManagers, 0);
  owner.Delete(RoomOwnerModel::Tab::TempManagers);
  // Sends four zeros for each side: the first slot holds 3001 but was not edited, so it must
  // appear neither as removed nor as added.
  owner.Save();  // nothing edited
  // Slot 2 takes digits only.
  QTest::keyClicks(owner.edtR(1), QStringLiteral("12a"));
  EXPECT_EQ(u8(owner.edtR(1)->text()), "12");
  // The second slot was empty before, so there is nobody to remove; 12 appears only on the adding
  // side, in its own position.
  owner.Save();
  EXPECT_EQ(out, (Calls{"delete(2,200)", "delete(2,200)", "delete(2,50)", "delete(1,1)", "vice(0 0 0 0 | 0 0 0 0)",
                        "vice(0 0 0 0 | 0 12 0 0)"}));
  // Search: by id, then by exact nickname.
  owner.edtFind()->setText(QStringLiteral("2005"));
  owner.Find();
  ASSERT_EQ(owner.lvRoomMng()->model()->rowCount(), 1);
  // Clearing the field brings the whole list back without another search. It has 450 rows even
  // though all were sent for deletion above, so sending a deletion does not remove rows by itself.
  owner.edtFind()->clear();
  EXPECT_EQ(owner.lvRoomMng()->model()->rowCount(), 450);
}

// A click on a manager's row toggles its check and updates that row alone:
// with tens of thousands of managers a rebuild of both lists per click
// froze the dialog. What the list's model reports is what the view redraws.
TEST_F(AdminWidgets, OwnerRowClickUpdatesOnlyThatRow) {
  ScriptedLookups lookups;
  for (int64_t i = 0; i < 40; ++i) lookups.managers.push_back({12, u"管理" + platform::from_utf8(std::to_string(i)), 5000 + i});
  RoomOwnerDialog owner(&lookups);
  owner.InitRoomMng(7001);
  owner.show();
  // The rows get their places only when the window is laid out. Before that, visualRect could give
  // an empty rectangle and the clicks would miss.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QAbstractItemModel* rows = owner.lvRoomMng()->model();
  ASSERT_EQ(rows->rowCount(), 40);
  // The counters are connected after the list was filled, so they see only what the clicks cause.
  int resets = 0;
  int moved = 0;
  std::vector<std::pair<int, int>> changed;
  QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++moved; });
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++moved; });
  QObject::connect(rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
    changed.emplace_back(a.row(), b.row());
  });
  // Row 3 is ticked and unticked again, row 7 only ticked. That gives three changes, each reaching
  // from a row to itself, and leaves 3 off and 7 on.
  for (const int row : {3, 3, 7}) {
    // visualRect is in the coordinates of the viewport, so the click has to be sent there and not
    // to the list widget around it.
    const QPoint at = owner.lvRoomMng()->visualRect(rows->index(row, 0)).center();
    QTest::mouseClick(owner.lvRoomMng()->viewport(), Qt::LeftButton, {}, at);
  }
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{3, 3}, {3, 3}, {7, 7}}));
  EXPECT_FALSE(owner.model().Rows(RoomOwnerModel::Tab::Managers)[3].checked);
  EXPECT_TRUE(owner.model().Rows(RoomOwnerModel::Tab::Managers)[7].checked);
  // The temporary managers' list is left alone by a manager's click.
  EXPECT_EQ(owner.lvTempMng()->model()->rowCount(), 0);
}

// ---------------------------------------------------------------- the windows

TEST_F(AdminWidgets, TheSealItemOpensTheRoomsSealPickerForItsUser) {
  std::vector<uint32_t> shown;
  AdminWindows::Setup s;
  s.show_seal = [&](uint32_t id) { shown.push_back(id); };
  AdminWindows windows(std::move(s));
  windows.ShowSeal({8001, u"王老师"});
  EXPECT_EQ(shown, std::vector<uint32_t>{8001});
  // Without a picker (a room made without its options), nothing happens.
  AdminWindows bare{AdminWindows::Setup{}};
  bare.ShowSeal({8001, u"王老师"});
}

// A click on a "编辑" link, where its text is.
void ClickLink(QLabel* link) {
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->isVisible());
  // Near the left edge and at half height, since only the text reacts as a link and the label may
  // be wider than its text.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
}

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(u8(box->itemText(i)));
  return out;
}

// The user's templates by kind, and an editor that adds one of its kind.
struct TemplateBook {
  std::vector<common::TMsgEditInfo> Of(common::TMsgEditType kind) const {
    std::vector<common::TMsgEditInfo> out;
    for (const auto& t : all)
      if (t.MsgEditType == kind) out.push_back(t);
    return out;
  }
  void Add(common::TMsgEditType kind, std::u16string name) {
    common::TMsgEditInfo t;
    t.MsgEditType = kind;
    t.MsgEditID = static_cast<int32_t>(all.size()) + 1;
    t.MsgEditName = std::move(name);
    all.push_back(std::move(t));
  }
  std::vector<common::TMsgEditInfo> all;
  std::vector<common::TMsgEditType> edited;
};

TEST_F(AdminWidgets, TheEditLinksOpenTheEditorForTheirKindAndShowTheEditedList) {
  using K = common::TMsgEditType;
  TemplateBook book;
  book.Add(K::metReason, u"刷屏");
  book.Add(K::metSalutatory, u"欢迎一");
  book.Add(K::metBroadcast, u"广播一");
  AdminWindows::Setup s;
  s.templates = [&](K kind) { return book.Of(kind); };
  // The editor: a new entry of the kind, put first (a list edited as a
  // whole, so that "first" shows what is selected after the reload).
  s.edit_templates = [&](K kind) {
    book.edited.push_back(kind);
    book.Add(kind, u"新的");
    // Rotating through reverse iterators by one moves the last entry to the front: A, B, new
    // becomes new, A, B.
    std::rotate(book.all.rbegin(), book.all.rbegin() + 1, book.all.rend());
  };
  std::vector<std::string> kick_items;
  std::string kick_selected;
  // Plays the user inside the modal dialog: the link is clicked while the dialog is open, and the
  // box is read before it closes, because afterwards the dialog may be gone. Returning 0 cancels,
  // so AskKick gives no answer.
  s.exec = [&](QDialog& d) {
    if (auto* kick = dynamic_cast<KickDialog*>(&d)) {
      kick->show();
      ClickLink(kick->lblEdit());
      kick_items = Items(kick->cmbReason());
      kick_selected = u8(kick->cmbReason()->currentText());
      kick->hide();
    }
    return 0;
  };
  AdminWindows windows(std::move(s));

  // The kick dialog: the reasons, the default first.
  EXPECT_FALSE(windows.AskKick(true).has_value());
  EXPECT_EQ(book.edited, std::vector<K>{K::metReason});
  // The default is not one of the user's templates. It stays in front of the reloaded ones and
  // stays selected.
  EXPECT_EQ(kick_items, (std::vector<std::string>{"扰乱房间秩序", "新的", "刷屏"}));
  EXPECT_EQ(kick_selected, "扰乱房间秩序");

  // The management dialog: the reason kept by its text; the welcomes, the
  // first selected.
  windows.ShowRoomMng({7001, 0, u"", u"", false});
  RoomMngDialog* mng = windows.mng_dialog();
  ASSERT_NE(mng, nullptr);
  // After the first edit the list is default, 新的, 刷屏, so index 2 is the user's own reason. The
  // second edit pushes it to 3, and the selection must follow the text; keeping the index would
  // quietly change the reason of the next kick.
  mng->cmbReason()->setCurrentIndex(2);
  ASSERT_EQ(u8(mng->cmbReason()->currentText()), "刷屏");
  ClickLink(mng->lblEditReason());
  EXPECT_EQ(Items(mng->cmbReason()), (std::vector<std::string>{"扰乱房间秩序", "新的", "新的", "刷屏"}));
  EXPECT_EQ(u8(mng->cmbReason()->currentText()), "刷屏");
  EXPECT_EQ(mng->cmbReason()->currentIndex(), 3);
  // The welcome list and its link are on this page, and ClickLink requires a visible link.
  mng->pcMain()->setCurrentIndex(2);
  mng->cmbSalatory()->setCurrentIndex(0);
  EXPECT_EQ(Items(mng->cmbSalatory()), (std::vector<std::string>{"欢迎一"}));
  ClickLink(mng->lblEditWelcome());
  EXPECT_EQ(Items(mng->cmbSalatory()), (std::vector<std::string>{"新的", "欢迎一"}));
  EXPECT_EQ(mng->cmbSalatory()->currentIndex(), 0);
  Shot(*mng, "mng-settings");
  // The welcome chosen on close is the reloaded list's.
  mng->close();

  // The broadcast dialog: the broadcasts, the first selected.
  windows.Show();
  RoomNoticeDialog* notice = windows.notice_dialog();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(Items(notice->cmbSalatory()), (std::vector<std::string>{"广播一"}));
  ClickLink(notice->lblEdit());
  EXPECT_EQ(Items(notice->cmbSalatory()), (std::vector<std::string>{"新的", "广播一"}));
  EXPECT_EQ(notice->cmbSalatory()->currentIndex(), 0);
  // Each link asked for its own kind, in the order of the clicks. The reason appears twice because
  // the kick and the management dialogs share those templates.
  EXPECT_EQ(book.edited, (std::vector<K>{K::metReason, K::metReason, K::metSalutatory, K::metBroadcast}));
  Shot(*notice, "notice-with-links");
  windows.HideAll();
}

TEST_F(AdminWidgets, TheBroadcastDialogsEmoticonButtonAsksForThePickerAndTakesItsPick) {
  testing_support::TempDir dir;
  const std::filesystem::path gif = dir.path() / "5.gif";
  ASSERT_TRUE(client::room::testing::WriteTestGif(gif.string(), 24, 24, {0xff0000, 0x00ff00}));
  int asked = 0;
  AdminWindows::Setup s;
  s.show_emotion = [&] { ++asked; };
  AdminWindows windows(std::move(s));
  // No dialog yet: nothing to insert into, no anchor.
  EXPECT_FALSE(windows.InsertEmotion(platform::from_utf8(gif.string())));
  EXPECT_FALSE(windows.EmotionAnchor().has_value());
  windows.Show();
  RoomNoticeDialog* notice = windows.notice_dialog();
  ASSERT_NE(notice, nullptr);
  QToolButton* button = notice->frameFont1()->btnEmotion();
  ASSERT_TRUE(button->isEnabled());
  ASSERT_TRUE(button->isVisible());
  // The button only asks for the picker through show_emotion. The pick comes back separately
  // through InsertEmotion, as below.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  // The picker is placed by the font bar and inserts into the edit.
  ASSERT_TRUE(windows.EmotionAnchor().has_value());
  EXPECT_EQ(windows.EmotionAnchor()->width, notice->frameFont1()->width());
  EXPECT_TRUE(windows.InsertEmotion(platform::from_utf8(gif.string())));
  // The picture goes in as one embedded object, and the text form of the edit names it by the file
  // name without the folder.
  EXPECT_EQ(notice->edtNotice()->GetOleCount(), 1);
  EXPECT_EQ(notice->edtNotice()->GetTextEx(), QStringLiteral("[5.gif]"));
  windows.HideAll();
}

TEST_F(AdminWidgets, ProfileIsCopiedBeforeItIsShown) {
  // Holds the deferred work until the test runs it, which puts the end of the sender's record
  // reliably between the message and the display.
  std::deque<std::function<void()>> later;
  AdminWindows::Setup s;
  s.later = [&](std::function<void()> w) { later.push_back(std::move(w)); };
  AdminWindows windows(std::move(s));
  {
    common::TUserPerfile p;
    p.UserID = 40;
    p.NickName = u"小明";
    ShowUserInfoMsg m;
    // The message carries only a pointer to a record that lives until the end of this block.
    // ShowUserInfo has to copy the record before it returns, since the card is filled later.
    m.profile = &p;
    windows.ShowUserInfo(m);
    p.NickName = u"已释放";  // the sender's record is gone after the send
  }
  ASSERT_EQ(later.size(), 1u);
  // Runs after the record is gone. The title must show 小明, the name at the time of the message;
  // 已释放 would mean that the pointer had been kept.
  later.front()();
  ASSERT_NE(windows.profile_card(), nullptr);
  EXPECT_EQ(u8(windows.profile_card()->windowTitle()), "个人资料-小明");
  windows.HideAll();
  // The card is hidden but still exists, so the pointer stays usable and the next profile can use
  // the same window.
  EXPECT_FALSE(windows.profile_card()->isVisible());
}

}  // namespace
}  // namespace client::room::admin
