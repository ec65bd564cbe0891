// The chat centre without a web engine (recording views): the target list,
// what a send takes and when it clears the input, the reset, the private
// panel's buttons under the cursor, the splitter's limit, the font, the
// buttons of pieces not built yet, the app list's drawing; and the room
// window built with the centre over a fake engine.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include "tests/client/room/FakeChatViews.h"
#include "client/room/chat/AnnouncementFrame.h"
#include "client/room/chat/AppItemDelegate.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/room/RoomWindow.h"
#include "common/UserConfigStore.h"
#include "platform/Text.h"
#include "tests/engine/support/FakeEngine.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

using ::engine::testing::FakeEngine;
using testing::FakeChatViews;

std::string u8(std::u16string_view s) { return platform::to_utf8(s); }

struct SentChat {
  uint32_t to;
  std::string nick;
  bool stealthily;
  bool auto_reply;
  bool auto_welcome;
  std::string text;
};

class CentreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<ChatCentreFrame>(views.factory());
    frame->SetOnSendChat([this](uint32_t to, std::u16string_view nick, bool stealthily, bool auto_reply,
                                bool auto_welcome, std::u16string_view text) {
      sent.push_back({to, u8(nick), stealthily, auto_reply, auto_welcome, u8(text)});
      return answer;
    });
    frame->SetOnShowTip([this](std::u16string_view tip) { tips.push_back(u8(tip)); });
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  std::string InputText() const { return frame->edtChat()->GetTextEx().toStdString(); }
  // Typed key by key (any script: the events carry the text).
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(frame->edtChat(), &press);
    }
  }
  void Enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(frame->edtChat(), Qt::Key_Return, modifiers);
  }
  QStringList TargetItems() const {
    QStringList out;
    for (int i = 0; i < frame->cmbUserNickTo()->count(); ++i) out << frame->cmbUserNickTo()->itemText(i);
    return out;
  }

  FakeChatViews views;
  std::unique_ptr<ChatCentreFrame> frame;
  std::vector<SentChat> sent;
  std::vector<std::string> tips;
  bool answer = true;
};

TEST_F(CentreTest, TargetListAddsRenamesSelectsAndFallsBackToEverybody) {
  EXPECT_EQ(TargetItems(), QStringList{"大家"});
  frame->SetChatGiftObject(0, u"nobody", true);
  frame->SetChatGiftObject(1003, u"李四", false);  // not listed, not added
  EXPECT_EQ(TargetItems(), QStringList{"大家"});

  frame->SetChatGiftObject(1002, u"张三", true);
  frame->SetChatGiftObject(1003, u"李四", true);
  frame->SetChatGiftObject(1002, u"张三丰", false);  // renamed, selection stays
  EXPECT_EQ(TargetItems(), (QStringList{"大家", "张三丰", "李四"}));
  EXPECT_EQ(frame->cmbUserNickTo()->currentIndex(), 2);
  EXPECT_EQ(frame->target_id(), 1003u);

  // The user picks 张三丰 and writes privately.
  frame->cmbUserNickTo()->setCurrentIndex(1);
  emit frame->cmbUserNickTo()->activated(1);
  EXPECT_EQ(frame->target_id(), 1002u);
  frame->cbPrivate()->setChecked(true);
  Type("hi");
  QTest::mouseClick(frame->btnSend(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, 1002u);
  EXPECT_EQ(sent[0].nick, "张三丰");
  EXPECT_TRUE(sent[0].stealthily);
  EXPECT_FALSE(sent[0].auto_reply);
  EXPECT_FALSE(sent[0].auto_welcome);
  EXPECT_EQ(sent[0].text, "hi");

  // Removing the target falls back to everybody; removing the last user
  // leaves "大家" alone, selected. The room's port does the same.
  frame->DeleteUser(1002);
  EXPECT_EQ(TargetItems(), (QStringList{"大家", "李四"}));
  EXPECT_EQ(frame->cmbUserNickTo()->currentIndex(), 0);
  EXPECT_EQ(frame->target_id(), 0u);
  static_cast<ChatCentre&>(*frame).RemoveTarget(1003);
  EXPECT_EQ(TargetItems(), QStringList{"大家"});
  EXPECT_EQ(frame->targets().target_nick(), u"大家");
}

TEST_F(CentreTest, FiltersReplaceEveryEntryInListOrder) {
  const struct {
    std::vector<std::u16string> filters;
    QString typed;
    std::string expected;
  } rows[] = {
      {{u"坏蛋"}, "坏蛋说坏蛋", "***说***"},
      {{u"坏蛋", u"", u"蛋"}, "坏蛋 蛋", "*** ***"},  // the empty entry is skipped
      {{u"蛋", u"坏蛋"}, "坏蛋 蛋", "坏*** ***"},     // list order decides
      {{u"Bad"}, "bad Bad", "bad ***"},               // case-sensitive
      {{}, "  kept as typed", "kept as typed"},        // the input trims its text
  };
  for (const auto& row : rows) {
    sent.clear();
    frame->SetFilters(std::make_shared<const std::vector<std::u16string>>(row.filters));
    Type(row.typed);
    Enter();
    ASSERT_EQ(sent.size(), 1u) << row.typed.toStdString();
    EXPECT_EQ(sent[0].text, row.expected) << row.typed.toStdString();
    EXPECT_EQ(InputText(), "");
  }
}

TEST_F(CentreTest, EnterClearsTheInputOnlyWhenTheTextWentOut) {
  const QTextCharFormat before = frame->edtChat()->currentCharFormat();
  Type("first");
  answer = false;
  Enter();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(InputText(), "first");  // refused: kept to be mended

  answer = true;
  Enter(Qt::ShiftModifier);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(InputText(), "");

  // Ctrl+Enter is a line break inside the text, not a send.
  Type("a");
  Enter(Qt::ControlModifier);
  Type("b");
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(InputText(), "a\r\nb");
  QTest::mouseClick(frame->btnSend(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].text, "a\r\nb");
  EXPECT_EQ(frame->edtChat()->currentCharFormat().font().pointSize(), before.font().pointSize());
}

TEST_F(CentreTest, BlankTextGivesTheTipAndKeepsTheInput) {
  for (const QString& blank : {QString(), QString("   "), QString(" \t ")}) {
    tips.clear();
    frame->edtChat()->Clear();
    Type(blank);
    Enter();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tips, std::vector<std::string>{"发送内容不能为空！"});
    EXPECT_EQ(frame->edtChat()->toPlainText(), blank);
  }
}

