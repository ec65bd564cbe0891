// The room's option widgets offscreen, without a browser: the horn window,
// the quick replies, the template editor, the options menus and the lecturer
// panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "client/base/MessageTemplates.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"
#include "client/room/options/RoomOptionMenus.h"
#include "client/room/options/SealHorn.h"
#include "client/room/options/Templates.h"
#include "common/UserConfigStore.h"
#include "tests/client/room/QtTestApp.h"
#include "tests/client/room/RecordingPorts.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

// Qt needs an application object before the first widget, so tests build this fixture ahead of
// their HornWindow. The slot is filled too, as the window reads and stores its font through it.
struct Horn {
  Horn() {
    testing::EnsureApplication();
    config_slot.store(config);
  }
  testing_support::TempDir dir;
  std::shared_ptr<common::TUserConfigManager> config = std::make_shared<common::TUserConfigManager>(dir.path());
  platform::Slot<common::TUserConfigManager> config_slot;
};

// A refused text must leave the window open for another try, unlike a successful send, which
// closes it.
TEST(HornWindow, BlankTextIsRefusedAndCleared) {
  Horn f;
  HornWindow w(&f.config_slot, QString());
  std::vector<QString> boxes;
  int sent = 0;
  // The notice arrives through a callback, so the test can read its text without a message box
  // waiting for a click.
  w.OnMessage = [&](const QString& t) { boxes.push_back(t); };
  w.OnSendHorn = [&](uint8_t, bool, const std::u16string&) { ++sent; };
  w.show();
  // Blanks and a line break count as no text, so a plain check for an empty string would not be
  // enough.
  w.edtHorn()->setPlainText(QStringLiteral("   \n  "));
  w.Send();
  EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("发送内容不能为空！")});
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(w.edtHorn()->toPlainText().isEmpty());
  EXPECT_TRUE(w.isVisible());
}

// The first send uses the window's initial choices, kind 7 without the room number. The second
// picks the large horn, kind 8, and ticks the room box, so both arguments are seen to change.
TEST(HornWindow, SendsKindRoomAndTextThenClosesAndClears) {
  Horn f;
  HornWindow w(&f.config_slot, QString());
  std::vector<std::tuple<uint8_t, bool, std::u16string>> sent;
  w.OnSendHorn = [&](uint8_t kind, bool room, const std::u16string& html) { sent.emplace_back(kind, room, html); };
  w.show();
  w.edtHorn()->setPlainText(QStringLiteral("大家好"));
  w.Send();
  // The first Send closed the window, so it is opened again as a user would do it.
  w.show();
  w.rbLarge()->setChecked(true);
  w.cbRoomID()->setChecked(true);
  w.edtHorn()->setPlainText(QStringLiteral("全站好"));
  w.Send();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::make_tuple(uint8_t{7}, false, std::u16string(u"大家好")));
  EXPECT_EQ(sent[1], std::make_tuple(uint8_t{8}, true, std::u16string(u"全站好")));
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.edtHorn()->toPlainText().isEmpty());
  EXPECT_EQ(w.edtHorn()->MaxLength(), 100);
}

// Until the prices are set the small horn's label shows 1000 and the length hint. Setting them
// replaces the whole text, so the hint is gone afterwards.
TEST(HornWindow, PriceLabels) {
  Horn f;
  HornWindow w(&f.config_slot, QString());
  EXPECT_EQ(w.lblShorn()->text(), QStringLiteral("(1000金币/条，本区显示) 100字以内"));
  w.SetHornMoneyInfo(500, 2000);
  EXPECT_EQ(w.lblShorn()->text(), QStringLiteral("(500金币/条，本区显示)"));
  EXPECT_EQ(w.lblLhorn()->text(), QStringLiteral("(2000金币/条，全站显示)"));
}

// A font size of 0 marks a font that was never chosen. The window then writes its default, size
// 18, back to the configuration instead of showing text of no size.
TEST(HornWindow, FontNeverChosenBecomesUsableAndChangesAreStored) {
  Horn f;
  ASSERT_EQ(f.config->HornFontStyle().FontSize, 0);  // zero-filled: never chosen
  {
    // The inner block destroys this window before the next one is built, so the second can know
    // the font only from the configuration.
    HornWindow w(&f.config_slot, QString());
    const common::TSysFontStyle stored = f.config->HornFontStyle();
    EXPECT_EQ(stored.FontName.str(), u"宋体");
    EXPECT_EQ(stored.FontSize, 18);
    // A click on the font bar is stored at once, without a send or a close.
    w.frameFont()->btnBold()->click();
    EXPECT_TRUE(f.config->HornFontStyle().fsBold.get());
  }
  // A chosen font is kept as it is.
  common::TSysFontStyle chosen = f.config->HornFontStyle();
  // Only the size is changed in a copy of the stored style, so the bold set above must still be
  // there when the next window opens.
  chosen.FontSize = 22;
  f.config->SetFontStyle(common::TFontType::ftHorn, chosen);
  HornWindow again(&f.config_slot, QString());
  EXPECT_EQ(f.config->HornFontStyle().FontSize, 22);
  EXPECT_TRUE(again.frameFont()->Font().fsBold.get());
}

