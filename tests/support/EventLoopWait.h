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
  bool seen = false;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (seen || !pred()) return;
    seen = true;
    loop.quit();
  });
  QTimer::singleShot(deadline_ms, &loop, &QEventLoop::quit);
  poll.start(1);
  loop.exec();
  // One last look, which callers' conditions may use to take what they found
  // afresh (a point in a page that was still being laid out). What a poll saw
  // counts all the same: a condition may hold only for a moment (a level
  // that the next picture clears), and the last look can come after it.
  return pred() || seen;
}

}  // namespace testsupport