TEST_F(CentreTest, ClearViewResetsViewsInputTargetsAnnouncementAndHover) {
  frame->SetViewStyle(0, {}, 0, {}, {});
  EXPECT_TRUE(frame->hover_running());
  frame->PublicView().AppendHtml(u"pub");
  frame->PrivateView().AppendHtml(u"pri");
  frame->ToMeView().AppendHtml(u"me");
  frame->SetChatGiftObject(1002, u"张三", true);
  frame->ShowTitle(u"公告");
  Type("draft");

  frame->ClearView();
  for (ViewRole role : {ViewRole::Public, ViewRole::Private, ViewRole::ToMe}) {
    EXPECT_TRUE(views[role].lines.empty());
    EXPECT_EQ(views[role].clears, 1);
  }
  EXPECT_EQ(InputText(), "");
  EXPECT_EQ(TargetItems(), QStringList{"大家"});
  EXPECT_EQ(frame->target_id(), 0u);
  EXPECT_TRUE(frame->announcement()->astTitle()->Lines().isEmpty());
  EXPECT_FALSE(frame->hover_running());
  EXPECT_FALSE(frame->pnlPriveteBtn()->isVisible());

  // The next room entry brings the private panel's buttons back.
  frame->RoomEntered();
  EXPECT_TRUE(frame->hover_running());
}

TEST_F(CentreTest, TheHoverTimerRunsOnlyWhileTheFrameIsShown) {
  frame->SetViewStyle(0, {}, 0, {}, {});
  ASSERT_TRUE(frame->hover_running());
  frame->hide();
  EXPECT_FALSE(frame->hover_running());
  frame->show();
  EXPECT_TRUE(frame->hover_running());

  // Cleared while hidden: it stays off when the frame shows again.
  frame->hide();
  frame->ClearView();
  frame->show();
  EXPECT_FALSE(frame->hover_running());
  // Entered while hidden: it starts when the frame shows.
  frame->hide();
  frame->RoomEntered();
  EXPECT_FALSE(frame->hover_running());
  frame->show();
  EXPECT_TRUE(frame->hover_running());
}

