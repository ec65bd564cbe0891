#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace media {

struct CaptureFormat {
  int rate = 22050;
  int channels = 2;
  int bits = 16;
};

// The newest captured buffer, handed from the device's thread to the encoder
// thread. Buffers are kept in chunks of exactly 1,024 frames (the encoder
// takes whole frames): longer ones are cut, shorter ones zero-padded, and each
// chunk replaces the one before. Storage is made once, when the stream opens,
// so the device's thread never allocates.
class LatestBufferStore {
 public:
  static constexpr size_t kChunkFrames = 1024;

  explicit LatestBufferStore(const CaptureFormat& format);

  // Device thread.
  void put(const uint8_t* data, size_t bytes);
  // Encoder thread: copies the newest chunk into `out` (resized once) when a
  // new one arrived since the last take; answers whether it did.
  bool take(std::vector<uint8_t>& out);
  // The same, waiting for a new chunk; false once interrupt() was called.
  bool wait_take(std::vector<uint8_t>& out);
  // Makes every waiting and later wait_take() answer false.
  void interrupt();

  size_t chunk_bytes() const { return chunk_bytes_; }
  uint64_t received() const;

 private:
  const size_t frame_bytes_;
  const size_t chunk_bytes_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> latest_;  // guarded
  bool fresh_ = false;           // guarded
  bool interrupted_ = false;     // guarded
  std::condition_variable arrived_;
  uint64_t received_ = 0;        // guarded
};

// A sound input feeding a store. Open at construction (the factory answers
// null when the device cannot be opened); start and stop may repeat.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  const CaptureFormat& format() const { return format_; }

 protected:
  CaptureFormat format_;
};

// Opens the input named by its display name, feeding the store it creates
// into `store` (made for the actual format). Null when it cannot be opened.
using CaptureFactory =
    std::function<std::unique_ptr<CaptureSource>(const std::u16string& display_name,
                                                 std::shared_ptr<LatestBufferStore>& store)>;

// What a test tone sounds like: sines of these frequencies (each at the same
// level, summed), optionally swelling slowly (a 4 s cycle between a quarter
// and full level).
struct ToneShape {
  std::vector<double> hz{1000.0};
  bool swell = false;
};

// A free-running tone (a 1 kHz sine unless shaped) at 22,050 Hz stereo
// 16-bit, one 1,024-frame buffer every `period` on its own thread.
class ToneSource final : public CaptureSource {
 public:
  ToneSource(std::shared_ptr<LatestBufferStore> store, std::chrono::microseconds period, ToneShape shape = {});
  ~ToneSource() override;
  void start() override;
  void stop() override;

 private:
  void run();
  std::shared_ptr<LatestBufferStore> store_;
  std::chrono::microseconds period_;
  const ToneShape shape_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded
  std::thread thread_;
  uint64_t frame_ = 0;  // the tone thread's own
};

// The Audio/Input setting's factory: "tone" (the test tones, in real time) or
// "portaudio" (the device of that display name, 22,050 Hz stereo 16-bit with
// 1,024-frame buffers where supported, else its own rate).
CaptureFactory settings_capture_factory();

}  // namespace media
