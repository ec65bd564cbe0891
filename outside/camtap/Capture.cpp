#include "outside/camtap/Capture.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "media/spectrum/SpectrumAnalyzer.h"
#include "media/wavegate/AacEncoder.h"
#include "media/wavegate/DeviceList.h"
#include "outside/camtap/H264Encoder.h"
#include "outside/camtap/VideoConvert.h"
#include "platform/Text.h"

namespace camtap {

namespace {

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::u16string text_of(const char16_t* s) {
  std::u16string out;
  for (; *s != 0 && out.size() < 4096; ++s) out.push_back(*s);
  return out;
}

// The audio inputs in index order, as the audio library and the settings
// dialog list them.
std::vector<std::pair<std::u16string, std::u16string>> audio_inputs() {
  const media::DeviceMap map = media::system_device_map(media::kInputDevices);
  return {map.begin(), map.end()};
}

void copy_name(const std::u16string& name, char16_t* out) {
  size_t n = std::min(name.size(), kNameUnits - 1);
  // A high surrogate whose partner would not fit is left out too.
  if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
  std::copy_n(name.begin(), n, out);
  out[n] = 0;
}

}  // namespace

Capture::Capture(Callbacks callbacks) : callbacks_(callbacks) {}

Capture::~Capture() { stop(); }

int32_t Capture::device_count(int32_t type) const {
  if (type == CAMTAP_VIDEO) return static_cast<int32_t>(video_devices().size());
  if (type == CAMTAP_AUDIO) return static_cast<int32_t>(audio_inputs().size());
  return 0;
}

bool Capture::device_name(int32_t index, char16_t* out, int32_t type) const {
  if (out == nullptr || (type != CAMTAP_VIDEO && type != CAMTAP_AUDIO)) return false;
  out[0] = 0;
  if (index < 0) return true;
  if (type == CAMTAP_VIDEO) {
    const auto devices = video_devices();
    if (static_cast<size_t>(index) < devices.size()) copy_name(devices[static_cast<size_t>(index)].name, out);
  } else {
    const auto inputs = audio_inputs();
    if (static_cast<size_t>(index) < inputs.size()) copy_name(inputs[static_cast<size_t>(index)].second, out);
  }
  return true;
}

bool Capture::set_video(int32_t width, int32_t height, int32_t frame_rate, const char16_t* device) {
  std::optional<VideoChoice> choice;
  if (device != nullptr && width >= 320 && width <= 640 && height >= 240 && height <= 480 && frame_rate >= 1 &&
      frame_rate <= 30 && width % 2 == 0 && height % 2 == 0) {
    const std::u16string name = text_of(device);
    for (const VideoDevice& d : video_devices())
      if (d.name == name) choice = VideoChoice{d, width, height, frame_rate};
  }
  std::lock_guard lock(mutex_);
  video_ = choice;
  return choice.has_value();
}

bool Capture::set_audio(int32_t channels, int32_t rate, int32_t bits, const char16_t* device) {
  std::optional<std::u16string> choice;
  if (device != nullptr && channels == 2 && rate == 22050 && bits == 16) {
    const std::u16string name = text_of(device);
    const auto inputs = audio_inputs();
    // Decimal text is an index; anything else a name (friendly or display).
    const bool digits = !name.empty() && name.size() <= 6 &&
                        std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
      const size_t index = std::stoul(platform::to_utf8(name));
      if (index < inputs.size()) choice = inputs[index].first;
    } else {
      for (const auto& [display, friendly] : inputs)
        if (name == display || name == friendly) choice = display;
    }
  }
  std::lock_guard lock(mutex_);
  audio_ = choice;
  return choice.has_value();
}

bool Capture::set_url(const char* url) {
  std::string text = url != nullptr ? std::string(url) : std::string();
  std::lock_guard lock(mutex_);
  url_ = std::move(text);
  // Nothing is published: only "no address" is a success.
  return url_.empty();
}

std::string Capture::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

bool Capture::start() {
  std::lock_guard lock(mutex_);
  const bool video = start_video_locked();
  const bool audio = start_audio_locked();
  return video || audio;
}

void Capture::stop() {
  std::lock_guard lock(mutex_);
  stop_video_locked();
  stop_audio_locked();
}

bool Capture::start_video() {
  std::lock_guard lock(mutex_);
  return start_video_locked();
}

void Capture::stop_video() {
  std::lock_guard lock(mutex_);
  stop_video_locked();
}

bool Capture::start_audio() {
  std::lock_guard lock(mutex_);
  return start_audio_locked();
}