TEST_F(CentreTest, PrivateButtonsShowOnlyUnderTheCursor) {
  QPoint cursor(-1000, -1000);
  frame->SetCursorSource([&] { return cursor; });
  QWidget* panel = frame->pnlPrivate();
  QWidget* buttons = frame->pnlPriveteBtn();

  cursor = panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2));
  frame->CheckHover();
  ASSERT_TRUE(buttons->isVisible());
  EXPECT_EQ(buttons->x(), panel->width() - ChatCentreFrame::kPrivateButtonsRight - buttons->width());
  EXPECT_EQ(buttons->y(), ChatCentreFrame::kPrivateButtonsTop);

  cursor = frame->pnlPublic()->mapToGlobal(QPoint(5, 5));
  frame->CheckHover();
  EXPECT_FALSE(buttons->isVisible());

  // The timer does the same on its own.
  frame->SetViewStyle(0, {}, 0, {}, {});
  cursor = panel->mapToGlobal(QPoint(3, 3));
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return buttons->isVisible(); }, 5000));

  // The to-me toggle swaps the private view for the to-me view.
  frame->btnToMeMsg()->click();
  EXPECT_TRUE(views[ViewRole::ToMe].isVisible());
  EXPECT_FALSE(views[ViewRole::Private].isVisible());
  frame->btnToMeMsg()->click();
  EXPECT_FALSE(views[ViewRole::ToMe].isVisible());
  EXPECT_TRUE(views[ViewRole::Private].isVisible());
}

TEST_F(CentreTest, ThePublicViewNeverGetsNarrowerThanThirty) {
  CentreSplitter* splitter = frame->splitter();
  const int width = splitter->width();
  ASSERT_GT(width, 200);
  const int half = PublicWidth(width, 0.5);
  EXPECT_EQ(splitter->sizes().value(0), half);

  for (int refused : {10, 30, width - 10}) {
    splitter->Drag(refused);
    EXPECT_EQ(splitter->sizes().value(0), half) << refused;
    EXPECT_DOUBLE_EQ(frame->splitter_share(), 0.5) << refused;
    EXPECT_GE(views[ViewRole::Public].width(), 30);
  }
  splitter->Drag(150);
  EXPECT_EQ(splitter->sizes().value(0), 150);
  EXPECT_DOUBLE_EQ(frame->splitter_share(), SplitterShare(150, width));

  // A new size keeps the share.
  frame->resize(1200, 700);
  EXPECT_EQ(splitter->sizes().value(0), PublicWidth(splitter->width(), frame->splitter_share()));
}

TEST_F(CentreTest, StoredFontIsShownOnceAndChangesAreReported) {
  std::vector<common::TSysFontStyle> changes;
  frame->SetOnChangeFont([&](const common::TSysFontStyle& s) { changes.push_back(s); });
  common::TSysFontStyle style{};
  style.FontName = u"黑体";
  style.FontSize = 22;
  style.fsBold = true;
  frame->InitFont(style);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(frame->frameFont()->cmbFontName()->currentText(), "黑体");
  EXPECT_EQ(frame->frameFont()->cmbFontSize()->currentText(), "大");
  Type("x");
  QTextCursor c(frame->edtChat()->document());
  c.setPosition(1);
  EXPECT_EQ(c.charFormat().font().family(), "黑体");
  EXPECT_EQ(c.charFormat().font().pointSize(), 20);
  EXPECT_TRUE(c.charFormat().font().bold());

  // The font button shows the bar above the input; a size goes to the input
  // and to the room.
  frame->btnFont()->click();
  ASSERT_TRUE(frame->pnlFont()->isVisible());
  EXPECT_EQ(frame->pnlFont()->geometry().bottom() + 1, frame->pnlBottom()->mapTo(frame.get(), QPoint(0, 0)).y());
  frame->frameFont()->cmbFontSize()->setCurrentIndex(0);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].FontSize, 14);
  EXPECT_EQ(changes[0].FontName.str(), u"黑体");
  EXPECT_EQ(frame->edtChat()->currentCharFormat().font().pointSize(), 12);
  frame->btnFont()->click();
  EXPECT_FALSE(frame->pnlFont()->isVisible());

  // A sent text leaves the input empty in the chosen font.
  Enter();
  EXPECT_EQ(InputText(), "");
  Type("y");
  c = QTextCursor(frame->edtChat()->document());
  c.setPosition(1);
  EXPECT_EQ(c.charFormat().font().pointSize(), 12);
  EXPECT_TRUE(c.charFormat().font().bold());
}

