// Framing of a received stream that arrives cut at random points, as TCP
// hands it over: throughput in bytes and in packets per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "engine/transport/FrameSplitter.h"

namespace {

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> cuts;  // chunk sizes
  size_t packets = 0;
};

// Packets with bodies of 0..1024 bytes (mostly small, as chat traffic is),
// cut into chunks of 1..max_chunk bytes.
Stream make_stream(size_t max_chunk) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<uint32_t> small(0, 200), any(0, 1024);
  Stream s;
  while (s.bytes.size() < (4u << 20)) {
    const uint32_t len = (rng() % 4 == 0) ? any(rng) : small(rng);
    const uint8_t header[28] = {0,
                                0,
                                0,
                                0,
                                1,
                                0,
                                0,
                                0,
                                7,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(len),
                                static_cast<uint8_t>(len >> 8),
                                0,
                                0};
    s.bytes.insert(s.bytes.end(), header, header + 28);
    s.bytes.resize(s.bytes.size() + len, 0x5A);
    ++s.packets;
  }
  std::uniform_int_distribution<size_t> cut(1, max_chunk);
  for (size_t at = 0; at < s.bytes.size();) {
    const size_t n = std::min(cut(rng), s.bytes.size() - at);
    s.cuts.push_back(n);
    at += n;
  }
  return s;
}

void BM_FrameSplitter(benchmark::State& state) {
  const Stream s = make_stream(static_cast<size_t>(state.range(0)));
  size_t delivered = 0;
  for (auto _ : state) {
    transport::FrameSplitter splitter;
    std::span<const uint8_t> rest(s.bytes);
    for (size_t n : s.cuts) {
      splitter.Feed(rest.first(n), [&](const uint8_t* p, size_t size) {
        benchmark::DoNotOptimize(p);
        delivered += size > 0;
      });
      rest = rest.subspan(n);
    }
  }
  if (delivered != s.packets * state.iterations()) state.SkipWithError("lost packets");
  state.SetBytesProcessed(static_cast<int64_t>(s.bytes.size() * state.iterations()));
  state.counters["packets"] =
      benchmark::Counter(static_cast<double>(s.packets * state.iterations()), benchmark::Counter::kIsRate);
}
// Largest chunk: a small read, a typical socket read, a large one.
BENCHMARK(BM_FrameSplitter)->Arg(64)->Arg(1500)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
