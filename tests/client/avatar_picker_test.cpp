// The avatar picker on face pages written to a temporary folder: a click on
// a face shows its preview, OK hands it to the callback.
#include "client/shell/AvatarPicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWebEnginePage>
#include <fstream>

#include "client/widgets/HtmlItemView.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace {

constexpr int kLimitMs = 30000;

// The application of this process's main (widget_app_main.cpp).
QApplication& app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

class Picker : public ::testing::Test {
 protected:
  // Writes one page per tab, each with a single link. The faces are 12, 22 and 32, so the chosen
  // number also tells which page was clicked.
  Picker() {
    app();
    for (int tab = 1; tab <= 3; ++tab) {
      std::ofstream(dir_ / (std::to_string(tab) + ".html"))
          << "<html><body><a id=f href='vxp://Face=" << (tab * 10 + 2) << "'>face</a></body></html>";
    }
    // The preview picture is looked up by face number in the same folder; only face 12 gets one.
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    face.save(QString::fromStdString((dir_ / "12.png").string()));
  }
  // Tab index 0 belongs to 1.html, hence the + 1. The address can change before the document is
  // ready, so a true result does not yet mean the link can be clicked.
  bool Loaded(client::AvatarPicker& p) {
    return testsupport::WaitServingEvents(
        [&] { return !p.view()->url().isEmpty() && p.view()->url().fileName() == QStringLiteral("%1.html").arg(p.tabFace()->currentIndex() + 1); },
        kLimitMs);
  }
  // Gives up silently after the limit, so callers check the choice themselves.
  void ClickFace(client::AvatarPicker& p, int32_t expected) {
    // The page may have finished loading before this spy exists. The wait is therefore short and
    // its result is ignored.
    QSignalSpy finished(p.view(), &QWebEngineView::loadFinished);
    testsupport::WaitServingEvents([&] { return finished.count() > 0; }, 2000);
    testsupport::WaitServingEvents(
        [&] {
          // The script runs asynchronously and does nothing while the link is missing, so the
          // click is repeated until the choice arrives, with up to 300 ms for each try.
          p.view()->page()->runJavaScript(QStringLiteral("var f=document.getElementById('f'); if (f) f.click();"));
          testsupport::WaitServingEvents([&] { return p.choice().Chosen() == expected; }, 300);
          return p.choice().Chosen() == expected;
        },
        kLimitMs);
  }
  testing_support::TempDir dir_;
};

TEST_F(Picker, AClickedFaceIsPreviewedAndOkHandsItOver) {
  std::vector<uint32_t> chosen;
  client::AvatarPicker picker(dir_.path(), -1, 1, [&](uint32_t f) { chosen.push_back(f); });
  EXPECT_EQ(picker.windowTitle(), QString::fromUtf8("头像选择"));
  EXPECT_EQ(picker.tabFace()->tabText(2), QString::fromUtf8("贵族头像"));
  picker.show();
  ASSERT_TRUE(Loaded(picker));
  EXPECT_TRUE(picker.preview()->pixmap().isNull());
  ClickFace(picker, 12);
  ASSERT_EQ(picker.choice().Chosen(), 12);
  EXPECT_FALSE(picker.preview()->pixmap().isNull());
  picker.Confirm();
  EXPECT_EQ(chosen, (std::vector<uint32_t>{12}));
  EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(Picker, ANobleFaceIsRefusedBelowItsLevelAndTheDialogStays) {
  std::vector<uint32_t> chosen;
  std::vector<QString> messages;
  // Level 4 is enough for the second tab but not for the third, whose limit is 9. The last
  // argument receives the refusal text.
  client::AvatarPicker picker(dir_.path(), 3, 4, [&](uint32_t f) { chosen.push_back(f); },
                              [&](const QString& m) { messages.push_back(m); });
  picker.show();
  picker.tabFace()->setCurrentIndex(2);
  ASSERT_TRUE(Loaded(picker));
  ClickFace(picker, 32);
  ASSERT_EQ(picker.choice().Group(), 2);
  picker.Confirm();
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(messages, (std::vector<QString>{QString::fromUtf8("您不能使用贵族头像")}));
  EXPECT_TRUE(picker.isVisible());
}

// Esc closes the picker while its face page has the keyboard.
TEST_F(Picker, EscInsideTheFacePageCloses) {
  std::vector<uint32_t> chosen;
  client::AvatarPicker picker(dir_.path(), -1, 1, [&](uint32_t f) { chosen.push_back(f); });
  picker.show();
  picker.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
  ASSERT_TRUE(Loaded(picker));
  // The web view passes the keyboard to an inner widget, which may appear late. Esc has to be sent
  // there to test the path a real key press takes.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return picker.view()->focusProxy() != nullptr; }, kLimitMs));
  QWidget* page = picker.view()->focusProxy();
  // Clicks an empty part of the page, away from the link, to give it the focus.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 200));
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !picker.isVisible(); }, kLimitMs));
  EXPECT_EQ(picker.result(), QDialog::Rejected);
  EXPECT_TRUE(chosen.empty());
}

}  // namespace