// Clicked where the user sees it, the font button shows the panel, hides it
// and shows it again; while it shows, every button of the bottom panel can
// still be reached.
TEST_F(CentreTest, TheFontButtonShowsAndHidesThePanelByClicksAtItsPlace) {
  const QPoint at = frame->btnFont()->mapTo(frame.get(), frame->btnFont()->rect().center());
  for (const bool shown : {true, false, true}) {
    QWidget* under = frame->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(frame.get(), at));
    EXPECT_EQ(frame->pnlFont()->isVisible(), shown);
  }
  for (QToolButton* b : frame->pnlBottom()->findChildren<QToolButton*>()) {
    if (!b->isVisible()) continue;
    QWidget* under = frame->childAt(b->mapTo(frame.get(), b->rect().center()));
    EXPECT_TRUE(under == b || b->isAncestorOf(under)) << b->text().toStdString();
  }
}

TEST_F(CentreTest, ButtonsOfLaterPiecesAreDisabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{frame->btnQuickReply(), frame->btnClear(), frame->btnRecharge(),
                                                   frame->btnMyAccount(), frame->btnSettings(), frame->btnEmotion(),
                                                   frame->frameFont()->btnEmotion()}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  for (QWidget* w : std::initializer_list<QWidget*>{frame->btnSend(), frame->btnZan(), frame->btnFont(),
                                                   frame->btnRoomNotice(), frame->cmbUserNickTo()}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(frame->btnSend()->text(), "发 送");
  EXPECT_EQ(frame->cbPrivate()->text(), "悄悄话");
  EXPECT_EQ(frame->btnZan()->text(), "发送彩条");
  EXPECT_EQ(frame->btnFont()->text(), "字体设置");
  EXPECT_EQ(frame->cmbUserNickTo()->toolTip(), "发送对象");

  int notices = 0;
  frame->SetOnShowRoomNotice([&] { ++notices; });
  frame->btnRoomNotice()->click();
  EXPECT_EQ(notices, 1);

  // The cheer goes to the chat target.
  std::vector<uint32_t> cheers;
  frame->SetOnSendAccalim([&](uint32_t id) { cheers.push_back(id); });
  frame->btnZan()->click();
  frame->SetChatGiftObject(1002, u"张三", true);
  frame->btnZan()->click();
  EXPECT_EQ(cheers, (std::vector<uint32_t>{0, 1002}));

  // The money label grows under the mouse.
  frame->ShowMoney(123456);
  EXPECT_EQ(frame->lblUserMoney()->text(), "123456");
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(frame->lblUserMoney(), &enter);
  EXPECT_EQ(frame->lblUserMoney()->font().pointSize(), 16);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(frame->lblUserMoney(), &leave);
  EXPECT_EQ(frame->lblUserMoney()->font().pointSize(), 10);
}

// On a 1366 x 768 screen the room gives its centre about 560 pixels of
// height: the mic frame keeps its 320 x 295 and the views below give way.
TEST_F(CentreTest, MicFrameKeepsItsSizeOnASmallScreen) {
  for (const QSize size : {QSize(818, 511), QSize(900, 560), QSize(1000, 700)}) {
    frame->resize(size);
    QWidget* mic = frame->mic1().widget();
    EXPECT_EQ(mic->size(), QSize(320, 295)) << size.width() << "x" << size.height();
    EXPECT_GE(frame->pnlPublic()->mapTo(frame.get(), QPoint(0, 0)).y(), mic->mapTo(frame.get(), QPoint(0, 0)).y() + 295)
        << size.width() << "x" << size.height();
  }
}

// The room window is the hall's child, so the hall's rules for its own top
// panel ("#pnlTop": white text, bare buttons) reach every widget below a
// panel of that name: none of the chat centre's takes it.
TEST_F(CentreTest, TheHallsTopPanelRulesDoNotReachTheMicArea) {
  QWidget hall;
  hall.setObjectName(QStringLiteral("frmHall"));
  hall.setStyleSheet(QStringLiteral("QWidget#pnlTop QLabel{color:white;}"));
  frame->setParent(&hall);
  auto* label = new QLabel(QStringLiteral("00:00"), frame->mic1().widget());
  label->ensurePolished();
  EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_TRUE(frame->findChildren<QWidget*>(QStringLiteral("pnlTop")).isEmpty());
  frame->setParent(nullptr);
}

TEST_F(CentreTest, AppListIsAnIconGridWithItsDelegate) {
  QListView* apps = frame->lvApp();
  EXPECT_EQ(apps->viewMode(), QListView::IconMode);
  EXPECT_EQ(apps->gridSize(), QSize(70, 80));
  EXPECT_EQ(apps->itemDelegate(), frame->app_delegate());
  // The panel holds whole 80-pixel rows of the list plus its bar.
  EXPECT_EQ((frame->pnlApp()->height() - ChatCentreFrame::kAppBarHeight) % 80, 0);
  EXPECT_GE(frame->pnlApp()->height(), 80 + ChatCentreFrame::kAppBarHeight);
}

TEST(AppItemDelegate, SelectedItemsGetTheBackgroundOthersTheFill) {
  QStandardItemModel model;
  QPixmap icon(20, 20);
  icon.fill(Qt::blue);
  model.appendRow(new QStandardItem(QIcon(icon), "游戏"));
  AppItemDelegate delegate;
  QPixmap background(4, 4);
  background.fill(Qt::red);
  delegate.SetBackground(background);
  delegate.SetFill(Qt::white);

  for (const bool selected : {true, false}) {
    QImage image(70, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 70, 80);
    option.decorationSize = QSize(20, 20);
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    const QColor corner = image.pixelColor(1, 79);
    EXPECT_EQ(corner, selected ? QColor(Qt::red) : QColor(Qt::white)) << selected;
    // The icon, centred, two pixels below the top.
    EXPECT_EQ(image.pixelColor(35, AppItemDelegate::kIconTop + 1), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(35, AppItemDelegate::kIconTop - 1), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(24, 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(26, 10), QColor(Qt::blue));
  }
}

// The room window built with the centre and recording views over a fake
// engine: how a test (or a demo) gets the whole window without a browser.
class RoomWithCentre : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    common::TUserInHallInfo me{};
    me.UserID = 1001;
    engine->set_me(me);
    SetOwnManagerLevel(3);
    config_slot.store(std::make_shared<common::TUserConfigManager>(dir.path().toStdString()));
  }
  void SetOwnManagerLevel(uint8_t level) {
    common::TUserInRoomInfo own{};
    own.UserID = 1001;
    own.NickName = u"我";
    own.UserLevel.set_raw(1);
    own.State.MngLevel.set_raw(level);
    engine->set_own(own);
  }
  void Open(RoomWindow::ChatSetup setup) {
    room = std::make_unique<RoomWindow>(&hall, nullptr, views.factory());
    room->SetChatSetup(std::move(setup));
    room->SetInterface(&engine_slot);
    room->resize(1200, 700);
    room->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room.get()));
  }

  QTemporaryDir dir;
  QWidget hall;
  FakeChatViews views;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot{engine};
  platform::Slot<common::TUserConfigManager> config_slot;
  std::unique_ptr<RoomWindow> room;
};

