// The send mic frame as a widget (offscreen): its title bar, buttons and
// layouts, and a live start over the capture library's test card that
// previews in the panel and stops cleanly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include "client/av/ui/AVSendFrame.h"
#include "client/widgets/PngButton.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/ScreenshotFolder.h"

using av::MicButton;

namespace {

class SendFrame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "send_frame_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    platform::replace_settings(platform::Settings()
                                   .with("Camera", "Input", "pattern")
                                   .with("Audio", "Input", "tone")
                                   .with("Audio", "Output", "null")
                                   .with("Timing", "CaptureSwitchPauseMs", "0")
                                   .with("Timing", "CaptureDeviceSwitchPauseMs", "0")
                                   .with("Paths", "ProgramFolder", QCoreApplication::applicationDirPath().toStdString()));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  static void shot(QWidget& w, const QString& name) {
    const QString dir = testsupport::ScreenshotFolder();
    if (!dir.isEmpty()) w.grab().save(dir + "/" + name + ".png");
  }
};

void click(client::TPNGButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

TEST_F(SendFrame, ButtonsTitleAndLayouts) {
  QWidget owner;
  owner.resize(400, 400);
  auto* f = new av::AVSendFrame(&owner);
  f->SetViewStyle(0, 0);
  owner.show();
  f->show();
  EXPECT_EQ(f->size(), QSize(320, 295));
  EXPECT_EQ(f->pnlVideoBottom()->geometry(), QRect(0, 265, 320, 30));
  EXPECT_TRUE(f->pnlVideoBottom()->isVisible());
  const struct {
    MicButton b;
    const char* hint;
  } hints[] = {{MicButton::Video, "开启/关闭发送视频"},
               {MicButton::Audio, "开启/关闭发送音频"},
               {MicButton::Zoom, "视频放大"},
               {MicButton::Record, "录像"}};
  for (const auto& h : hints) EXPECT_EQ(f->button(h.b)->toolTip(), QString::fromUtf8(h.hint));
  // No sender: the buttons stay up.
  click(f->button(MicButton::Audio));
  EXPECT_FALSE(f->button(MicButton::Audio)->Down());
  f->model().SetWawaCount(3);
  EXPECT_EQ(f->lblWawa()->text(), QString::fromUtf8("娃娃数 3"));
  EXPECT_TRUE(f->lblWawa()->isVisible());
  f->model().SetMicManage(true);
  EXPECT_EQ(f->lblTime()->text(), QString::fromUtf8("手动"));
  EXPECT_TRUE(f->lblTime()->isVisible());
  shot(*f, "send_frame_public");

  // Private: 25 high, floating over the panel's bottom edge on hover only.
  f->SetIsPrivate(true);
  f->SetViewStyle(10, 10);
  EXPECT_EQ(f->size(), QSize(320, 290));
  EXPECT_EQ(f->pnlVideoBottom()->geometry(), QRect(1, 265, 318, 25));
  EXPECT_FALSE(f->pnlVideoBottom()->isVisible());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(f, &enter);
  EXPECT_TRUE(f->pnlVideoBottom()->isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(f, &leave);
  EXPECT_FALSE(f->pnlVideoBottom()->isVisible());
}

TEST_F(SendFrame, StartingPreviewsTheTestCardAndStoppingEndsIt) {
  QWidget owner;
  owner.resize(400, 400);
  auto* f = new av::AVSendFrame(&owner);
  f->SetViewStyle(0, 0);
  owner.show();
  f->show();
  f->model().SetMicID(1);
  // Nothing listens at the centre's port: the preview needs none.
  f->model().StartSend(nullptr, 1001, u"王老师", "", 0x0100007F, 9, true, 60, 0xFF0000);
  EXPECT_EQ(f->lblNick()->text(), QString::fromUtf8("王老师"));
  EXPECT_TRUE(f->lblTime()->isVisible());
  EXPECT_TRUE(f->countdownActive());
  auto& display = f->panel().logic().display();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return display.HasVideoFrame(); }, 20000));
  ASSERT_NE(f->panel().logic().send_engine(), nullptr);
  EXPECT_TRUE(f->panel().logic().send_engine()->capture().Connected());
  // Some level bars too, then the last picture painted again for the shot.
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return display.HaveAudio(); }, 10000));
  display.ReDrawLastFrame();
  shot(*f, "send_frame_live");
  // Video off: the capture stops its video and the display closes.
  click(f->button(MicButton::Video));
  EXPECT_TRUE(f->button(MicButton::Video)->Down());
  EXPECT_FALSE(f->panel().logic().send_engine()->SendVideo());
  EXPECT_FALSE(display.VideoActive());
  f->model().StopSend();
  EXPECT_FALSE(f->panel().logic().send_engine()->Active());
  EXPECT_FALSE(f->panel().logic().send_engine()->capture().Connected());
  EXPECT_FALSE(f->button(MicButton::Video)->Down());
}

}  // namespace
