/*
 * Drives the updater's window under a real QApplication: its geometry and flags, its state at the
 * start and during an update step, and whether its texts fit their controls. The fixture fills an
 * UpdateContext with a temporary install folder and the address of a local HTTP peer, and the
 * tests build their windows from it. Settings are replaced for the whole process, so TearDown puts
 * default ones back for the next test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>

#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/updater/UpdateHarness.h"
#include "updater/app/UpdateWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace updater;

// QApplication keeps references to argc and argv, so both are static and outlive it. A process may
// have only one instance; the first call creates it, later calls return the same one, and it is
// never deleted.
QApplication& app() {
  static int argc = 1;
  static char name[] = "updater_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class UpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir.path().string()));
    context.app_name = "Ovra直播升级";
    context.client_path = install / "chamberly";
    context.install_folder = install;
    context.temp_folder = install / "TempFiles";
    context.list_address = http.base_url() + "/s/Version.txt";
    fs::create_directories(install);
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  TempDir dir;
  // Built from dir, so dir must stay declared above it: members are initialised in order of
  // declaration.
  fs::path install = dir / "app";
  fakepeer::HttpFixture http;
  UpdateContext context;
};

// Every text the window shows must fit its control: a label that cuts the
// lower part of its glyphs is unreadable.
void expect_fits(const QLabel* label) {
  // The text is measured as one line in the label's own font, so a text that fits only by wrapping
  // fails here.
  const QFontMetrics fm(label->font());
  EXPECT_LE(fm.horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
  EXPECT_LE(fm.height(), label->height()) << label->text().toStdString();
}

TEST_F(UpdateWindowTest, LayoutAndStart) {
  UpdateWindow w(context, {}, false);
  w.ShowAtStart();
  EXPECT_EQ(w.size(), QSize(429, 82));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.bar()->geometry(), QRect(10, 29, 408, 16));
  EXPECT_EQ(w.button(UpdateButton::Now)->geometry(), QRect(250, 50, 80, 25));
  // Without a tray the window is reachable at once, minimised.
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  // A newer list with one file that must be fetched, in manual mode.
  write_bytes(install / "NewVersion.txt",
              list_text(2, {{"", "a.txt", http.base_url() + "/files/a.txt", md5_of("A"), "1"}}));
  ASSERT_TRUE(w.controller().Create());
  EXPECT_EQ(w.windowTitle().toStdString(), "Ovra直播升级-升级");
  // isHidden gives the button's own state, whereas isVisible would also depend on the window being
  // shown.
  EXPECT_TRUE(w.button(UpdateButton::Now)->isHidden());
  EXPECT_TRUE(w.button(UpdateButton::Next)->isHidden());
  EXPECT_FALSE(w.button(UpdateButton::Hide)->isHidden());
  expect_fits(w.desc_label());
  // The close box does nothing during a step.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(UpdateWindowTest, TextsFitAndBigSizesScale) {
  UpdateWindow w(context, {}, false);
  for (const char* text : {"文件下载失败！请查看错误日志提示，升级程序退出", "升级完毕！点击 “确定” 重新启动程序。",
                           "程序 ”chamberly“在运行, 是否强制结束程序进行升级？"}) {
    w.SetDesc(text);
    expect_fits(w.desc_label());
  }
  w.SetDesc("chamberly.exe");
  w.SetFigure("1,023.99MB/1,024.00MB");
  expect_fits(w.figure_label());
  expect_fits(w.desc_label());
  EXPECT_LE(w.desc_label()->geometry().right(), w.figure_label()->x());
  // QRect::right() is x + width - 1, hence the + 1. The figure ends at 418, the same edge as the
  // bar (10 + 408), however long its text is.
  EXPECT_EQ(w.figure_label()->geometry().right() + 1, 418);
  EXPECT_GE(w.figure_label()->x(), w.desc_label()->x());
  // These values exceed the int range of a QProgressBar, so they must be scaled down together; 3/4
  // has to remain 0.75. A maximum of 0 would turn the bar into a busy indicator.
  w.SetBar(int64_t(3) << 40, int64_t(4) << 40);
  EXPECT_GT(w.bar()->maximum(), 0);
  EXPECT_NEAR(double(w.bar()->value()) / w.bar()->maximum(), 0.75, 0.001);
  // Each button is tried with each caption, since captions can be set on any button at run time.
  for (const auto b : {UpdateButton::Now, UpdateButton::Next, UpdateButton::Hide}) {
    for (const char* caption : {"现在升级", "下次启动升级", "强制结束升级", "后台处理"}) {
      w.SetButtonCaption(b, caption);
      const QFontMetrics fm(w.button(b)->font());
      EXPECT_LT(fm.horizontalAdvance(w.button(b)->text()), w.button(b)->width()) << caption;
    }
  }
  // Pictures for a person to look at: a download, and the question about
  // the running client.
  if (const char* png = std::getenv("UPDATE_WINDOW_PNG")) {
    w.SetButtonCaption(UpdateButton::Now, "现在升级");
    w.SetButtonCaption(UpdateButton::Hide, "后台处理");
    w.SetDesc("chamberly");
    w.SetFigure("512.00KB/2.50MB");
    // 512 of 2560 is 20 %, in step with the figure text, as 2.50MB is 2560KB.
    w.SetBar(512, 2560);
    w.show();
    w.grab().save(QString(png) + "-download.png");
    w.SetFigure("");
    w.SetBar(0, 100);
    w.SetDesc("程序 ”chamberly“在运行, 是否强制结束程序进行升级？");
    w.SetButtonCaption(UpdateButton::Now, "强制结束升级");
    w.SetButtonVisible(UpdateButton::Now, true);
    w.SetButtonVisible(UpdateButton::Next, true);
    w.grab().save(QString(png) + "-question.png");
  }
}

}  // namespace
