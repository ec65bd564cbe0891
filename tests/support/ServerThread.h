#pragma once

// Serves a bound httplib server on a thread of its own for a test. The
// server's stop is lost when it comes before the thread has started
// listening (the listen that follows never ends), so stop() repeats it until
// the thread's loop has ended, then joins.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class ServerThread {
 public:
  explicit ServerThread(httplib::Server& server) : server_(server) {
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      {
        std::lock_guard lock(mutex_);
        ended_ = true;
      }
      changed_.notify_all();
    });
  }
  ~ServerThread() { stop(); }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    for (;;) {
      server_.stop();
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ended_; })) break;
    }
    thread_.join();
  }

 private:
  httplib::Server& server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;  // under mutex_
  std::thread thread_;
};

}  // namespace testsupport
