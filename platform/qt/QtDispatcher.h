#pragma once

// The Qt side of window messages: the user-interface thread's queue is
// driven by its Qt event loop. Blocking calls across threads go through the
// platform queue, not Qt's blocking queued connection, which hangs when the
// caller is on the receiver's thread and reports success when the receiver
// is gone.

#include <QEvent>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Messages.h"

namespace platform::qt {

// Create one on the user-interface thread after the application object and
// before any window registers; it lives as long as the windows do. Messages
// for targets of this thread then run from the Qt event loop (and inside
// wait_pumping() and blocked sends on this thread).
class QtDispatcher final : public QObject {
 public:
  explicit QtDispatcher(QObject* parent = nullptr);
  ~QtDispatcher() override;

  Dispatcher& dispatcher() { return dispatcher_; }

 protected:
  bool event(QEvent* e) override;

 private:
  static QEvent::Type pump_event();
  std::mutex post_mutex_;             // held while a pump event is posted
  std::atomic<uint64_t> posted_{0};  // pump events posted from any thread
  Dispatcher dispatcher_;
};

// Registers a target whose handler runs on the thread of `owner` (which must
// be the calling thread and have a QtDispatcher). The registration ends when
// `owner` is destroyed: later messages are refused and blocked senders get 0.
// That happens in QObject's destructor, after the owner's own; a window whose
// destructor waits for threads that may send to it should call
// unregister_target() first. Answers the handle, or 0 without a dispatcher.
WindowHandle attach_target(QObject* owner, Handler handler);

}  // namespace platform::qt
