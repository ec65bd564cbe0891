#pragma once

// The receiving side's audio jitter cache: holds audio frames for a fixed
// delay, puts them in the sender's time order and releases one per step on
// the local clock. An output thread runs the steps every 30 ms while the
// cache is open; Step(now) is public so tests drive it by hand.
//
// Threads: AddSmallFrame on the relay socket's receive thread; the output
// handlers on the output thread (or the caller of Step); Open, Close and the
// setters on any thread. No lock is held across a handler.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "client/av/net/JitterList.h"
#include "client/av/net/MediaLog.h"
#include "client/av/net/MediaSettings.h"

namespace platform {
class Clock;
}

namespace avnet {

class TAudioCache : public JitterCache {
 public:
  using TOnAudioCacheOut = std::function<void(const uint8_t* AFrameData, int32_t ASize)>;
  using TOnAudioLostPack = std::function<void(TAudioCache& ASender, int32_t ALostIndex, int32_t ALostNum)>;

  struct Options {
    MediaSettings settings;
    const platform::Clock* clock = nullptr;  // null: the system clock
    std::shared_ptr<MediaLog> log;           // null: silent
    bool start_thread = true;                // false: only Step() releases frames
  };

  TAudioCache();
  explicit TAudioCache(Options options);
  ~TAudioCache();
  TAudioCache(const TAudioCache&) = delete;
  TAudioCache& operator=(const TAudioCache&) = delete;

  void Open();

  // The list index of the new item, or -1 when refused (inactive, malformed,
  // duplicate time, late, cache full).
  int32_t AddSmallFrame(const uint8_t* AFrameData, int32_t ASize);

  // One output step at local tick `now`.
  void Step(uint32_t now);

  void SetOnAudioCacheOut(TOnAudioCacheOut fn);
  void SetOnAudioLostPack(TOnAudioLostPack fn);


 private:
  void run();
  void reopen_locked() override;

  const Options options_;
  const platform::Clock& clock_;
  const std::shared_ptr<MediaLog> log_;

  std::condition_variable gate_;
  bool stop_ = false;
  std::optional<int32_t> frame_index_;
  std::shared_ptr<TOnAudioCacheOut> on_out_;
  std::shared_ptr<TOnAudioLostPack> on_lost_;

  std::thread thread_;
};

}  // namespace avnet
