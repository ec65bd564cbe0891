#include "client/widgets/CompositionPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace client {

CompositionPacer::CompositionPacer(QWidget* window, int interval_ms)
    : QObject(window), window_(window), interval_ms_(interval_ms) {
  steady_.start();
  now_ = [this] { return steady_.elapsed(); };
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { FlushDeferred(); });
  window->installEventFilter(this);
}

void CompositionPacer::FlushDeferred() {
  timer_.stop();
  // The repaint manager asks for a flush once and waits for it: the flush
  // it asked for is sent now, and lets through what changed meanwhile.
  passing_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  passing_ = false;
  last_flush_ = now_();
}

bool CompositionPacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::UpdateRequest || passing_) return false;
  if (timer_.isActive()) return true;  // the deferred flush takes this one too
  const qint64 now = now_();
  if (last_flush_ >= 0 && now - last_flush_ < interval_ms_) {
    timer_.start(static_cast<int>(interval_ms_ - (now - last_flush_)));
    return true;
  }
  last_flush_ = now;
  return false;
}

}  // namespace client