TEST_F(RoomWithCentre, AUserWhoNeverChoseAFontSendsWithTheOneTheBarShows) {
  // No font file: the store's zero-filled chat font would send unreadable lines.
  Open({dir.path() + "/", nullptr, &config_slot, {}});
  ChatCentreFrame* centre = room->chat_centre();
  ASSERT_NE(centre, nullptr);
  const common::TSysFontStyle stored = config_slot.load()->ChatFontStyle();
  EXPECT_EQ(stored.FontName.str(), u"宋体");
  EXPECT_EQ(stored.FontSize, 18);
  EXPECT_EQ(centre->frameFont()->cmbFontName()->currentText(), "宋体");
  EXPECT_EQ(centre->frameFont()->cmbFontSize()->currentText(), "中");
  EXPECT_EQ(centre->edtChat()->currentCharFormat().font().pointSize(), 16);
}

TEST_F(RoomWithCentre, EngineLinesTipsTitleAndTheStoredFont) {
  common::TSysFontStyle stored{};
  stored.FontName = u"楷体";
  stored.FontSize = 18;
  stored.fsItalic = true;
  config_slot.load()->SetFontConfig(1001, common::TFontType::ftChat, stored);
  config_slot.load()->SetFontStyle(common::TFontType::ftChat, common::TSysFontStyle{});
  Open({dir.path() + "/", nullptr, &config_slot, {}});
  ChatCentreFrame* centre = room->chat_centre();
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(room->public_view(), nullptr);  // no browser in this window

  // Read for the own user and shown once.
  EXPECT_EQ(centre->frameFont()->cmbFontName()->currentText(), "楷体");
  EXPECT_EQ(centre->edtChat()->currentCharFormat().font().pointSize(), 16);
  EXPECT_TRUE(centre->edtChat()->currentCharFormat().font().italic());
  // A change is kept in the store, where the engine reads it.
  centre->frameFont()->cmbFontName()->setCurrentIndex(1);
  EXPECT_EQ(config_slot.load()->ChatFontStyle().FontName.str(), u"黑体");

  auto& sink = room->sink();
  sink.AddInfoToView(u"pub", 2);
  sink.AddInfoToView(u"both", 26);
  sink.AddInfoToView(u"horn", 7);
  sink.ShowRoomTitle(u"欢迎来到直播间");
  EXPECT_EQ(views[ViewRole::Public].lines, std::vector<std::u16string>{u"pub"});
  EXPECT_EQ(views[ViewRole::Private].lines, std::vector<std::u16string>{u"both"});
  EXPECT_EQ(views[ViewRole::ToMe].lines, std::vector<std::u16string>{u"both"});
  EXPECT_EQ(views[ViewRole::Horn].lines, std::vector<std::u16string>{u"horn"});
  EXPECT_EQ(room->room_title(), "欢迎来到直播间");
  EXPECT_TRUE(centre->announcement()->astTitle()->running());

  // The frame's tips reach the engine's tip line.
  QTest::keyClick(centre->edtChat(), Qt::Key_Return);
  EXPECT_EQ(engine->record.named("ShowTips").size(), 1u);
  EXPECT_EQ(engine->record.named("ShowTips").at(0).args, "发送内容不能为空！");

  // Leaving empties the centre.
  sink.UserEnterRoom(1001, false);
  centre->SetChatGiftObject(1002, u"张三", true);
  room->ClearRoomView();
  EXPECT_TRUE(views[ViewRole::Public].lines.empty());
  EXPECT_TRUE(views[ViewRole::Horn].lines.empty());
  EXPECT_EQ(centre->target_id(), 0u);
  EXPECT_TRUE(room->room_title().isEmpty());
}

