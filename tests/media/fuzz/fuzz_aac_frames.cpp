// Arbitrary bytes as a stream of raw AAC frames for a player with the
// spectrum on and a volume, over a sink that finishes blocks on demand. The
// first byte of each record is the frame length; a length byte's top bit
// also asks the sink to finish a block.
#include <cstddef>
#include <cstdint>

#include "media/wavegate/AudioPlayer.h"

namespace {

class ManualSink final : public media::AudioSink {
 public:
  explicit ManualSink(media::WaveOutRing& ring) : ring_(ring) {}
  void blocks_queued() override {}
  void finish_one() {
    if (!ring_.oldest().empty()) ring_.finish_oldest();
  }

 private:
  media::WaveOutRing& ring_;
};

int32_t g_sum = 0;
void levels(intptr_t, int32_t* block) {
  for (int i = 0; i < 23; ++i) g_sum += block[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualSink* sink = nullptr;
  media::AudioPlayer player([&sink](media::WaveOutRing& ring, const media::OutputFormat&) {
    auto s = std::make_unique<ManualSink>(ring);
    sink = s.get();
    return std::unique_ptr<media::AudioSink>(std::move(s));
  });
  player.init(22050, 2, 16, &levels, 0);
  player.set_spectrum(true);
  player.set_volume(size > 0 ? 50 + data[0] : 100);
  size_t at = size > 0 ? 1 : 0;
  while (at + 2 <= size) {
    const size_t length = (size_t{data[at]} << 8 | data[at + 1]) & 0x7FFF;
    const bool finish = (data[at] & 0x80) != 0;
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    player.play(data + at, static_cast<int32_t>(n));
    if (finish && sink != nullptr) sink->finish_one();
    at += n;
  }
  return 0;
}
