// The firework effect's overlays, offscreen: a whole run ticked by hand, a
// second firework, text kept plain, stopping, hiding while the program is
// minimised, the re-centre message (live and dead window), closing down,
// and the focus staying in the chat input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <filesystem>

#include "client/room/gifts/effects/SlideEffect.h"
#include "platform/Messages.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

// Frames with transparent corners and an opaque centre, like sparks.
void WriteFrames(const std::filesystem::path& folder, int count, const char* ext = "png", int size = 60) {
  for (int i = 0; i < count; ++i) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The green part falls by 10 per frame, so ten frames run from 200 to 110 and differ from each
    // other. It would drop below 0 from frame 21 on.
    p.setBrush(QColor(255, 200 - i * 10, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size / 2, size / 2), size / 4, size / 4);
    // The painter has to let go of the image before it is saved.
    p.end();
    // The files are named by position from 0, "0.png", "1.png" and so on. QImage picks the format
    // from the extension because none is passed.
    image.save(QString::fromStdString((folder / (std::to_string(i) + "." + ext)).string()));
  }
}

// Builds a room window with a chat area and an input line, ten frames on disk and one effect.
// Tests mostly call OnTimer themselves instead of waiting for the timer, so tick counts are exact.
class SlideEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->resize(800, 500);
    // The Qt parent owns this widget, and it in turn owns the input line, so both raw pointers die
    // with host_ and must not be deleted here.
    chat_ = new QWidget(host_.get());
    chat_->setGeometry(200, 0, 600, 500);
    input_ = new QLineEdit(chat_);
    input_->setGeometry(10, 460, 300, 24);
    host_->show();
    input_->setFocus();
    msg_id_ = platform::register_message("chamberly-test-slide");
    WriteFrames(dir_.path(), 10);
    // The callbacks read the members when they are called, so a test can change hidden_ or
    // closing_ after the effect exists. The message id is passed as a number and has to be
    // registered before this.
    effect_ = std::make_unique<SlideEffect>(
        SlideEnvironment{host_.get(), [this] { return hidden_; }, [this] { return closing_; }},
        [this] { return chat_; }, msg_id_);
  }
  void TearDown() override {
    // The slide windows go first, while the room window they were placed over still exists; the
    // effect and then the host follow.
    SlideWindow::CloseSlidForm();
    // Deferred deletions normally wait for the event loop, which is not running here, so they are
    // carried out now and cannot reach into the next test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    effect_.reset();
    host_.reset();
  }

  // Ticks until the run ends; answers the ticks (at most `limit`).
  int TickToEnd(int limit = 1000) {
    int ticks = 0;
    // The instance is asked for again on each pass because a tick may end the run and leave it
    // null. The tick that ends the run is counted, and the limit stops a run that would not end.
    while (SlideWindow::Instance() != nullptr && ticks < limit) {
      SlideWindow::Instance()->OnTimer();
      ++ticks;
    }
    return ticks;
  }

  void Firework(std::u16string_view text) {
    // While a run is active, a firework only adds two plays and a new text. Otherwise a new run is
    // set up with a 90 ms interval and four plays.
    if (effect_->GetActive()) {
      effect_->AddTimes(2, 100);
      effect_->SetBottomText(text);
      return;
    }
    effect_->InitSlidForm(dir_.path(), 90);
    effect_->SetBottomText(text);
    effect_->ShowSlidForm(4);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<QWidget> host_;
  QWidget* chat_ = nullptr;
  QLineEdit* input_ = nullptr;
  uint32_t msg_id_ = 0;
  bool hidden_ = false;
  bool closing_ = false;
  std::unique_ptr<SlideEffect> effect_;
};

