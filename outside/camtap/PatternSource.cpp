// The test card as a video source.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "outside/camtap/TestCard.h"
#include "outside/camtap/VideoSource.h"

namespace camtap {

namespace {

class PatternSource final : public VideoSource {
 public:
  explicit PatternSource(bool realtime) : realtime_(realtime) {}

  bool open(int width, int height, int frame_rate) override {
    width_ = width;
    height_ = height;
    period_ = std::chrono::microseconds(1'000'000 / std::max(frame_rate, 1));
    start_ = std::chrono::steady_clock::now();
    picture_.assign(static_cast<size_t>(width) * height * 3, 0);
    return true;
  }

  bool grab(RawPicture& out) override {
    const auto due = start_ + period_ * frame_;
    {
      std::unique_lock lock(mutex_);
      if (realtime_) wake_.wait_until(lock, due, [this] { return woken_; });
      if (woken_) return false;
    }
    // The stamp is the picture's place in time: its number times the period.
    const auto ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(period_ * frame_).count());
    draw_card(width_, height_, static_cast<uint16_t>(frame_), ms & 0xFFFFFF, picture_);
    out = RawPicture{RawFormat::Bgr24, width_, height_, picture_.data(), picture_.size(), ms};
    ++frame_;
    return true;
  }

  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_all();
  }

 private:
  const bool realtime_;
  int width_ = 0, height_ = 0;
  std::chrono::microseconds period_{100'000};
  std::chrono::steady_clock::time_point start_;
  int64_t frame_ = 0;
  std::vector<uint8_t> picture_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;  // guarded
};

}  // namespace

std::unique_ptr<VideoSource> make_pattern_source(bool realtime) { return std::make_unique<PatternSource>(realtime); }

}  // namespace camtap
