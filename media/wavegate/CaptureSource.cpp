/*
 * Brings captured sound from a device or tone thread to the encoder through a store that holds a
 * single chunk. Sources call put() and the encoder calls take() or wait_take(); a slow encoder
 * loses older chunks instead of falling behind. One mutex guards the chunk and its flags. The
 * factory creates the store together with the source, because the chunk size depends on the format
 * the device really gives.
 */
#include "media/wavegate/CaptureSource.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "media/wavegate/DeviceList.h"
#include "media/wavegate/PortAudio.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace media {

// The sizes build on one another, so the members must stay declared in this order. For 16-bit
// stereo a frame is 2 * 16 / 8 = 4 bytes and a chunk 4,096.
LatestBufferStore::LatestBufferStore(const CaptureFormat& format)
    : frame_bytes_(static_cast<size_t>(format.channels * format.bits / 8)),
      chunk_bytes_(frame_bytes_ * kChunkFrames),
      latest_(chunk_bytes_) {}

// Only the last chunk of a call survives, though each one is counted. With 4,096-byte chunks,
// 10,000 bytes count as three, and what stays is the final 1,808 bytes followed by 2,288 zeros.
// Null data changes nothing, and zero bytes wake waiters without a new chunk.
void LatestBufferStore::put(const uint8_t* data, size_t bytes) {
  if (data == nullptr) return;
  std::lock_guard lock(mutex_);
  for (size_t at = 0; at < bytes; at += chunk_bytes_) {
    const size_t n = std::min(chunk_bytes_, bytes - at);
    std::memcpy(latest_.data(), data + at, n);
    std::memset(latest_.data() + n, 0, chunk_bytes_ - n);
    fresh_ = true;
    ++received_;
  }
  arrived_.notify_all();
}

// Does not wait for a chunk. The output is sized before locking, so a first allocation does not
// hold up the device thread.
bool LatestBufferStore::take(std::vector<uint8_t>& out) {
  out.resize(chunk_bytes_);
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  std::memcpy(out.data(), latest_.data(), chunk_bytes_);
  fresh_ = false;
  return true;
}

bool LatestBufferStore::wait_take(std::vector<uint8_t>& out) {
  out.resize(chunk_bytes_);
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return fresh_ || interrupted_; });
  // An interrupt wins over a fresh chunk, and the flag is not reset, so the store stays
  // interrupted for good.
  if (interrupted_) return false;
  std::memcpy(out.data(), latest_.data(), chunk_bytes_);
  fresh_ = false;
  return true;
}

void LatestBufferStore::interrupt() {
  {
    // Set under the lock so that a waiter cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  arrived_.notify_all();
}

uint64_t LatestBufferStore::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

ToneSource::ToneSource(std::shared_ptr<LatestBufferStore> store, std::chrono::microseconds period, ToneShape shape)
    : store_(std::move(store)), period_(period), shape_(std::move(shape)) {
  format_ = CaptureFormat{22050, 2, 16};
}

ToneSource::~ToneSource() { stop(); }

// Joins an earlier thread first, so stop_ can be reset without the lock and two threads never
// share frame_. That counter is not reset, so a restarted tone continues its phase.
void ToneSource::start() {
  stop();
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void ToneSource::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The joinable test lets stop() run before any start() and more than once.
  if (thread_.joinable()) thread_.join();
}

void ToneSource::run() {
  std::vector<uint8_t> buffer(LatestBufferStore::kChunkFrames * 4);
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // The lock is released while samples are made and stored, so stop() can set its flag without
    // waiting for that work.
    lock.unlock();
    // Dividing by the number of tones keeps the sum within 16,384, well inside 16 bits: two tones
    // get 8,192 each. The max avoids a division by zero for an empty list, which gives silence.
    const double amplitude = 16384.0 / static_cast<double>(std::max<size_t>(shape_.hz.size(), 1));
    for (size_t i = 0; i < LatestBufferStore::kChunkFrames; ++i, ++frame_) {
      // Whole seconds wrapped away keep the phase exact for whole-hertz tones.
      const double t = static_cast<double>(frame_ % (22050 * 4)) / 22050.0;
      double v = 0;
      for (const double hz : shape_.hz) v += std::sin(2 * std::numbers::pi * hz * t);
      // Runs from 0.25 at t = 0 to 1.0 at t = 2. Its 4 s cycle equals the span after which t
      // wraps, so the level does not jump there.
      if (shape_.swell) v *= 0.625 - 0.375 * std::cos(2 * std::numbers::pi * t / 4);
      const auto s = static_cast<int16_t>(std::lround(amplitude * v));
      const auto u = static_cast<uint16_t>(s);
      for (int c = 0; c < 2; ++c) {
        buffer[i * 4 + c * 2] = static_cast<uint8_t>(u & 0xFF);
        buffer[i * 4 + c * 2 + 1] = static_cast<uint8_t>(u >> 8);
      }
    }
    store_->put(buffer.data(), buffer.size());
    lock.lock();
    // Sleeps for the period but wakes at once when stop() sets the flag.
    wake_.wait_for(lock, period_, [this] { return stop_; });
  }
}

