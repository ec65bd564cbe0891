// The hall's small dialogs as widgets (offscreen): line choice, room
// password, disclaimer, exit, the entering tip and the system message.
#include "client/shell/ShellDialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "client/base/AppList.h"
#include "client/shell/AppListWindow.h"
#include "client/widgets/GiftPictures.h"
#include "client/widgets/PngButton.h"
#include "common/UserConfigStore.h"
#include "platform/Settings.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/support/ChildList.h"
#include "tests/support/EventLoopWait.h"

namespace {

using client::ExitState;
using testing_support::TempDir;

// The application is built on the first call and never deleted. The arguments are static because
// QApplication keeps using argc and argv for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "shell_dialogs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs `fn` once the modal loop that the caller is about to start runs.
void WhenShown(QWidget* dialog, std::function<void()> fn) {
  // A zero timer fires only inside a running event loop, so it is queued before Ask or exec and
  // fires within it. With the dialog as context, the call is dropped if the dialog goes first.
  // Whatever fn captures by reference must outlive the modal loop.
  QTimer::singleShot(0, dialog, [dialog, fn] {
    // The result is not looked at: fn also runs when five seconds pass without the dialog showing,
    // so the modal loop can still be ended.
    testsupport::WaitServingEvents([dialog] { return dialog->isVisible(); }, 5000);
    fn();
  });
}

// A program folder of the test's own, so the daily log stays there.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", program_.path().string()));
  }
  // Runs before program_ is destroyed, so the settings stop naming the folder while it still
  // exists.
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  // Joins the .log files at the top of the folder in whatever order the directory lists them, so
  // tests look for a piece of text and not for a position.
  std::string Log() const {
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(program_.path()))
      if (e.path().extension() == ".log") log += testing_support::read_bytes(e.path());
    return log;
  }
  TempDir program_;
};

TEST_F(Dialogs, LineChoiceLabelsTheOwnLineAndAnswersTheFirstCheckedBox) {
  client::NetSetDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), q("线路选择"));
  EXPECT_EQ(dialog.lblNet()->text(), q("系统判断您当前的网络类型为：电信"));
  // Index 1 is the second name in the array below, 联通; before this call the label names index 0,
  // 电信.
  dialog.SetOwnLine(1);
  EXPECT_EQ(dialog.lblNet()->text(), q("系统判断您当前的网络类型为：联通"));
  const char* names[] = {"中国电信", "中国联通", "中国移动", "中国铁通"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.box(i)->text(), q(names[i]));

  // The current line is checked; OK answers the box the user moved to.
  WhenShown(&dialog, [&] {
    // Ask(2) has checked box 2 by now. An answer of 2 instead of 3 would mean that this box still
    // counted after the move.
    EXPECT_TRUE(dialog.box(2)->isChecked());
    dialog.box(3)->click();
    dialog.accept();
  });
  EXPECT_EQ(dialog.Ask(2), std::optional<uint8_t>(3));
  // Cancel answers nothing.
  WhenShown(&dialog, [&] { dialog.reject(); });
  // Cancel has to be nullopt and not 0, since 0 is itself the index of a line.
  EXPECT_EQ(dialog.Ask(0), std::nullopt);
}

TEST_F(Dialogs, TheNetworkToolStartsFromTheProgramFolderElseALogLine) {
  // The program folder is still empty here, so the start fails and leaves its line in the log.
  EXPECT_FALSE(client::NetSetDialog::StartNetworkTool());
  EXPECT_NE(Log().find("Linkkit/Sockscrub is not in the program folder"), std::string::npos) << Log();
  // Found whatever the case of its folder and name.
  std::filesystem::create_directories(program_.path() / "linkkit");
  const auto tool = program_.path() / "linkkit" / "SockScrub";
  const auto marker = program_.path() / "ran";
  // A shell script plays the tool, and the marker it writes is the proof that it ran. It needs the
  // execute bit set below before it can be started.
  testing_support::write_bytes(tool, "#!/bin/sh\necho ran > '" + marker.string() + "'\n");
  ::chmod(tool.c_str(), 0700);
  EXPECT_TRUE(client::NetSetDialog::StartNetworkTool());
  // The start returns without waiting for the script's work, so the marker may appear a little
  // later.
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return std::filesystem::exists(marker); }, 10000));
}

