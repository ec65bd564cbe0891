// Feeds arbitrary encoded frames to one decoder, and arbitrary slices to a
// video cache whose decoder is the real one and whose pictures go to a
// display model, with cache steps on a manual clock in between. Every
// decode answers no picture or exactly one 320 x 240 picture and writes
// nothing past it.
//
// Input: records of one byte of kind, two bytes of length (little-endian)
// and that many bytes (cut short at the end of the input).
//   kind % 3: 0 a frame to the decoder; 1 a slice to the video cache;
//   2 advance the clock by the first two bytes (ms) and step the cache.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/av/core/VideoDisplayModel.h"
#include "client/av/net/VideoCache.h"
#include "outside/codec/H264Decoder.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kCanary = 0x5A;

void check(bool ok) {
  if (!ok) std::abort();
}

// The decoder library's decoder as the cache's decoder, checking each call.
struct CheckedDecoder final : avnet::IVideoDecoder {
  std::unique_ptr<codec::H264Decoder> d = codec::H264Decoder::create(921600);
  bool usable() const override { return d != nullptr; }
  void init() override {}
  int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) override {
    check(capacity >= codec::kPictureBytes);
    const int32_t n = d->decode(in, len, out, key);
    check(n <= 0 || n == codec::kPictureBytes);
    return n;
  }
};

struct Shared {
  platform::ManualClock clock{1'000'000};
  av::VideoDisplayModel display;
  std::unique_ptr<avnet::TVideoCache> cache;
  std::vector<uint8_t> out = std::vector<uint8_t>(codec::kPictureBytes + 277, kCanary);
  Shared() {
    avnet::TVideoCache::Options o;
    o.clock = &clock;
    o.settings.cache_delay_ms = 100;
    cache = std::make_unique<avnet::TVideoCache>(std::make_unique<CheckedDecoder>(), o);
    cache->SetOnCacheOut([this](const uint8_t* p, int32_t n, const uint8_t*, int32_t, bool) {
      check(n == codec::kPictureBytes + 23);
      display.AddFrame(p + 23, n - 23);
      std::vector<uint8_t> pic;
      display.TakePaint(240, true, pic);
    });
    display.SetHost(320, 240, true);
    display.Open();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Shared s;
  // Each input starts with fresh decoders' state as far as it matters: a new
  // decoder for frames, and a reopened cache.
  auto decoder = codec::H264Decoder::create(921600);
  check(decoder != nullptr);
  s.cache->Open();
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t kind = data[at] % 3;
    size_t len = data[at + 1] | (size_t{data[at + 2]} << 8);
    at += 3;
    if (len > size - at) len = size - at;
    const uint8_t* p = data + at;
    at += len;
    if (kind == 0) {
      int32_t key = 0;
      std::memset(s.out.data() + codec::kPictureBytes, kCanary, s.out.size() - codec::kPictureBytes);
      const int32_t n = decoder->decode(p, static_cast<int32_t>(len), s.out.data(), key);
      check(n <= 0 || n == codec::kPictureBytes);
      for (size_t i = codec::kPictureBytes; i < s.out.size(); ++i) check(s.out[i] == kCanary);
    } else if (kind == 1) {
      s.cache->AddSmallFrame(p, static_cast<int32_t>(len));
    } else {
      const uint32_t ms = len >= 2 ? (p[0] | (uint32_t{p[1]} << 8)) : 30;
      s.clock.advance(std::chrono::milliseconds(ms));
      s.cache->Step(s.clock.tick_ms());
    }
  }
  s.cache->Close();
  return 0;
}
