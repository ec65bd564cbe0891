#include "tests/peer/DemoMedia.h"

#include <algorithm>

#include "platform/Clock.h"
#include "tests/peer/MediaBytes.h"

namespace fakepeer {

namespace {
using Steady = std::chrono::steady_clock;
constexpr auto kScanEvery = std::chrono::milliseconds(100);
constexpr auto kSenderQuiet = std::chrono::seconds(2);
}  // namespace

DemoMedia::DemoMedia(const DemoMediaData& data) : data_(data), video_(320, 240, data.key_every), audio_(data.tone_hz) {
  thread_ = std::thread([this] { loop(); });
}

DemoMedia::~DemoMedia() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DemoMedia::loop() {
  auto next_scan = Steady::now();
  auto next_audio = next_scan;
  auto next_video = next_scan + std::chrono::milliseconds(5);
  auto sender_heard = Steady::time_point{};
  uint64_t sender_packets = 0;
  int32_t audio_index = 0;
  const auto started = next_scan;
  // Frame times strictly increase, a slice's time one past the one before.
  uint32_t last_time = platform::system_clock().tick_ms() - 1;
  const auto times = [&](uint32_t count) {
    const uint32_t tick = platform::system_clock().tick_ms();
    const uint32_t first = static_cast<int32_t>(tick - last_time) > 0 ? tick : last_time + 1;
    last_time = first + count - 1;
    return first;
  };
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    const auto now = Steady::now();
    if (const uint64_t p = centre_.data_packets(); p != sender_packets) {
      sender_packets = p;
      sender_heard = now;
    }
    const bool studio = sender_heard == Steady::time_point{} || now - sender_heard > kSenderQuiet;
    if (now >= next_scan) {
      centre_.Scan(platform::system_clock().tick_ms());
      next_scan += kScanEvery;
    }
    if (now >= next_audio) {
      const auto aac = audio_.next();
      if (studio && !aac.empty()) relay_.SourcePayload(static_cast<uint8_t>(kAudioChannel), audio_frame_of(audio_index++, times(1), aac));
      next_audio += data_.audio_every;
    }
    if (now >= next_video) {
      // The stamp: milliseconds since the demo started, 24 bits.
      const auto ms = static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count() & 0xFFFFFF);
      const LecturerVideo::Frame f = video_.next(ms);
      if (studio) {
        const auto slices = video_slices_of(f.number, times(static_cast<uint32_t>(f.data.size() / 900 + 1)), f.key, f.data);
        for (const Bytes& slice : slices) relay_.SourcePayload(static_cast<uint8_t>(kVideoChannel), slice);
      }
      next_video += data_.video_every;
    }
    lock.lock();
    wake_.wait_until(lock, std::min({next_scan, next_audio, next_video}), [this] { return stop_; });
  }
}

}  // namespace fakepeer