void Capture::stop_audio() {
  std::lock_guard lock(mutex_);
  stop_audio_locked();
}

bool Capture::video_running() const {
  std::lock_guard lock(mutex_);
  return video_thread_.joinable();
}

bool Capture::audio_running() const {
  std::lock_guard lock(mutex_);
  return audio_thread_.joinable();
}

// What a video thread owns, opened before the thread starts.
struct Capture::VideoRun {
  std::shared_ptr<VideoSource> source;
  H264Encoder encoder;
  FrameConverter converter;
  std::vector<uint8_t> preview = std::vector<uint8_t>(kPreviewBytes);
};

struct Capture::AudioRun {
  std::unique_ptr<media::CaptureSource> source;
  std::shared_ptr<media::LatestBufferStore> store;
  media::AacEncoder encoder;
};

bool Capture::start_video_locked() {
  if (video_thread_.joinable()) return true;
  if (!video_) return false;
  auto run = std::make_unique<VideoRun>();
  run->source = open_video_source(video_->device);
  if (!run->source || !run->source->open(video_->width, video_->height, video_->frame_rate) ||
      !run->encoder.open(video_->width, video_->height, video_->frame_rate))
    return false;
  video_source_ = run->source;
  video_stop_ = false;
  video_thread_ = std::thread([this, r = std::move(run)]() mutable { run_video(std::move(r)); });
  return true;
}

void Capture::stop_video_locked() {
  if (!video_thread_.joinable()) return;
  video_stop_ = true;
  video_source_->wake();
  video_thread_.join();
  video_source_.reset();
}

bool Capture::start_audio_locked() {
  if (audio_thread_.joinable()) return true;
  if (!audio_) return false;
  auto run = std::make_unique<AudioRun>();
  run->source = media::settings_capture_factory()(*audio_, run->store);
  if (!run->source || !run->store) return false;
  const media::CaptureFormat format = run->source->format();
  if (!run->encoder.open(format.rate, format.channels, media::AacEncoder::low_complexity_64k())) return false;
  audio_store_ = run->store;
  audio_thread_ = std::thread([this, r = std::move(run)]() mutable { run_audio(std::move(r)); });
  return true;
}

void Capture::stop_audio_locked() {
  if (!audio_thread_.joinable()) return;
  audio_store_->interrupt();
  audio_thread_.join();
  audio_store_.reset();
}

void Capture::run_video(std::unique_ptr<VideoRun> run) {
  VideoSource& source = *run->source;
  RawPicture raw;
  const int64_t start = now_ms();
  const auto deliver = [&](const uint8_t* data, size_t size, bool key) {
    if (callbacks_.video != nullptr)
      callbacks_.video(data, static_cast<uint32_t>(size), start + raw.ms, key ? 1 : 0, callbacks_.user);
  };
  while (!video_stop_.load(std::memory_order_acquire) && source.grab(raw)) {
    const bool want_preview = callbacks_.rgb != nullptr;
    uint8_t* preview = want_preview ? run->preview.data() : nullptr;
    if (!run->converter.convert(raw.format, raw.data, raw.size, raw.width, raw.height, run->encoder.picture(), preview))
      continue;
    run->encoder.encode(deliver);
    if (want_preview) callbacks_.rgb(preview, static_cast<uint32_t>(kPreviewBytes), callbacks_.user);
  }
}

void Capture::run_audio(std::unique_ptr<AudioRun> run) {
  const media::CaptureFormat format = run->source->format();
  media::SpectrumAnalyzer analyser;
  const media::WaveFormat wave{1, static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.rate),
                               static_cast<uint32_t>(format.rate * format.channels * 2),
                               static_cast<uint16_t>(format.channels * 2), 16};
  std::array<int32_t, media::kSpectrumSlots> block{};
  std::array<int32_t, kLevelCount> levels{};
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> out(run->encoder.max_output());
  run->source->start();
  // The thread sleeps on the store until the source hands over a buffer.
  while (run->store->wait_take(pcm)) {
    block.fill(0);
    analyser.analyse(pcm.data(), pcm.size(), wave, block.data());
    std::copy_n(block.begin(), kLevelCount, levels.begin());
    if (!run->encoder.send(reinterpret_cast<const int16_t*>(pcm.data()))) continue;
    for (size_t n = run->encoder.receive(out); n > 0; n = run->encoder.receive(out)) {
      if (callbacks_.audio != nullptr)
        callbacks_.audio(out.data(), static_cast<uint32_t>(n), now_ms(), levels.data(), callbacks_.user);
    }
  }
  run->source->stop();
}

}  // namespace camtap
