/*
 * Accepts whole audio frames into the inherited jitter list and lets them out one per step,
 * reporting gaps in the frame numbers on the way. AddSmallFrame checks a frame's size and queues
 * it; Step takes at most one due item and passes it to the output handler. The worker thread calls
 * Step in a loop while the cache is active. List, handlers, frame number and flags share mutex_,
 * which Step releases before it calls a handler.
 */
#include "client/av/net/AudioCache.h"

#include "client/av/net/ThreadNames.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

#include "client/av/net/MediaWire.h"
#include "platform/Clock.h"

namespace avnet {

TAudioCache::TAudioCache() : TAudioCache(Options{}) {}

TAudioCache::TAudioCache(Options options)
    : JitterCache(options.settings.cache_delay_ms, options.settings.audio_restart_ms, options.settings.audio_cache_max_items),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : platform::system_clock()),
      log_(options_.log ? options_.log : silent_media_log()) {
  // The tag is captured on the constructing thread, so the worker is named after its creator.
  if (options_.start_thread) thread_ = std::thread([this, tag = CurrentMediaThreadTag()] {
    NameMediaThread(tag, "audio");
    run();
  });
}

TAudioCache::~TAudioCache() {
  {
    // Changed under the mutex so that run() cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard lock(mutex_);
    active_ = false;
    stop_ = true;
  }
  gate_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TAudioCache::Open() {
  {
    std::lock_guard lock(mutex_);
    reopen_locked();
    active_ = true;
  }
  gate_.notify_all();
}



// Forgetting the last index means the first frame after reopening is never counted as a loss. Open
// calls this with mutex_ held.
void TAudioCache::reopen_locked() {
  list_.reset();
  frame_index_.reset();
}

int32_t TAudioCache::AddSmallFrame(const uint8_t* AFrameData, int32_t ASize) {
  if (AFrameData == nullptr || ASize < kAudioHeaderSize) return -1;
  TAudioFramePackHeader h;
  std::memcpy(&h, AFrameData, sizeof h);
  // Added in 64 bits, because a FrameSize near the 32-bit maximum would overflow once the header
  // is added.
  if (int64_t{ASize} != int64_t{h.FrameSize.get()} + kAudioHeaderSize) return -1;
  return add({AFrameData, static_cast<size_t>(ASize)}, h.FrameTime, false, clock_.tick_ms());
}

void TAudioCache::Step(uint32_t now) {
  std::shared_ptr<TOnAudioCacheOut> out;
  std::shared_ptr<TOnAudioLostPack> lost;
  JitterList::Item item;
  int32_t lost_index = 0;
  int32_t lost_num = 0;
  bool restarted = false;
  {
    std::lock_guard lock(mutex_);
    // Without an output handler nothing is taken, so queued frames are not used up by steps.
    if (!active_ || !on_out_) return;
    const Due due = take_due_locked(now, item);
    if (due == Due::NotYet) return;
    restarted = due == Due::Restarted;
    if (!restarted) {
      TAudioFramePackHeader h;
      std::memcpy(&h, item.data.data(), sizeof h);
      const int32_t index = h.Index;
      // After frame 7, frame 10 gives expected 8, so the handler gets index 10, the frame that did
      // arrive, and a count of 2. A lower or repeated index reports nothing and becomes the new
      // base.
      const int64_t expected = frame_index_ ? int64_t{*frame_index_} + 1 : int64_t{index};
      if (expected < index) {
        lost = on_lost_;
        lost_index = index;
        // A hostile number can be further ahead than a count can say.
        lost_num = static_cast<int32_t>(std::min<int64_t>(int64_t{index} - expected, INT32_MAX));
      }
      frame_index_ = index;
      out = on_out_;
    }
  }
  if (restarted) {
    log_->console("音频缓存:超时间戮太多,重启");
    return;
  }
  if (lost) {
    log_->console("音频包丢失");
    (*lost)(*this, lost_index, lost_num);
  }
  (*out)(item.data.data(), static_cast<int32_t>(item.data.size()));
}




void TAudioCache::SetOnAudioCacheOut(TOnAudioCacheOut fn) {
  // Held by shared pointer so that Step can copy it under the lock and still call it if another
  // thread replaces it meanwhile.
  auto p = fn ? std::make_shared<TOnAudioCacheOut>(std::move(fn)) : nullptr;
  std::lock_guard lock(mutex_);
  on_out_ = std::move(p);
}

void TAudioCache::SetOnAudioLostPack(TOnAudioLostPack fn) {
  auto p = fn ? std::make_shared<TOnAudioLostPack>(std::move(fn)) : nullptr;
  std::lock_guard lock(mutex_);
  on_lost_ = std::move(p);
}

void TAudioCache::run() {
  const auto period = std::chrono::milliseconds(options_.settings.cache_step_ms);
  std::unique_lock lock(mutex_);
  for (;;) {
    gate_.wait(lock, [this] { return stop_ || active_; });
    if (stop_) return;
    lock.unlock();
    try {
      Step(clock_.tick_ms());
    } catch (...) {
      // A failing handler loses this step only.
    }
    lock.lock();
    gate_.wait_for(lock, period, [this] { return stop_; });
    if (stop_) return;
  }
}

}  // namespace avnet
