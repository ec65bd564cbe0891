#include "client/av/core/VideoDecodeThread.h"

#include "client/av/net/ThreadNames.h"

#include <utility>

namespace av {

VideoDecodeThread::VideoDecodeThread(Step step)
    : step_(std::move(step)), thread_([this, tag = avnet::CurrentMediaThreadTag()] { run(tag); }) {}

VideoDecodeThread::~VideoDecodeThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.reset();
  }
  wake_.notify_all();
  thread_.join();
}

void VideoDecodeThread::Request(uint32_t now) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    if (pending_) ++replaced_;
    pending_ = now;
  }
  wake_.notify_one();
}

void VideoDecodeThread::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stop_ || (!pending_ && !running_); });
}

uint64_t VideoDecodeThread::replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

void VideoDecodeThread::run(const std::string& tag) {
  // Named, so that a profile or /proc tells its cost apart from the window's
  // (and, under an engine's tag, from the other mics').
  avnet::NameMediaThread(tag, "decode", "VideoDecode");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
    if (stop_) break;
    const uint32_t now = *pending_;
    pending_.reset();
    running_ = true;
    lock.unlock();
    try {
      step_(now);
    } catch (...) {
      // The step logs its own faults; the thread goes on with the next.
    }
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

}  // namespace av