TEST_F(SlideEffectTest, AFourPlayRunDrawsEveryFrameCentredAndCloses) {
  Firework(u"小明放了3个大烟花");
  SlideWindow* slide = SlideWindow::Instance();
  ASSERT_NE(slide, nullptr);
  EXPECT_TRUE(effect_->GetActive());
  EXPECT_EQ(slide->timer()->interval(), 90);
  // The timer is active, but this test never serves events, so only the direct calls move the run
  // forward.
  EXPECT_TRUE(slide->timer()->isActive());
  // The first tick sizes and places the slide: x = 200 + 270 = 470 and y = 220.
  slide->OnTimer();
  // Centred over the chat area (x 200..800), in the room window's coordinates.
  EXPECT_EQ(slide->geometry(), QRect(200 + (600 - 60) / 2, (500 - 60) / 2, 60, 60));
  EXPECT_TRUE(slide->isVisible());
  ASSERT_NE(DescWindow::Instance(), nullptr);
  EXPECT_TRUE(DescWindow::Instance()->isVisible());
  EXPECT_EQ(DescWindow::Instance()->text(), QStringLiteral("小明放了3个大烟花"));
  // Three text heights above the frame's bottom edge, centred across it.
  const QRect d = DescWindow::Instance()->geometry();
  EXPECT_EQ(d.y(), slide->geometry().y() + 60 - 3 * d.height());
  // The slide's middle is at x = 500, so the text starts at (1000 - width) / 2. Halving once at
  // the end avoids rounding twice.
  EXPECT_EQ(d.x(), (2 * slide->x() + 60 - d.width()) / 2);
  EXPECT_TRUE(slide->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(slide->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(slide->frame().format(), QImage::Format_ARGB32_Premultiplied);
  // The first tick was spent above, which is why 43 and not 44 remain.
  EXPECT_EQ(TickToEnd(), 43);  // 44 ticks in all: 40 frames and an empty tick after each play
  EXPECT_EQ(SlideWindow::Instance(), nullptr);
  EXPECT_EQ(DescWindow::Instance(), nullptr);
  EXPECT_FALSE(effect_->GetActive());
}

TEST_F(SlideEffectTest, DecodesEachFrameOncePerRun) {
  Firework(u"a");
  SlideWindow* slide = SlideWindow::Instance();
  for (int i = 0; i < 22; ++i) slide->OnTimer();  // two plays
  // Ten decodes after 22 ticks mean that the second play reused the frames of the first.
  EXPECT_EQ(slide->decoded_frames(), 10u);
}

TEST_F(SlideEffectTest, ASecondFireworkExtendsTheRunAndReplacesTheText) {
  Firework(u"甲放了1个小烟花");
  SlideWindow* slide = SlideWindow::Instance();
  slide->OnTimer();
  Firework(u"<b>乙</b>放了2个大烟花");
  EXPECT_EQ(SlideWindow::Instance(), slide);  // one instance
  // Four plays from the first firework and two from the second.
  EXPECT_EQ(slide->run().max_times(), 6);
  ASSERT_NE(DescWindow::Instance(), nullptr);
  // Peer text stays text: the markup is shown as typed.
  EXPECT_EQ(DescWindow::Instance()->text(), QStringLiteral("<b>乙</b>放了2个大烟花"));
  const QFontMetrics metrics(DescWindow::Instance()->font());
  // Rendered as markup, the text would lose its tags and need less room. The width must hold the
  // tags too.
  EXPECT_GE(DescWindow::Instance()->width(), metrics.horizontalAdvance(QStringLiteral("<b>乙</b>放了2个大烟花")));
  EXPECT_EQ(TickToEnd(), 65);  // 66 ticks: six plays of eleven
}

TEST_F(SlideEffectTest, StopSlideEndsAtTheNextTick) {
  Firework(u"a");
  SlideWindow::Instance()->OnTimer();
  // Stopping works in two stages: the text window is gone on return, while the slide stays until
  // its next tick closes it.
  EXPECT_TRUE(SlideWindow::StopSlide());
  EXPECT_EQ(DescWindow::Instance(), nullptr);  // the text goes at once
  EXPECT_NE(SlideWindow::Instance(), nullptr);
  EXPECT_EQ(TickToEnd(), 1);
}

TEST_F(SlideEffectTest, HiddenWhileMinimisedThenShownAgain) {
  Firework(u"a");
  SlideWindow* slide = SlideWindow::Instance();
  slide->OnTimer();
  EXPECT_TRUE(slide->isVisible());
  // The flag has no effect by itself; the next tick reads it. Both windows are hidden and not
  // destroyed, so the same pointers are used again afterwards.
  hidden_ = true;
  slide->OnTimer();
  EXPECT_FALSE(slide->isVisible());
  EXPECT_FALSE(DescWindow::Instance()->isVisible());
  hidden_ = false;
  slide->OnTimer();
  EXPECT_TRUE(slide->isVisible());
  EXPECT_TRUE(DescWindow::Instance()->isVisible());
}

TEST_F(SlideEffectTest, TheReCentreMessageFollowsALiveWindowOnly) {
  Firework(u"a");
  SlideWindow* slide = SlideWindow::Instance();
  slide->OnTimer();
  // Taken before the chat area moves, so that both messages below are judged against the old
  // place.
  const QRect before = slide->geometry();
  chat_->setGeometry(100, 0, 400, 300);
  // A window handle that no target holds: nothing moves.
  platform::broadcast_post(msg_id_, 0x7FFFFFF0u, 0);
  // The message is posted and not sent, so events must be served before an unchanged position
  // proves anything.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(slide->geometry(), before);
  // The room's own handle: the slide re-centres over its target.
  QWidget live;
  // The widget gets a handle that counts as live, and its handler does nothing. It must stay in
  // scope until the message has been dealt with.
  const platform::WindowHandle room = platform::qt::attach_target(&live, [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  ASSERT_NE(room, 0u);
  platform::broadcast_post(msg_id_, room, 2);
  // Delivery takes an unknown time, so the test waits for a change, at most five seconds, and then
  // checks the exact place: x = 270, y = 120.
  EXPECT_TRUE(testsupport::WaitServingEvents([&] { return slide->geometry() != before; }, 5000));
  EXPECT_EQ(slide->geometry(), QRect(100 + (400 - 60) / 2, (300 - 60) / 2, 60, 60));
}

TEST_F(SlideEffectTest, NothingIsMadeWhileTheProgramClosesDown) {
  closing_ = true;
  effect_->InitSlidForm(dir_.path(), 90);
  // No window was made by the call before, so these calls must also cope with there being none.
  effect_->AddTimes(2, 100);
  effect_->SetBottomText(u"x");
  EXPECT_EQ(SlideWindow::Instance(), nullptr);
  EXPECT_EQ(DescWindow::Instance(), nullptr);
}

TEST_F(SlideEffectTest, GifFramesPlayAndAMissingFirstFrameDrawsNothing) {
  testing_support::TempDir gifs;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(testing::WriteTestGif((gifs.path() / (std::to_string(i) + ".gif")).string(), 40, 40, {0xFF0000, 0x00FF00}));
  effect_->InitSlidForm(gifs.path(), 90);
  // One play of three files takes four ticks with the empty one at its end; one is spent below,
  // leaving three.
  effect_->ShowSlidForm(1);
  ASSERT_NE(SlideWindow::Instance(), nullptr);
  SlideWindow::Instance()->OnTimer();
  ASSERT_NE(SlideWindow::Instance(), nullptr);
  EXPECT_FALSE(SlideWindow::Instance()->frame().isNull());
  EXPECT_EQ(SlideWindow::Instance()->width(), 40);  // the first image of the file
  EXPECT_EQ(TickToEnd(), 3);
  testing_support::TempDir empty;
  effect_->InitSlidForm(empty.path(), 90);
  effect_->ShowSlidForm(4);
  SlideWindow* slide = SlideWindow::Instance();
  ASSERT_NE(slide, nullptr);
  // With no first frame each play lasts a single tick, so four plays take four ticks: three here
  // and one in TickToEnd.
  for (int i = 0; i < 3; ++i) {
    slide->OnTimer();
    EXPECT_TRUE(slide->frame().isNull());
  }
  EXPECT_EQ(TickToEnd(), 1);
}

TEST_F(SlideEffectTest, TheChatInputKeepsTheFocus) {
  host_->activateWindow();
  // Activation is only a request to the window system. The test stops if it is not granted,
  // because the focus checks below would then mean nothing.
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return host_->isActiveWindow(); }, 5000));
  input_->setFocus();
  ASSERT_TRUE(testsupport::WaitServingEvents([&] { return QApplication::focusWidget() == input_; }, 5000));
  Firework(u"a");
  for (int i = 0; i < 5; ++i) {
    SlideWindow::Instance()->OnTimer();
    // Serving events after each tick lets a focus change caused by showing the slide arrive before
    // the focus is checked.
    QApplication::processEvents();
  }
  EXPECT_TRUE(SlideWindow::Instance()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), input_);
  EXPECT_TRUE(host_->isActiveWindow());
}

}  // namespace
}  // namespace client::room

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no screen.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Widgets need the application object first. The dispatcher is made after it and so is destroyed
  // before it, and both outlive the whole test run.
  QApplication app(argc, argv);
  platform::qt::QtDispatcher dispatcher;
  return RUN_ALL_TESTS();
}
