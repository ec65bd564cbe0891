// The composition pacer on a window of its own (offscreen): at most one
// flush per interval, the others moved to the interval's end and shown
// together there; nothing that changed is lost.
#include "client/widgets/CompositionPacer.h"

#include <gtest/gtest.h>

#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>
#include <vector>

namespace {

class CountingWindow : public QWidget {
 public:
  std::vector<QRegion> painted;

 protected:
  void paintEvent(QPaintEvent* event) override { painted.push_back(event->region()); }
};

class CompositionPacerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "composition_pacer_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    window_.resize(200, 100);
    pacer_ = new client::CompositionPacer(&window_, 40);
    pacer_->SetClock([this] { return now_; });
    window_.show();
    Settle();
    window_.painted.clear();
  }

  // Serves the posted events (the repaint manager's flush requests).
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  size_t Paints() const { return window_.painted.size(); }

  CountingWindow window_;
  client::CompositionPacer* pacer_ = nullptr;
  qint64 now_ = 1000;
};

TEST_F(CompositionPacerTest, AFlushAfterTheIntervalGoesThroughAtOnce) {
  now_ += 100;
  window_.update(QRect(0, 0, 10, 10));
  Settle();
  EXPECT_EQ(Paints(), 1u);
  EXPECT_FALSE(pacer_->deferred());

  now_ += 40;  // exactly one interval later
  window_.update(QRect(20, 0, 10, 10));
  Settle();
  EXPECT_EQ(Paints(), 2u);
  EXPECT_FALSE(pacer_->deferred());
}

TEST_F(CompositionPacerTest, FlushesWithinTheIntervalWaitForItsEndAndShowTogether) {
  now_ += 100;
  window_.update(QRect(0, 0, 10, 10));
  Settle();
  ASSERT_EQ(Paints(), 1u);

  // Three changes within the interval: none shows yet.
  for (int x : {20, 40, 60}) {
    now_ += 5;
    window_.update(QRect(x, 0, 10, 10));
    Settle();
  }
  EXPECT_EQ(Paints(), 1u);
  EXPECT_TRUE(pacer_->deferred());

  // The interval's end: one flush shows all three.
  now_ += 25;
  pacer_->FlushDeferred();
  ASSERT_EQ(Paints(), 2u);
  EXPECT_FALSE(pacer_->deferred());
  for (int x : {20, 40, 60}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(window_.painted.back().contains(QRect(x, 0, 10, 10)));
  }

  // The deferred flush starts a new interval.
  now_ += 10;
  window_.update(QRect(80, 0, 10, 10));
  Settle();
  EXPECT_EQ(Paints(), 2u);
  EXPECT_TRUE(pacer_->deferred());
  pacer_->FlushDeferred();
  EXPECT_EQ(Paints(), 3u);
}

TEST_F(CompositionPacerTest, TheDeferredFlushComesByItselfAtTheIntervalsEnd) {
  now_ += 100;
  window_.update(QRect(0, 0, 10, 10));
  Settle();
  ASSERT_EQ(Paints(), 1u);
  now_ += 39;  // one millisecond of the interval left
  window_.update(QRect(20, 0, 10, 10));
  Settle();
  ASSERT_TRUE(pacer_->deferred());
  // No call from the test: the pacer's own timer flushes.
  EXPECT_TRUE(testsupport::WaitServingEvents([this] { return Paints() == 2; }, 5000));
  EXPECT_TRUE(window_.painted.back().contains(QRect(20, 0, 10, 10)));
}

}  // namespace
