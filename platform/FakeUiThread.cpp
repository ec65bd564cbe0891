#include "platform/FakeUiThread.h"

#include <cstdio>
#include <exception>

namespace platform {

FakeUiThread::FakeUiThread() : thread_([this] { main(); }) {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return ready_; });
}

FakeUiThread::~FakeUiThread() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

int FakeUiThread::failures() const {
  std::lock_guard lock(m_);
  return failures_;
}

void FakeUiThread::main() {
  // Notified after the lock is given up, so the loop does not wake into it.
  Dispatcher dispatcher([this] {
    {
      std::lock_guard lock(m_);
      woken_ = true;
    }
    cv_.notify_all();
  });
  const WindowHandle control = register_target(dispatcher, nullptr);
  {
    std::lock_guard lock(m_);
    dispatcher_ = &dispatcher;
    control_ = control;
    ready_ = true;
  }
  cv_.notify_all();
  for (;;) {
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return woken_ || stop_; });
      if (stop_) break;
      woken_ = false;
    }
    try {
      dispatcher.pump();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "FakeUiThread: a posted message threw: %s\n", e.what());
      std::lock_guard lock(m_);
      ++failures_;
    } catch (...) {
      std::fprintf(stderr, "FakeUiThread: a posted message threw\n");
      std::lock_guard lock(m_);
      ++failures_;
    }
  }
}

}  // namespace platform
