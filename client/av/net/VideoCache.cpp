#include "client/av/net/VideoCache.h"

#include <cstring>
#include <exception>
#include <string>

#include "client/av/net/MediaWire.h"
#include "platform/Clock.h"

namespace avnet {

TVideoCache::TVideoCache(std::unique_ptr<IVideoDecoder> decoder) : TVideoCache(std::move(decoder), Options{}) {}

TVideoCache::TVideoCache(std::unique_ptr<IVideoDecoder> decoder, Options options)
    : JitterCache(options.settings.cache_delay_ms, options.settings.video_restart_ms, options.settings.video_cache_max_items),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : platform::system_clock()),
      log_(options_.log ? options_.log : silent_media_log()),
      out_buf_(std::make_unique_for_overwrite<uint8_t[]>(kOutBufferSize)) {
  // The picture buffer is written before any of it is read: left unfilled,
  // its pages cost nothing until a frame is decoded.
  if (decoder && decoder->usable()) {
    decoder_ = std::move(decoder);
    decoder_->init();
    combiner_ = std::make_unique<TVideoCombinPackage>();
  }
}

TVideoCache::~TVideoCache() = default;

void TVideoCache::Open() {
  std::lock_guard lock(mutex_);
  reopen_locked();
  active_ = true;
}



void TVideoCache::reopen_locked() {
  list_.reset();
  frame_index_.reset();
  wait_key_ = true;
  // A frame half rebuilt before must not be finished by slices of the new
  // stream that happen to carry its number.
  if (combiner_) combiner_->Reset();
}

int32_t TVideoCache::AddSmallFrame(const uint8_t* AFrameData, int32_t ASize) {
  if (AFrameData == nullptr || ASize < kVideoHeaderSize) return -1;
  TVideoFramePackHeader h;
  std::memcpy(&h, AFrameData, sizeof h);
  if (int64_t{ASize} != int64_t{h.SmallPackSize.get()} + kVideoHeaderSize) return -1;
  return add({AFrameData, static_cast<size_t>(ASize)}, h.FrameTime, h.key(), clock_.tick_ms());
}

void TVideoCache::Step(uint32_t now) {
  for (uint32_t n = 0; n < options_.settings.video_slices_per_step; ++n) {
    std::shared_ptr<TOnVideoCacheOut> out;
    JitterList::Item item;
    bool restarted = false;
    {
      std::lock_guard lock(mutex_);
      if (!active_ || !on_out_) return;
      const Due due = take_due_locked(now, item);
      if (due == Due::NotYet) return;
      restarted = due == Due::Restarted;
      out = on_out_;
    }
    if (restarted) {
      log_->console("视频缓存:超出时间戳太多,重启");
      return;
    }
    try {
      take(item, *out);
    } catch (const std::exception& e) {
      log_->daily(std::string("parse video data error:") + e.what());
    } catch (...) {
      log_->daily("parse video data error:");
    }
  }
}

void TVideoCache::take(const JitterList::Item& item, const TOnVideoCacheOut& out) {
  if (!combiner_) return;  // no decoder: due slices are discarded
  int32_t size = 0;
  const uint8_t* frame = nullptr;
  if (!combiner_->CombinPackage(item.data.data(), static_cast<int32_t>(item.data.size()), size, frame)) return;
  TVideoFramePackHeader h;
  std::memcpy(&h, frame, sizeof h);
  const int32_t number = h.FrameIndex;
  if (!frame_index_) {
    frame_index_ = number;
  } else if (*frame_index_ >= number) {
    log_->console("过期数据，丢弃.上帧: " + std::to_string(*frame_index_) + ", 当前帧：" + std::to_string(number));
    return;
  } else {
    const int64_t expected = int64_t{*frame_index_} + 1;
    if (expected != number) {
      if (!wait_key_) {
        log_->console("丢失帧，上帧：" + std::to_string(expected) + ", 当前帧:" + std::to_string(number) +
                      ", 需要等待关键帧");
      }
      wait_key_ = true;
    }
    frame_index_ = number;
  }
  if (item.key) {
    log_->console("关键帧: " + std::to_string(number) + "，继续解码");
    wait_key_ = false;
  } else if (wait_key_) {
    log_->console("非关键帧: " + std::to_string(number) + "，丢弃");
    return;
  }
  const int32_t capacity = kOutBufferSize - kVideoHeaderSize;
  int32_t key = 0;
  const int32_t encoded = h.FrameSize;
  const int32_t n = decoder_->decode(frame + kVideoHeaderSize, encoded, out_buf_.get() + kVideoHeaderSize, capacity, key);
  if (n <= 0 || n > capacity) {
    log_->console("解码失败，等待关键帧");
    wait_key_ = true;
    return;
  }
  h.FrameSize = n;
  std::memcpy(out_buf_.get(), &h, sizeof h);
  out(out_buf_.get(), n + kVideoHeaderSize, frame + kVideoHeaderSize, encoded, item.key);
}




void TVideoCache::SetOnCacheOut(TOnVideoCacheOut fn) {
  auto p = fn ? std::make_shared<TOnVideoCacheOut>(std::move(fn)) : nullptr;
  std::lock_guard lock(mutex_);
  on_out_ = std::move(p);
}

}  // namespace avnet
