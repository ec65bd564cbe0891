#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Export.h"
#include "platform/Messages.h"

namespace platform {

// A thread that serves window messages the way the Qt user-interface thread
// does (a dispatcher woken and pumped by a loop), so that code which talks to
// windows is tested without Qt. Register targets with dispatcher() from any
// thread; their handlers run on this thread.
class PLATFORM_API FakeUiThread {
 public:
  // Starts the thread; returns once its dispatcher is ready.
  FakeUiThread();
  // Stops the loop and joins the thread. Messages still queued are dropped
  // and their blocked senders get 0.
  ~FakeUiThread();
  FakeUiThread(const FakeUiThread&) = delete;
  FakeUiThread& operator=(const FakeUiThread&) = delete;

  Dispatcher& dispatcher() { return *dispatcher_; }
  std::thread::id id() const { return thread_.get_id(); }

  // Runs fn on the thread and waits for it; answers as send() does.
  template <class Fn>
  auto run(Fn&& fn) {
    return send(control_, std::forward<Fn>(fn));
  }

  // Messages from posted handlers that threw (the loop goes on).
  int failures() const;

 private:
  void main();

  mutable std::mutex m_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool woken_ = false;
  bool stop_ = false;
  int failures_ = 0;
  Dispatcher* dispatcher_ = nullptr;
  WindowHandle control_ = 0;
  std::thread thread_;
};

}  // namespace platform