// The tool started from the dialog's "网络优化" is reaped once it ends: no
// child of ours is left behind, not even as a zombie.
TEST_F(Dialogs, TheNetworkToolLeavesNoZombie) {
  std::filesystem::create_directories(program_.path() / "Linkkit");
  const auto tool = program_.path() / "Linkkit" / "Sockscrub";
  const auto marker = program_.path() / "ran";
  testing_support::write_bytes(tool, "#!/bin/sh\necho ran > '" + marker.string() + "'\n");
  ::chmod(tool.c_str(), 0700);
  client::NetSetDialog dialog;
  dialog.show();
  QLabel* link = nullptr;
  // The link is found by its words; with several matches the last one would be taken.
  for (QLabel* l : dialog.findChildren<QLabel*>()) {
    if (l->text().contains(q("网络优化"))) link = l;
  }
  ASSERT_NE(link, nullptr);
  // A click on the middle of the link's words (the label shows them from its left).
  const int words = link->fontMetrics().horizontalAdvance(q("网络优化"));
  // With words 48 pixels wide and contents starting at x 0, the click lands at x 24; the centre of
  // a much wider label would miss the words.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->contentsRect().left() + words / 2, link->height() / 2));
  // Waiting for the marker first matters: before the script has started there is no child either,
  // and the next check would pass for nothing.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return std::filesystem::exists(marker); }, 10000));
  // Counts the children of the whole test process, so a child left by anything else in it would
  // fail this too. Events are served meanwhile, which lets the dialog's side notice the end of the
  // process.
  EXPECT_TRUE(testsupport::WaitServingEvents([] { return testsupport::ChildrenOf(::getpid()).empty(); }, 10000))
      << testsupport::ChildrenOf(::getpid()).size() << " child(ren) left";
}

