// The send mic frame as a widget (offscreen): its title bar, buttons and
// layouts, and a live start over the capture library's test card that
// previews in the panel and stops cleanly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include "client/av/ui/AVSendFrame.h"
#include "client/av/ui/ScaleVideoWindow.h"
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

// A send frame at (left, top) of a shown `owner`.
av::AVSendFrame* shown_frame(QWidget& owner, QSize size = {400, 400}, int left = 0, int top = 0) {
  owner.resize(size);
  auto* f = new av::AVSendFrame(&owner);
  f->SetViewStyle(left, top);
  owner.show();
  f->show();
  return f;
}

TEST_F(SendFrame, ButtonsTitleAndLayouts) {
  QWidget owner;
  auto* f = shown_frame(owner);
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
  auto* f = shown_frame(owner);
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

// The own zoom window goes with the mic: 下麦 hides it, and Esc closes it.
TEST_F(SendFrame, ZoomWindowLeavesWithTheMicAndClosesOnEscape) {
  QWidget owner;
  auto* f = shown_frame(owner);
  f->model().SetMicID(1);
  for (const char* how : {"stop", "escape"}) {
    f->model().StartSend(nullptr, 1001, u"王老师", "", 0x0100007F, 9, false, 0, 0xFF0000);
    click(f->button(MicButton::Zoom));
    av::ScaleVideoWindow* zoom = f->panel().zoomWindow();
    ASSERT_NE(zoom, nullptr) << how;
    ASSERT_TRUE(testsupport::WaitServingEvents([&] { return zoom->isVisible(); }, 5000)) << how;
    ASSERT_TRUE(testsupport::WaitServingEvents([&] { return zoom->model()->HasVideoFrame(); }, 20000)) << how;
    if (std::string(how) == "stop") {
      f->model().StopSend();
    } else {
      zoom->activateWindow();
      QTest::keyClick(zoom->pnlMain(), Qt::Key_Escape);
    }
    EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !zoom->isVisible(); }, 5000)) << how;
    if (std::string(how) == "stop") {
      EXPECT_FALSE(zoom->model()->HasVideoFrame()) << how;
    }
    f->model().StopSend();
  }
}

// A receiving panel's zoom window hides when the mic closes or passes to
// someone else, and keeps no picture of the one who left.
TEST_F(SendFrame, ReceiveZoomWindowHidesWhenTheMicClosesOrChangesHands) {
  for (const char* how : {"close", "new sender"}) {
    av::AVPanel panel;
    panel.Open(u"127.0.0.1", 9, 1, 0);
    panel.ScaleVideo();
    av::ScaleVideoWindow* zoom = panel.zoomWindow();
    ASSERT_NE(zoom, nullptr) << how;
    ASSERT_TRUE(zoom->isVisible()) << how;
    const std::vector<uint8_t> picture(320 * 240 * 3, 0x80);
    zoom->AddFrame(picture.data(), static_cast<int32_t>(picture.size()));
    ASSERT_TRUE(zoom->model()->HasVideoFrame()) << how;
    if (std::string(how) == "close") {
      panel.Close();
    } else {
      panel.Open(u"127.0.0.1", 10, 1, 0);
    }
    EXPECT_TRUE(testsupport::WaitServingEvents([&] { return !zoom->isVisible(); }, 5000)) << how;
    EXPECT_FALSE(zoom->model()->HasVideoFrame()) << how;
    panel.Close();
  }
}

// The zoom window first opens beside its frame: neither the frame's buttons
// nor the room's input under it are covered until the user moves it.
TEST_F(SendFrame, ZoomWindowFirstOpensBesideItsFrame) {
  QWidget room;
  auto* input = new QWidget(&room);
  input->setGeometry(160, 520, 480, 80);
  auto* f = shown_frame(room, {800, 600}, 160, 2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  f->model().SetMicID(1);
  f->model().StartSend(nullptr, 1001, u"王老师", "", 0x0100007F, 9, false, 0, 0xFF0000);
  click(f->button(MicButton::Zoom));
  av::ScaleVideoWindow* zoom = f->panel().zoomWindow();
  ASSERT_NE(zoom, nullptr);
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return zoom->isVisible(); }, 5000));
  const QRect placed = zoom->frameGeometry();
  const QRect frame_rect(f->mapToGlobal(QPoint(0, 0)), f->size());
  const QRect input_rect(input->mapToGlobal(QPoint(0, 0)), input->size());
  EXPECT_FALSE(placed.intersects(frame_rect)) << placed.x() << "," << placed.y();
  EXPECT_FALSE(placed.intersects(input_rect)) << placed.x() << "," << placed.y();
  f->model().StopSend();
}

}  // namespace
