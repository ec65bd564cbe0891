#pragma once

// The receiving side's video jitter cache: holds slices for a fixed delay in
// the sender's time order, puts due slices back together into frames,
// decodes them and hands each picture out. After a loss, or a decoding
// failure, it waits for the next key frame. The client's 30 ms timer drives
// Step(now).
//
// Threads: AddSmallFrame on the relay socket's receive thread; Open, Close,
// Step and the output handler one at a time (the receive engine steps on
// its decode thread and waits for a step in flight before Open and Close).
// No lock is held across the decoder or the handler.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "client/av/net/JitterList.h"
#include "client/av/net/MediaLog.h"
#include "client/av/net/MediaSettings.h"
#include "client/av/net/VideoDecoder.h"
#include "client/av/net/VideoSlices.h"

namespace platform {
class Clock;
}

namespace avnet {

class TVideoCache : public JitterCache {
 public:
  // (decoded frame: header + picture, its size, the encoded frame, its size, key)
  using TOnVideoCacheOut = std::function<void(const uint8_t* AFrameData, int32_t ASize, const uint8_t* AFrameYuanData,
                                              int32_t AYuanSize, bool IsKeyFrame)>;

  struct Options {
    MediaSettings settings;
    const platform::Clock* clock = nullptr;  // null: the system clock
    std::shared_ptr<MediaLog> log;           // null: silent
  };

  static constexpr int32_t kOutBufferSize = 230700;

  // A decoder that is not usable is dropped, and the cache then discards
  // due slices instead of rebuilding frames.
  explicit TVideoCache(std::unique_ptr<IVideoDecoder> decoder);
  TVideoCache(std::unique_ptr<IVideoDecoder> decoder, Options options);
  ~TVideoCache();
  TVideoCache(const TVideoCache&) = delete;
  TVideoCache& operator=(const TVideoCache&) = delete;

  void Open();

  // The list index of the new slice, or -1 when refused.
  int32_t AddSmallFrame(const uint8_t* AFrameData, int32_t ASize);

  // One output step at local tick `now`: releases every due slice, at most
  // `video_slices_per_step` of them.
  void Step(uint32_t now);

  void SetOnCacheOut(TOnVideoCacheOut fn);

  bool has_decoder() const { return decoder_ != nullptr; }
  bool waiting_for_key_frame() const { return wait_key_; }

 private:
  void reopen_locked() override;
  void take(const JitterList::Item& item, const TOnVideoCacheOut& out);

  const Options options_;
  const platform::Clock& clock_;
  const std::shared_ptr<MediaLog> log_;
  std::unique_ptr<IVideoDecoder> decoder_;
  std::unique_ptr<TVideoCombinPackage> combiner_;
  std::unique_ptr<uint8_t[]> out_buf_;

  std::shared_ptr<TOnVideoCacheOut> on_out_;

  // Output-thread state (Open, Close and Step only).
  std::optional<int32_t> frame_index_;
  bool wait_key_ = true;

};

}  // namespace avnet