// "应用": the applications' icons in list order, 62 x 70 apart, shown above
// the pointer; a click on an icon opens its app and closes the list; Esc
// closes it.
TEST_F(Dialogs, TheAppListOpensTheClickedAppAndClosesOnEsc) {
  resource_test::write_encrypted(program_ / "AppList.xml",
                                 "<config><item><id>1</id><name>计算器</name></item>"
                                 "<item><id>105</id><name>行情</name></item></config>");
  client::AppList apps(program_.path());
  // The list is loaded first because the icons are loaded for its entries, and InitData then needs
  // both.
  apps.Load();
  ASSERT_EQ(apps.Apps().size(), 2u);
  client::AppIcons icons;
  icons.Load(apps.Apps());
  client::AppListWindow w;
  EXPECT_EQ(w.windowTitle(), q("应用"));
  std::vector<std::pair<int32_t, int32_t>> opened;
  w.OnOpenApp = [&](int32_t app_id, int32_t item_id) { opened.emplace_back(app_id, item_id); };
  w.InitData(apps, icons.ImgList());
  ASSERT_EQ(w.lvApp()->count(), 2);
  EXPECT_EQ(w.lvApp()->item(0)->text(), q("计算器"));
  EXPECT_EQ(w.lvApp()->item(1)->text(), q("行情"));
  // The test supplies no picture file for app 105, yet its entry must carry an icon.
  EXPECT_FALSE(w.lvApp()->item(1)->icon().isNull());
  EXPECT_EQ(w.lvApp()->gridSize(), QSize(62, 70));

  w.ShowAbove(QPoint(600, 500));
  EXPECT_TRUE(w.isVisible());
  // The window is centred 30 pixels left of the pointer and ends 20 above it. A window of 200 x
  // 300 would stand at x 600 - 100 - 30 = 470 and y 500 - 300 - 20 = 180.
  EXPECT_EQ(w.pos(), QPoint(600 - w.width() / 2 - 30, 500 - w.height() - 20));
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
  // the list itself.
  const QRect second = w.lvApp()->visualItemRect(w.lvApp()->item(1));
  QTest::mouseClick(w.lvApp()->viewport(), Qt::LeftButton, {}, second.center());
  // The app id is the one from the XML; an app opened from this list comes with item id 0.
  EXPECT_EQ(opened, (std::vector<std::pair<int32_t, int32_t>>{{105, 0}}));
  EXPECT_FALSE(w.isVisible());

  w.ShowAbove(QPoint(600, 500));
  w.activateWindow();
  // Esc is sent once the window is active, because a Qt shortcut with the default window context
  // does not fire in an inactive one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(w.lvApp(), Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  // Still the one entry from the click: Esc closes the list without opening anything.
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Dialogs, RoomPasswordEnterActsAsOkAndTheAnswerIsTrimmed) {
  client::RoomPassDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), q("提示"));
  EXPECT_EQ(dialog.edtPass()->maxLength(), 15);
  EXPECT_EQ(dialog.edtPass()->toolTip(), q("范围0~15位"));
  WhenShown(&dialog, [&] {
    // Seven characters are typed, well under the limit of 15, and the answer keeps the four
    // between the spaces.
    QTest::keyClicks(dialog.edtPass(), QStringLiteral("  8888 "));
    // Return has to end the modal loop by itself here, as nothing presses a button; otherwise Ask
    // would not come back.
    QTest::keyClick(dialog.edtPass(), Qt::Key_Return);
  });
  EXPECT_EQ(dialog.Ask(), std::optional<std::u16string>(u"8888"));
  // The field is emptied after an answer and after a cancel alike, so the same dialog can be asked
  // again without showing the old password.
  EXPECT_TRUE(dialog.edtPass()->text().isEmpty());
  WhenShown(&dialog, [&] {
    QTest::keyClicks(dialog.edtPass(), QStringLiteral("1234"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.Ask(), std::nullopt);
  EXPECT_TRUE(dialog.edtPass()->text().isEmpty());
}

TEST_F(Dialogs, DisclaimerShowsItsTextsAndClosesOnEsc) {
  client::DeclareDialog dialog;
  // Shown without a modal loop, so the checks and the key press follow directly.
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), q("免责声明"));
  // The long text is checked at its two ends only; the four leading spaces belong to it.
  EXPECT_TRUE(dialog.label(0)->text().startsWith(q("    Ovra直播为互联网公共视频互动平台")));
  EXPECT_TRUE(dialog.label(0)->text().endsWith(q("内容仅供参考，请用户谨慎辨别。")));
  EXPECT_EQ(dialog.label(1)->text(), q("    Ovra直播不对任何非官方内容承担任何直接、间接、附带或衍生的损失和责任。"));
  EXPECT_EQ(dialog.label(2)->text(), q("Ovra直播"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(Dialogs, ExitButtonsSetTheStateAndARememberedChoiceIsStored) {
  TempDir data;
  common::TUserConfigManager store(data.path());
  ASSERT_TRUE(store.LoadRoomConfig(1001));
  struct Case {
    bool restart;
    bool remember;
    ExitState state;
    int result;
    uint8_t stored;
  };
  // Exit accepts and Restart rejects, so the dialog's result alone does not tell the whole answer
  // and a caller has to read State(). The stored value is 0 for no remembered choice, 1 for exit
  // and 2 for restart.
  const Case cases[] = {{false, false, ExitState::Exit, QDialog::Accepted, 0},
                        {true, false, ExitState::Restart, QDialog::Rejected, 0},
                        {false, true, ExitState::Exit, QDialog::Accepted, 1},
                        {true, true, ExitState::Restart, QDialog::Rejected, 2}};
  // The cases share one store and one folder. The two that expect 0 therefore come before those
  // that write a choice.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.restart) + std::to_string(c.remember));
    client::ExitDialog dialog(&store, 1001);
    EXPECT_EQ(dialog.windowTitle(), q("是否退出平台"));
    EXPECT_EQ(dialog.cbNoAsk()->text(), q("下次不再提示"));
    EXPECT_FALSE(dialog.btnRestart()->ImageNormal().isNull());
    WhenShown(&dialog, [&] {
      dialog.cbNoAsk()->setChecked(c.remember);
      QTest::mouseClick(c.restart ? dialog.btnRestart() : dialog.btnExit(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_EQ(dialog.State(), c.state);
    // A second manager reads the same folder, so the value comes from what was saved and not from
    // the memory of the first store.
    common::TUserConfigManager later(data.path());
    ASSERT_TRUE(later.LoadRoomConfig(1001));
    EXPECT_EQ(later.RoomConfig().ExitByQuery, c.stored);
  }
  // By now 2 is stored from the last case, and Esc still leaves the state at None: the dialog does
  // not start from the remembered choice.
  client::ExitDialog dialog(&store, 1001);
  WhenShown(&dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  dialog.exec();
  EXPECT_EQ(dialog.State(), ExitState::None);
}

TEST_F(Dialogs, EnteringTipTurnsWhileShown) {
  client::LoginRoomTip tip;
  // Building the tip does not start the animation; it follows show and hide.
  EXPECT_FALSE(tip.Animating());
  tip.show();
  EXPECT_TRUE(tip.Animating());
  tip.hide();
  EXPECT_FALSE(tip.Animating());
}

TEST_F(Dialogs, SystemMessageCountsDownAndClosesAfterTheTenthTick) {
  client::SysMessageWindow pop;
  EXPECT_EQ(pop.windowTitle(), q("系统消息"));
  EXPECT_TRUE(pop.cbAutoClose()->isChecked());
  pop.ShowMessage(q("维护通知"));
  EXPECT_TRUE(pop.isVisible());
  EXPECT_EQ(pop.mmMsg()->toPlainText(), q("维护通知"));
  EXPECT_TRUE(pop.mmMsg()->isReadOnly());
  EXPECT_TRUE(pop.timer()->isActive());
  EXPECT_EQ(pop.timer()->interval(), 1000);
  // Ticks are made by hand, so the test does not take ten seconds, and no event loop runs in
  // between to let the timer add its own. The first tick writes 10 and the tenth writes 1 and
  // closes the window.
  for (int i = 10; i >= 1; --i) {
    ASSERT_TRUE(pop.isVisible()) << i;
    pop.Tick();
    EXPECT_EQ(pop.bttnClose()->text(), QStringLiteral("关闭  ( %1 )").arg(i));
  }
  EXPECT_FALSE(pop.isVisible());
  EXPECT_FALSE(pop.timer()->isActive());

  // Unchecked: it stays until closed.
  pop.cbAutoClose()->setChecked(false);
  pop.ShowMessage(q("第二条"));
  EXPECT_FALSE(pop.timer()->isActive());
  // Twelve ticks are more than the ten that closed the window above.
  for (int i = 0; i < 12; ++i) pop.Tick();
  EXPECT_TRUE(pop.isVisible());
  pop.bttnClose()->click();
  EXPECT_FALSE(pop.isVisible());
}

}  // namespace
