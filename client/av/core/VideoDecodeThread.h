#pragma once

// A thread of its own for a receive engine's video output steps (putting
// slices together and decoding them), so that decoding never runs on the
// user-interface thread. The window's timer only asks for a step; the step
// runs here and its picture goes to the display's model, which keeps the
// newest one and asks the window for a repaint.
//
// Requests are one slot deep: a request made while another waits replaces
// it (the later tick releases everything the earlier one would have), so a
// slow decoder never builds a backlog of steps. Wait() returns once no step
// asked for before it is pending or running; the destructor stops and
// joins. No lock is held while the step runs.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace av {

class VideoDecodeThread {
 public:
  using Step = std::function<void(uint32_t now)>;

  explicit VideoDecodeThread(Step step);
  ~VideoDecodeThread();
  VideoDecodeThread(const VideoDecodeThread&) = delete;
  VideoDecodeThread& operator=(const VideoDecodeThread&) = delete;

  // Asks for one step at local tick `now`; returns at once.
  void Request(uint32_t now);
  // Waits until the steps asked for so far have run (none pending, none
  // running). Must not be called from the step itself.
  void Wait();

  // Requests that were replaced by a later one before they ran (tests).
  uint64_t replaced() const;

 private:
  void run(const std::string& tag);

  const Step step_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a request, or the stop
  std::condition_variable idle_;  // a step ended
  std::optional<uint32_t> pending_;
  bool running_ = false;
  bool stop_ = false;
  uint64_t replaced_ = 0;
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace av