TEST(HornWindow, EmoticonButtonAsksForTheHornPickerAndInsertsOnlyWhenShown) {
  Horn f;
  testing_support::TempDir pics;
  const std::string gif = (pics.path() / "3.gif").string();
  // The picture has to be a real file, since it is inserted into the edit box further down.
  ASSERT_TRUE(testing::WriteTestGif(gif, 8, 8, {0xff0000}));
  HornWindow w(&f.config_slot, QString::fromStdString(pics.path().string()));
  std::vector<EmotionWindow> asked;
  w.OnShowEmotion = [&](EmotionWindow t) { asked.push_back(t); };
  // click() works on a hidden window as well, so the request for the picker can be tested before
  // show().
  w.frameFont()->btnEmotion()->click();
  EXPECT_EQ(asked, std::vector<EmotionWindow>{EmotionWindow::Horn});
  // While hidden the window offers no anchor for the picker and refuses the picture, so a late
  // pick cannot change a closed window's text.
  EXPECT_FALSE(w.EmotionAnchor().has_value());
  EXPECT_FALSE(w.InsertEmotion(platform::from_utf8(gif)));
  w.show();
  EXPECT_TRUE(w.EmotionAnchor().has_value());
  EXPECT_TRUE(w.InsertEmotion(platform::from_utf8(gif)));
  // The picture reads back as its bare file name in brackets; the folder does not become part of
  // the text to send.
  EXPECT_EQ(w.edtHorn()->GetTextEx(), QStringLiteral("[3.gif]"));
}

// ---------------------------------------------------------------- templates

struct Store {
  Store() { testing::EnsureApplication(); }
  // Adds a quick reply and returns its id. The id is read after the add, because the store assigns
  // it to the item.
  int32_t add(std::u16string title, std::u16string content) {
    common::TMsgEditInfo item;
    item.MsgEditType = common::TMsgEditType::metQuickReply;
    item.MsgEditName = std::move(title);
    item.MsgEditContent = std::move(content);
    EXPECT_TRUE(store->AddMagEditItem(item));
    return item.MsgEditID;
  }
  // dir stands before store because the store's file path is made from it.
  testing_support::TempDir dir;
  std::shared_ptr<TMsgEditManager> store = std::make_shared<TMsgEditManager>(dir.path() / "MsgEditList.xml");
};

TEST(QuickReplyList, DoubleClickSendsTheContentAndCloses) {
  Store s;
  s.add(u"好的", u"好的，收到");
  // This entry has a content. Its id is kept so that it can be deleted while the list still shows
  // it.
  const int32_t empty = s.add(u"空", u"x");
  int edits = 0;
  // The list asks for the store through the first callback; the second opens the editor and here
  // just counts.
  QuickReplyList w([&] { return s.store; }, [&] { ++edits; });
  std::vector<std::u16string> sent;
  w.OnSendQuickMsg = [&](const std::u16string& m) { sent.push_back(m); };
  w.Show({10, 10});
  ASSERT_EQ(w.lbMesg()->count(), 2);
  EXPECT_EQ(w.lbMesg()->item(0)->text(), QStringLiteral("好的"));
  w.Choose(0);
  EXPECT_EQ(sent, std::vector<std::u16string>{u"好的，收到"});
  EXPECT_FALSE(w.isVisible());
  // An empty content: no event, the list is read again.
  s.add(u"新", u"");
  w.Show({10, 10});
  ASSERT_EQ(w.lbMesg()->count(), 3);
  ASSERT_TRUE(s.store->DeleteMsgEdit(empty));  // gone while listed
  // Row 2 of the three listed is the entry without content. Nothing is sent, the window closes,
  // and rereading the store leaves two rows because the deleted one is gone.
  w.Choose(2);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.lbMesg()->count(), 2);
  w.Show({10, 10});
  // After the new Show the entry without content has moved up to row 1, and it still sends
  // nothing.
  w.Choose(1);
  EXPECT_EQ(sent.size(), 1u);
  // "编辑" opens the editor and reads the list again.
  w.btnEdit()->click();
  EXPECT_EQ(edits, 1);
}