namespace {

// A PortAudio input stream; its callback only copies into the store.
class PortAudioSource final : public CaptureSource {
 public:
  ~PortAudioSource() override {
    if (stream_ != nullptr) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  // Finds the device by the same "host API:device" name the device list builds, then settles the
  // format and opens the stream without starting it. The caller's store is set only on success.
  bool open(const std::u16string& display_name, std::shared_ptr<LatestBufferStore>& store) {
    if (!pa_.ok()) return false;
    PaDeviceIndex device = paNoDevice;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (info == nullptr || info->maxInputChannels <= 0) continue;
      const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
      const std::string display = std::string(api != nullptr ? api->name : "") + ":" + info->name;
      if (platform::from_utf8(display) == display_name) device = i;  // the later one, as in the map
    }
    if (device == paNoDevice) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);

    PaStreamParameters params{};
    params.device = device;
    params.channelCount = std::min(2, info->maxInputChannels);
    params.sampleFormat = paInt16;
    params.suggestedLatency = info->defaultLowInputLatency;
    double rate = 22050;
    unsigned long frames = LatestBufferStore::kChunkFrames;
    // A mono device always comes this way, since the preferred format needs two channels.
    if (params.channelCount != 2 || Pa_IsFormatSupported(&params, nullptr, rate) != paFormatIsSupported) {
      // The device keeps its own format; the encoder follows what it gives.
      rate = info->defaultSampleRate;
      frames = paFramesPerBufferUnspecified;
      if (Pa_IsFormatSupported(&params, nullptr, rate) != paFormatIsSupported) return false;
    }
    format_ = CaptureFormat{static_cast<int>(rate), params.channelCount, 16};
    // Must exist before the stream opens, because the callback writes to it through store_.
    store_ = std::make_shared<LatestBufferStore>(format_);
    if (Pa_OpenStream(&stream_, &params, nullptr, rate, frames, paNoFlag, &callback, this) != paNoError) {
      stream_ = nullptr;
      return false;
    }
    store = store_;
    return true;
  }

  void start() override {
    // The activity test makes a repeated start do nothing; stop() does the same the other way
    // round.
    if (stream_ != nullptr && Pa_IsStreamActive(stream_) != 1) Pa_StartStream(stream_);
  }
  void stop() override {
    if (stream_ != nullptr && Pa_IsStreamActive(stream_) == 1) Pa_StopStream(stream_);
  }

 private:
  static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioSource*>(user);
    // Frames become bytes by channels times 2 bytes a sample: 1,024 stereo frames are 4,096 bytes.
    // put() ignores a null input.
    self->store_->put(static_cast<const uint8_t*>(input),
                      frames * static_cast<unsigned long>(self->format_.channels) * 2);
    return paContinue;
  }

  PortAudioUse pa_;
  std::shared_ptr<LatestBufferStore> store_;
  PaStream* stream_ = nullptr;
};

}  // namespace

CaptureFactory settings_capture_factory() {
  return [](const std::u16string& display_name,
            std::shared_ptr<LatestBufferStore>& store) -> std::unique_ptr<CaptureSource> {
    const std::string input = platform::settings()->string("Audio", "Input", "portaudio");
    if (input == "tone") {
      ToneShape shape;
      if (display_name == kToneDisplayName)
        shape = ToneShape{{440.0}, true};
      else if (display_name == kMixDisplayName)
        shape = ToneShape{{440.0, 100.0}, false};
      else
        return nullptr;
      // The default format matches the one ToneSource sets for itself, so the chunk size fits its
      // buffers.
      store = std::make_shared<LatestBufferStore>(CaptureFormat{});
      // 1,024 frames at 22,050 Hz: about 46 ms a buffer.
      return std::make_unique<ToneSource>(store, std::chrono::microseconds(46440), std::move(shape));
    }
    if (input != "portaudio") return nullptr;
    auto source = std::make_unique<PortAudioSource>();
    if (!source->open(display_name, store)) return nullptr;
    return source;
  };
}

}  // namespace media
