/*
 * Runs the capture side: an input source and an encoder thread share a buffer store, from which
 * the thread takes PCM, optionally analyses it, encodes it and calls the user back. AudioCapture
 * owns both ends and replaces them in init, which has to come before start for anything to flow.
 * Stopping is a flag plus a wake-up, so delays and polling pauses end early.
 */
#include "media/wavegate/AudioCapture.h"

#include "platform/Clock.h"
#include "platform/Settings.h"

namespace media {

AudioEncoderThread::AudioEncoderThread(std::shared_ptr<LatestBufferStore> store, const CaptureFormat& format,
                                       std::chrono::milliseconds start_delay, std::chrono::milliseconds poll)
    : store_(std::move(store)), start_delay_(start_delay), poll_(poll) {
  // With another sample size or a failed open the thread still takes buffers and can analyse them,
  // but delivers no frames.
  encoder_ok_ = format.bits == 16 && encoder_.open(format.rate, format.channels);
  const auto align = static_cast<uint16_t>(format.channels * format.bits / 8);
  analysis_format_ = WaveFormat{1, static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.rate),
                                static_cast<uint32_t>(format.rate) * align, align, static_cast<uint16_t>(format.bits)};
  // send reads 1,024 samples a channel from this copy, so a stereo chunk must hold at least 4,096
  // bytes.
  copy_.resize(store_->chunk_bytes());
  output_.resize(encoder_.max_output());
}

// The thread uses the members of this object, and destroying a joinable std::thread would
// terminate the program.
AudioEncoderThread::~AudioEncoderThread() {
  request_stop();
  join();
}

void AudioEncoderThread::start() {
  std::unique_lock lock(mutex_);
  if (thread_.joinable() && !stop_) return;  // already running
  // The lock is released for the join because the old thread needs it in wait to see the stop
  // flag. The flag is cleared only after that thread has ended, or it could miss the request and
  // run on.
  lock.unlock();
  join();
  lock.lock();
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void AudioEncoderThread::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void AudioEncoderThread::join() {
  // Must not be reached from the frame callback, which runs on this very thread.
  if (thread_.joinable()) thread_.join();
}

// Answers whether to carry on; a zero period only checks the flag.
bool AudioEncoderThread::wait(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  if (period.count() > 0) wake_.wait_for(lock, period, [this] { return stop_; });
  return !stop_;
}

void AudioEncoderThread::run() {
  if (!wait(start_delay_)) return;
  do {
    // With no polling pause, an idle pass gives up its time slice instead of spinning.
    if (!pass() && poll_.count() == 0) std::this_thread::yield();
  } while (wait(poll_));
}

bool AudioEncoderThread::pass() {
  // While paused the store is not emptied, because the volume test comes first.
  if (volume_.load(std::memory_order_relaxed) <= 0 || !store_->take(copy_)) return false;
  if (spectrum_.load(std::memory_order_relaxed))
    analyser_.analyse(copy_.data(), copy_.size(), analysis_format_, block_.data());
  if (encoder_ok_ && encoder_.send(reinterpret_cast<const int16_t*>(copy_.data()))) {
    for (size_t n = encoder_.receive(output_); n > 0; n = encoder_.receive(output_)) {
      if (callback_ == nullptr) continue;
      callback_(output_.data(), static_cast<int32_t>(n), platform::GetTickCount(), 0, user_, block_.data());
      // The levels go out with one packet only; further packets from the same chunk carry zeros.
      // If the encoder yields nothing, the levels stay for a later packet.
      block_.fill(0);
    }
  }
  return true;
}

AudioCapture::Options AudioCapture::settings_options() {
  const auto s = platform::settings();
  Options o;
  o.inputs = [] { return system_device_map(kInputDevices); };
  o.open = settings_capture_factory();
  o.start_delay = s->milliseconds("Timing", "CaptureStartDelayMs", std::chrono::milliseconds(600));
  o.poll = s->milliseconds("Timing", "CapturePollMs", std::chrono::milliseconds(10));
  return o;
}

AudioCapture::AudioCapture(Options options) : options_(std::move(options)) {}

AudioCapture::~AudioCapture() {
  // The source is stopped first so that nothing feeds the store while the thread winds down.
  stop();
  thread_.reset();  // joins
  source_.reset();
}

bool AudioCapture::init(int32_t index, FrameCallback callback, intptr_t user) {
  const DeviceMap inputs = options_.inputs ? options_.inputs() : DeviceMap{};
  // The index is a position in the map's own order, and the list is fetched anew on each init.
  if (index < 0 || static_cast<size_t>(index) >= inputs.size()) return false;
  const std::u16string display_name = std::next(inputs.begin(), index)->first;

  // The running capture ends before anything it reads is replaced.
  if (source_) source_->stop();
  if (thread_) {
    thread_->request_stop();
    // Joined explicitly, since the thread object survives if the new input cannot be opened and
    // its destructor would not run here.
    thread_->join();
  }
  source_.reset();

  std::shared_ptr<LatestBufferStore> store;
  auto source = options_.open ? options_.open(display_name, store) : nullptr;
  if (source && store) {
    // A new thread object starts with its default volume and spectrum switch; values set on the
    // earlier one are not carried over. It stays idle until start.
    auto thread = std::make_unique<AudioEncoderThread>(store, source->format(), options_.start_delay, options_.poll);
    source_ = std::move(source);
    thread_ = std::move(thread);
  }
  // An input that cannot be opened leaves the earlier (stopped) thread, which
  // nothing feeds any more.
  if (thread_) thread_->set_callback(callback, user);
  return true;
}

bool AudioCapture::start() {
  if (source_) source_->start();
  if (thread_) thread_->start();
  return true;
}

bool AudioCapture::stop() {
  if (source_) source_->stop();
  // Only asks the thread to end without waiting, so a callback already under way may finish after
  // this returns.
  if (thread_) thread_->request_stop();
  return true;
}

int32_t AudioCapture::volume() const { return thread_ ? thread_->volume() : 0; }

void AudioCapture::set_volume(int32_t value) {
  if (thread_) thread_->set_volume(value);
}

void AudioCapture::set_spectrum(bool on) {
  if (thread_) thread_->set_spectrum(on);
}

}  // namespace media
