#pragma once

// One thread that runs the login's connects, one job after the other in the
// order they were asked for, so that the user-interface thread never waits
// for a host that does not answer. No Qt.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace client {

class ConnectWorker {
 public:
  ConnectWorker();
  // Stop().
  ~ConnectWorker();
  ConnectWorker(const ConnectWorker&) = delete;
  ConnectWorker& operator=(const ConnectWorker&) = delete;

  // Queues a job; false once stopped.
  bool Run(std::function<void()> job);
  // A job runs or waits.
  bool Busy() const;
  // Drops the jobs not begun, lets the one in hand end and joins the thread.
  // Never from a job. The caller ends a connect in hand first (a
  // disconnect) when it must not wait for its time-out.
  void Stop();
  // As Stop, without waiting: the thread ends after the job in hand (Busy()
  // says when); the destructor joins it.
  void Retire();

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool running_job_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace client