// Walks one template through two refused saves, a good one and a delete. A refusal must keep the
// new entry in edit, since New is pressed just once.
TEST(MessageTemplateEditor, NewSaveDeleteThroughTheWidgets) {
  Store s;
  MessageTemplateEditor editor(s.store);
  std::vector<QString> boxes;
  editor.OnMessage = [&](const QString& t) { boxes.push_back(t); };
  // The kind chosen here sets the window title and is also the type given to the saved item, as
  // checked below.
  editor.OpenKind(common::TMsgEditType::metReason);
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("操作理由"));
  // isVisibleTo asks whether the button would show if the editor did. The editor is not shown in
  // this test, so isVisible would be false either way.
  EXPECT_FALSE(editor.frameFont()->btnEmotion()->isVisibleTo(&editor));
  EXPECT_EQ(editor.edtMsgEditname()->maxLength(), 15);
  editor.btnNew()->click();
  // The title is fine apart from the blanks around it, so the first refusal can come only from the
  // content.
  editor.edtMsgEditname()->setText(QStringLiteral("  刷屏 "));
  editor.edtContent()->setPlainText(QStringLiteral("Script"));
  editor.btnSave()->click();
  editor.edtContent()->setPlainText(QStringLiteral("请勿刷屏"));
  // Now the content is good and the title is blank, which gives the second message instead of the
  // first.
  editor.edtMsgEditname()->setText(QStringLiteral("   "));
  editor.btnSave()->click();
  EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("包含非法字符,请重新输入！"), QStringLiteral("请输入标题！")}));
  editor.edtMsgEditname()->setText(QStringLiteral("刷屏"));
  editor.btnSave()->click();
  // Still two messages, so the third save was accepted. The single entry checked next shows that
  // the refused saves stored nothing.
  EXPECT_EQ(boxes.size(), 2u);
  ASSERT_EQ(editor.cbbMsgEdit()->count(), 1);
  EXPECT_EQ(editor.cbbMsgEdit()->currentText(), QStringLiteral("刷屏"));
  common::TMsgEditInfo item;
  // Read from the store by id, so the test checks what was saved and not what the widgets show.
  ASSERT_TRUE(s.store->GetMsgEditItem(editor.model().Ids()[0], item));
  EXPECT_EQ(item.MsgEditContent, u"请勿刷屏");
  EXPECT_EQ(item.MsgEditType, common::TMsgEditType::metReason);
  editor.btnDelete()->click();
  EXPECT_EQ(editor.cbbMsgEdit()->count(), 0);
  EXPECT_TRUE(editor.edtMsgEditname()->text().isEmpty());
}

// ---------------------------------------------------------------- menus, lecturer

