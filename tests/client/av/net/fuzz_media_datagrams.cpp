// Feeds arbitrary datagrams to a receiving channel core, the registration
// answer readers and both jitter caches, with scans and cache steps on a
// manual clock in between, and checks that what they hold stays bounded:
// fixed loss tables, capped caches, a combiner that never rebuilds past its
// buffer.
//
// Input: a sequence of records, each one byte of kind, two bytes of length
// (little-endian) and that many bytes (cut short at the end of the input).
//   kind % 6: 0 datagram to the core; 1 datagram to the answer readers;
//   2 payload to the audio cache; 3 payload to the video cache;
//   4 advance the clock by the first two bytes (ms) and scan and step;
//   5 payload sent by the core on the channel given by its first byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/av/net/AudioCache.h"
#include "client/av/net/ChannelCore.h"
#include "client/av/net/MediaWire.h"
#include "client/av/net/VideoCache.h"
#include "platform/Clock.h"

namespace {

struct CountingDecoder final : avnet::IVideoDecoder {
  bool usable() const override { return true; }
  void init() override {}
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    key = 0;
    if (len < 0 || len > avnet::kMaxFrameSize) std::abort();
    const int32_t n = len < capacity ? len : capacity;
    if (n > 0) std::memcpy(out, in, static_cast<size_t>(n));
    return len % 7 == 0 ? 0 : n;
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

// The video cache keeps two buffers of 230 KB; made for every input they
// cost far more than the input itself (fresh pages to map, fill and unmap).
// One cache serves the whole run: Open() forgets everything an input leaves
// behind (items, time base, frame numbers, the half-rebuilt frame), so each
// input still starts from a new cache's state.
struct Shared {
  platform::ManualClock clock;
  avnet::MediaSettings settings;
  std::unique_ptr<avnet::TVideoCache> video;
  Shared() {
    settings.audio_cache_max_items = 64;
    settings.video_cache_max_items = 64;
    avnet::TVideoCache::Options vo;
    vo.settings = settings;
    vo.clock = &clock;
    video = std::make_unique<avnet::TVideoCache>(std::make_unique<CountingDecoder>(), vo);
  }
};

Shared& shared() {
  static Shared* s = new Shared;  // never destroyed: lives for the whole run
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Shared& sh = shared();
  platform::ManualClock& clock = sh.clock;
  clock.set_tick(0xFFFF0000u);  // wraps during long inputs
  const avnet::MediaSettings& settings = sh.settings;
  // A short ring keeps each run cheap; the bounds checked do not depend on it.
  avnet::ChannelCore::Options co;
  co.block_count = 8;
  avnet::ChannelCore core(co);
  avnet::TAudioCache::Options ao;
  ao.settings = settings;
  ao.clock = &clock;
  ao.start_thread = false;
  avnet::TAudioCache audio(ao);
  avnet::TVideoCache& video = *sh.video;
  uint64_t out_bytes = 0;
  audio.SetOnAudioCacheOut([&](const uint8_t*, int32_t n) {
    check(n >= 16 && n <= 65535 + 16);
    out_bytes += static_cast<uint64_t>(n);
  });
  audio.SetOnAudioLostPack([](avnet::TAudioCache&, int32_t, int32_t num) { check(num > 0); });
  video.SetOnCacheOut([&](const uint8_t*, int32_t n, const uint8_t*, int32_t enc, bool) {
    check(n > 23 && n <= avnet::TVideoCache::kOutBufferSize);
    check(enc >= 0 && enc <= avnet::kMaxFrameSize);
    out_bytes += static_cast<uint64_t>(n);
  });
  audio.Open();
  video.Open();

  std::vector<avnet::ChannelCore::Request> requests;
  uint8_t answer[2048];
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t kind = data[at] % 6;
    size_t len = size_t{data[at + 1]} | size_t{data[at + 2]} << 8;
    at += 3;
    if (len > size - at) len = size - at;
    const uint8_t* p = data + at;
    at += len;
    const auto n = static_cast<uint32_t>(len);
    switch (kind) {
      case 0: {
        const auto r = core.Receive(p, n, 0x0100007F, 4000, clock.tick_ms(), answer);
        check(r.answer_size <= core.block_size());
        if (r.kind == avnet::ChannelCore::Kind::Data) {
          uint8_t ch = 0;
          const uint8_t* payload = nullptr;
          uint32_t psize = 0;
          check(avnet::ChannelCore::Extract(p, n, ch, payload, psize) && ch >= 1 && ch <= 32);
          const int32_t kind_of = avnet::payload_kind({payload, psize});
          if (kind_of == avnet::kAudioCmd) audio.AddSmallFrame(payload, static_cast<int32_t>(psize));
          if (kind_of == avnet::kVideoCmd) video.AddSmallFrame(payload, static_cast<int32_t>(psize));
        }
        break;
      }
      case 1: {
        const std::span<const uint8_t> b(p, n);
        if (auto a = avnet::read_exact<avnet::TSenderAnswer>(b, avnet::kCmdSenderAnswer)) check(n == 29);
        if (auto a = avnet::read_exact<avnet::TViewerAnswer>(b, avnet::kCmdViewerAnswer)) check(n == 218);
        break;
      }
      case 2:
        audio.AddSmallFrame(p, static_cast<int32_t>(n));
        break;
      case 3:
        video.AddSmallFrame(p, static_cast<int32_t>(n));
        break;
      case 4: {
        const uint32_t ms = n >= 2 ? (uint32_t{p[0]} | uint32_t{p[1]} << 8) : 30;
        clock.advance(std::chrono::milliseconds(ms));
        requests.clear();
        core.Scan(clock.tick_ms(), requests);
        check(requests.size() <= 32 * avnet::ChannelCore::kLossEntries);
        audio.Step(clock.tick_ms());
        video.Step(clock.tick_ms());
        break;
      }
      case 5:
        if (n >= 1) core.Send(p[0], p + 1, n - 1, answer);
        break;
    }
    check(audio.FrameCacheCount() <= settings.audio_cache_max_items);
    check(video.FrameCacheCount() <= settings.video_cache_max_items);
    for (uint32_t c = 1; c <= 32; ++c) check(core.missing(c) <= avnet::ChannelCore::kLossEntries);
  }
  (void)out_bytes;
  // The handler refers to this input's locals; the next input sets its own.
  video.SetOnCacheOut(nullptr);
  video.Close();
  return 0;
}