TEST_F(RoomWithCentre, SendingCheersBroadcastsAndTitlesGoThroughTheChatActions) {
  SetOwnManagerLevel(1);
  Open({});
  ChatCentreFrame* centre = room->chat_centre();
  auto type = [&](const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(centre->edtChat(), &press);
    }
  };
  type("你好");
  QTest::keyClick(centre->edtChat(), Qt::Key_Return);
  ASSERT_EQ(engine->record.named("SendChatMessage").size(), 1u);
  EXPECT_EQ(engine->record.named("ShowMySendChat").at(0).args, "2,0,你好");
  EXPECT_EQ(engine->record.named("SendChatMessage").at(0).args, "0,2,你好");
  EXPECT_TRUE(centre->edtChat()->GetTextEx().isEmpty());

  // The engine refuses (too fast, too long): the text stays.
  engine->set_send_results(true, false);
  type("再来");
  QTest::keyClick(centre->edtChat(), Qt::Key_Return);
  EXPECT_EQ(engine->record.named("SendChatMessage").size(), 2u);
  EXPECT_EQ(centre->edtChat()->GetTextEx(), "再来");

  centre->btnZan()->click();
  EXPECT_EQ(engine->record.named("SendAccalim").size(), 1u);
  centre->btnRoomNotice()->click();
  ASSERT_FALSE(engine->record.named("ShowTips").empty());
  EXPECT_EQ(engine->record.named("ShowTips").back().args, "只有管理员才能使用广播！");

  // A title sent from the editor (manager level 3).
  SetOwnManagerLevel(3);
  AnnouncementFrame* announcement = centre->announcement();
  announcement->OpenEditor();
  ASSERT_TRUE(announcement->pnlEdit()->isVisible());
  announcement->mmoEdit()->setPlainText("新公告");
  announcement->btnOK()->click();
  ASSERT_EQ(engine->record.named("SendSetRoomMsg").size(), 1u);
  EXPECT_EQ(engine->record.named("SendSetRoomMsg").at(0).args, "1,新公告\r\n");
}

TEST_F(RoomWithCentre, OnlyManagersAboveTwoMayEditTheAnnouncement) {
  for (const auto& [level, opens] : {std::pair{uint8_t{2}, false}, std::pair{uint8_t{3}, true}}) {
    SetOwnManagerLevel(level);
    Open({});
    AnnouncementFrame* announcement = room->chat_centre()->announcement();
    room->sink().ShowRoomTitle(u"旧公告");
    QTest::mouseDClick(announcement->astTitle(), Qt::LeftButton);
    EXPECT_EQ(announcement->pnlEdit()->isVisible(), opens) << int{level};
    if (opens) {
      EXPECT_EQ(announcement->mmoEdit()->toPlainText(), "旧公告");
    }
    room.reset();
  }
}

}  // namespace
}  // namespace client::room