TEST(RoomOptionMenus, MenusFollowTheRulesAndThePort) {
  // Builds the menus over real rules and a real configuration, to show that a menu action passes
  // through the rules and that its check mark follows.
  testing::EnsureApplication();
  testing::RecordingPorts ports;
  testing_support::TempDir dir;
  auto config = std::make_shared<common::TUserConfigManager>(dir.path());
  common::TRoomConfig stored = config->RoomConfig();
  stored.HideGiftRoll = true;
  stored.AutoWelcome = true;
  stored.AutoWelcomeStr = u"欢迎";
  // The configuration is filled before the menus are built, so that their first marks come from
  // it.
  config->SetRoomConfig(stored);
  platform::Slot<common::TUserConfigManager> slot(config);
  std::vector<std::pair<bool, bool>> auto_flags;
  // The engine slot is null and the to-me callback is empty. The actions triggered below get by
  // without them.
  RoomOptionMenus menus({RoomOptionRules::Ports{nullptr, &slot, &ports, &ports.horn_view,
                                                [&](bool s, bool c) { auto_flags.emplace_back(s, c); }, {}},
                         nullptr, nullptr, {}});
  QMenu* options = menus.ppCustomSetting();
  int visible = 0;
  for (QAction* a : options->actions())
    if (!a->isSeparator() && a->isVisible()) ++visible;
  // 17 items less the 3 hidden ones make 14; separators are not counted.
  EXPECT_EQ(visible, 14);
  EXPECT_TRUE(menus.Action(RoomOption::AutoScroll)->isChecked());
  EXPECT_TRUE(menus.Action(RoomOption::HideGiftRoll)->isChecked());
  EXPECT_FALSE(menus.Action(RoomOption::HideUserInOut)->isChecked());
  menus.Action(RoomOption::HideUserInOut)->trigger();
  EXPECT_TRUE(config->RoomConfig().HideUserInOut);
  EXPECT_TRUE(menus.Action(RoomOption::HideUserInOut)->isChecked());
  menus.Action(RoomOption::AutoClear)->trigger();
  // AutoClear started on, so one trigger switches it off while the scroll mark stays on.
  EXPECT_EQ(auto_flags, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_FALSE(menus.EnableClear());
  const AutoWelcome welcome = menus.AutoWelcomeSetting();
  EXPECT_TRUE(welcome.enabled);
  EXPECT_EQ(welcome.text, u"欢迎");
  // Index 3 is the fourth entry, "清除全部", which clears three views in a row.
  menus.pmClearHtml()->actions().at(3)->trigger();
  EXPECT_EQ(ports.log.calls(), (std::vector<std::string>{"public.clear", "private.clear", "horn.clear"}));
}

TEST(LecturePanel, TextsAndPhotoFallbacks) {
  testing::EnsureApplication();
  testing_support::TempDir mic;
  LecturePanel panel(mic.path());
  EXPECT_EQ(panel.lblNickName()->text(), QStringLiteral("麦序:"));
  EXPECT_EQ(panel.lblID()->text(), QStringLiteral("ID:"));
  EXPECT_EQ(panel.lblJob()->text(), QStringLiteral("简介:暂无"));
  // The markup in the introduction has to appear as typed. With the label's automatic format Qt
  // could take it for rich text and hide the tags.
  panel.ShowLectureInfo(u"王老师", 8001, u"<b>股票</b>");
  EXPECT_EQ(panel.lblNickName()->text(), QStringLiteral("王老师"));
  EXPECT_EQ(panel.lblID()->text(), QStringLiteral("ID:8001"));
  EXPECT_EQ(panel.lblJob()->text(), QStringLiteral("简介:<b>股票</b>"));
  EXPECT_EQ(panel.lblJob()->textFormat(), Qt::PlainText);
  // No photo, no default: blank.
  panel.ShowLecturePhoto(mic.path() / "none.png");
  // A pixel value of 0 is fully transparent, so the label holds an empty picture.
  EXPECT_EQ(panel.imgPhoto()->pixmap().toImage().pixel(3, 3), 0u);
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((mic.path() / "DefLecture.png").string())));
  // The same missing path is given again, but the default file now exists. The files are looked up
  // at each call, so no new panel is needed.
  panel.ShowLecturePhoto(mic.path() / "none.png");
  EXPECT_EQ(panel.imgPhoto()->pixmap().toImage().pixel(1, 1), QColor(Qt::red).rgb());
  QImage blue(4, 4, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString((mic.path() / "8001.png").string())));
  panel.ShowLecturePhoto(mic.path() / "8001.png");
  EXPECT_EQ(panel.imgPhoto()->pixmap().toImage().pixel(1, 1), QColor(Qt::blue).rgb());
  // Clearing goes back to the default photo, not to a blank one, and the blue photo must not stay
  // behind.
  panel.ClearLecture();
  EXPECT_EQ(panel.imgPhoto()->pixmap().toImage().pixel(1, 1), QColor(Qt::red).rgb());
}

// The introduction is laid out whole, wrapped to the panel's width; a long
// one scrolls inside the panel instead of losing its end.
TEST(LecturePanel, TheWholeIntroductionWrapsAndScrolls) {
  testing::EnsureApplication();
  testing_support::TempDir mic;
  LecturePanel panel(mic.path());
  // The panel is low enough that the long text cannot fit while the short one does; both cases
  // depend on this size.
  panel.resize(320, 96);
  panel.show();
  // Label sizes and scroll ranges mean something only once the window has been laid out on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  struct Case {
    const char* name;
    std::u16string intro;
    bool scrolls;
  };
  std::u16string long_intro;
  // Twelve copies of a 30-character sentence make 360 characters, far more than the panel can show
  // at once.
  for (int i = 0; i < 12; ++i) long_intro += u"十年证券从业经历，专注价值投资与趋势分析，每日盘前盘后讲解。";
  const std::vector<Case> cases = {{"short", u"股票入门", false}, {"long", long_intro, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel.ShowLectureInfo(u"王老师", 8001, c.intro);
    // Qt updates the layout and the scroll range through posted events, so they must run before
    // anything is measured.
    QApplication::processEvents();
    QLabel* job = panel.lblJob();
    // With a width of 0 the height comparison below would prove nothing.
    ASSERT_GT(job->width(), 0);
    // Every line of the text has its room in the label.
    EXPECT_GE(job->height(), job->heightForWidth(job->width()));
    EXPECT_LE(job->width(), panel.width());
    auto* scroll = panel.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr) << "no scrolling for a long introduction";
    // The range is above 0 exactly when the text is higher than the view, so the short text must
    // leave it at 0.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
    // Lines wrap to the panel's width, so there is nothing to scroll sideways.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  }
}

}  // namespace
}  // namespace client::room
