#pragma once

// Paces the compositions of a top-level widget window that holds browser
// views. Such a window is drawn whole with GL on every flush, however small
// the change: a scrolling text's step, a member picture's frame, the level
// picture of the hall and each browser frame would each draw it again. The
// pacer lets at most one flush through per interval and moves the others
// to the end of the interval, where one flush shows all that changed in it:
// every animation keeps its own pace (a frame shows at most one interval
// late), the window is drawn fewer times.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace client {

class CompositionPacer : public QObject {
 public:
  // The fastest animation of the room window: the announcement's step.
  static constexpr int kDefaultIntervalMs = 40;

  // Installs itself on `window` (a top-level widget), which owns it.
  explicit CompositionPacer(QWidget* window, int interval_ms = kDefaultIntervalMs);

  // Tests: milliseconds from any fixed point, instead of the steady clock.
  void SetClock(std::function<qint64()> now_ms) { now_ = std::move(now_ms); }
  // Whether a flush waits for the end of the interval.
  bool deferred() const { return timer_.isActive(); }
  // Tests: the end of the interval now (the deferred flush goes through).
  void FlushDeferred();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  const int interval_ms_;
  QElapsedTimer steady_;
  std::function<qint64()> now_;
  qint64 last_flush_ = -1;
  bool passing_ = false;
  QTimer timer_;
};

}  // namespace client
