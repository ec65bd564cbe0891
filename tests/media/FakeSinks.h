#pragma once

#include <memory>
#include <vector>

#include "media/wavegate/AudioSink.h"

namespace media_test {

// A sink whose blocks finish only when the test says so; what it finishes is
// kept as the PCM that "played".
class ManualSink final : public media::AudioSink {
 public:
  explicit ManualSink(media::WaveOutRing& ring) : ring_(ring) {}
  void blocks_queued() override { ++notified; }
  int finish(int blocks) {
    int n = 0;
    for (; n < blocks; ++n) {
      const auto b = ring_.oldest();
      if (b.empty()) break;
      played.insert(played.end(), b.begin(), b.end());
      ring_.finish_oldest();
    }
    return n;
  }
  void finish_all() { finish(media::WaveOutRing::kBlocks); }

  std::vector<uint8_t> played;
  int notified = 0;

 private:
  media::WaveOutRing& ring_;
};

// A factory that makes ManualSinks and lets the test reach the latest one.
struct ManualSinks {
  ManualSink* last = nullptr;
  media::SinkFactory factory() {
    return [this](media::WaveOutRing& ring, const media::OutputFormat& format) {
      this->format = format;
      auto sink = std::make_unique<ManualSink>(ring);
      last = sink.get();
      return std::unique_ptr<media::AudioSink>(std::move(sink));
    };
  }
  media::OutputFormat format;
};

}  // namespace media_test
