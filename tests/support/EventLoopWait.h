#pragma once

// Waiting on the Qt event loop for a condition, for tests and measurements
// of code that runs on it: the loop serves events as they come (a polling
// wait that sleeps between checks would hold up other threads that wait on
// this one) and gives up at the deadline.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace testsupport {

inline bool WaitServingEvents(const std::function<bool()>& pred, int deadline_ms) {
  if (pred()) return true;
  // What a poll saw is the answer: the condition may hold only for a moment
  // (a level that the next picture clears), and asking it again after the
  // loop could find that moment gone. Nor is it asked once more: a condition
  // that starts a page read would start another.
  bool seen = false;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (seen) return;
    seen = pred();
    if (seen) loop.quit();
  });
  QTimer::singleShot(deadline_ms, &loop, &QEventLoop::quit);
  poll.start(1);
  loop.exec();
  // At the deadline, one last look.
  return seen || pred();
}

}  // namespace testsupport
