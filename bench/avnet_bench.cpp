// The media transport: datagrams through the channel layer on loopback
// against a plain sendto/recvfrom loop, slicing and reassembly per frame,
// and the cost of one loss scan with every loss table full.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "client/av/net/BufferUdp.h"
#include "client/av/net/ChannelCore.h"
#include "client/av/net/VideoSlices.h"

namespace {

// Measures throughput of the channel layer against raw UDP sockets, then the CPU cost of slicing
// and of loss scanning without a network. The two loopback runs share one scheme: send a round of
// kBatch datagrams, then block in wait_count until the receiving side has counted them, so at most
// one round is in flight. Both put the same number of bytes in a datagram, which makes their rates
// comparable. The other two runs call the slicing classes and ChannelCore directly on one thread.
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first octet lowest
constexpr int kBatch = 64;                  // datagrams in flight per round

// Waits until `n` datagrams have arrived, yielding.
bool wait_count(const std::atomic<int64_t>& got, int64_t n) {
  // The spin limit turns a lost datagram into a false result rather than an endless wait.
  for (long spins = 0; spins < 200000000L; ++spins) {
    // Acquire pairs with the release increments of the receiving callbacks.
    if (got.load(std::memory_order_acquire) >= n) return true;
    std::this_thread::yield();
  }
  return false;
}

void BM_ChannelLayerLoopback(benchmark::State& state) {
  const auto payload_size = static_cast<int32_t>(state.range(0));
  avnet::TBufferUDP::Options o;
  // With no scan thread, background loss scans stay out of the timing.
  o.start_scan_thread = false;
  avnet::TBufferUDP sender(o), receiver(o);
  std::atomic<int64_t> got{0};
  receiver.SetOnReadBufferPack([&](uint32_t, uint16_t, const uint8_t*, int32_t) {
    got.fetch_add(1, std::memory_order_release);
  });
  sender.SetActive(true);
  receiver.SetActive(true);
  std::vector<uint8_t> payload(static_cast<size_t>(payload_size), 0x5A);
  int64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // Alternates between channels 1 and 2, so a round of 64 gives each channel 32 datagrams.
      sender.SendBufferPack(1 + static_cast<uint32_t>(i % 2), kLoopback, receiver.Port(), payload.data(), payload_size);
    }
    sent += kBatch;
    if (!wait_count(got, sent)) {
      state.SkipWithError("datagrams lost on loopback");
      // SkipWithError does not leave the loop by itself; the break has to.
      break;
    }
  }
  state.SetItemsProcessed(sent);
  // The 11 bytes are the channel header: a 934-byte payload counts as 945.
  state.SetBytesProcessed(sent * (payload_size + 11));
}
// Real time, because much of the work and waiting falls outside the CPU time of the benchmark
// thread.
BENCHMARK(BM_ChannelLayerLoopback)->Arg(934)->Arg(400)->UseRealTime();

void BM_PlainUdpLoopback(benchmark::State& state) {
  // Adds the channel layer's 11 header bytes to match its datagram size.
  const auto size = static_cast<size_t>(state.range(0)) + 11;
  const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Room for a whole round: 64 datagrams of 945 bytes carry 60480 bytes.
  int buf = 262144;
  ::setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The bind used port 0, so the system picked one; getsockname writes it into `a`, which is then
  // the destination of each sendto.
  socklen_t len = sizeof a;
  ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
  std::atomic<int64_t> got{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::vector<uint8_t> in(2048);
    while (!done.load()) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      if (::recvfrom(rx, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl) > 0) {
        got.fetch_add(1, std::memory_order_release);
      }
    }
  });
  std::vector<uint8_t> out(size, 0x5A);
  int64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      ::sendto(tx, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    sent += kBatch;
    if (!wait_count(got, sent)) {
      state.SkipWithError("datagrams lost on loopback");
      break;
    }
  }
  // Set before the wake-up datagram: the reader blocks in recvfrom and tests the flag only after
  // it returns. In the reverse order it could consume the datagram, see false and block again,
  // hanging the join.
  done = true;
  const uint8_t wake = 0;
  ::sendto(tx, &wake, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  reader.join();
  ::close(tx);
  ::close(rx);
  state.SetItemsProcessed(sent);
  state.SetBytesProcessed(sent * static_cast<int64_t>(size));
}
BENCHMARK(BM_PlainUdpLoopback)->Arg(934)->Arg(400)->UseRealTime();

// Slices a frame and puts it back together: time per frame.
void BM_SliceAndCombine(benchmark::State& state) {
  const auto length = static_cast<size_t>(state.range(0));
  // 23 header bytes precede the frame data; the frame number goes at offset 4 and the size at 15.
  std::vector<uint8_t> whole(23 + length, 0x33);
  const int32_t size = static_cast<int32_t>(length);
  std::memcpy(whole.data() + 15, &size, 4);  // FrameSize (little-endian host)
  avnet::TVideoSplitPackage split;
  avnet::TVideoCombinPackage combine;
  int32_t frame = 0;
  for (auto _ : state) {
    // A new number each time, since `combine` lives across iterations and must see separate
    // frames.
    std::memcpy(whole.data() + 4, &frame, 4);
    ++frame;
    bool more = true;
    for (int32_t i = 0; more; ++i) {
      int32_t n = 0;
      const uint8_t* p = nullptr;
      // Clears `more` on the last slice, which ends the loop after that slice has been combined.
      split.SplitePackage(whole.data(), static_cast<int32_t>(whole.size()), more, n, p, i);
      int32_t out_n = 0;
      const uint8_t* out = nullptr;
      benchmark::DoNotOptimize(combine.CombinPackage(p, n, out_n, out));
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(BM_SliceAndCombine)->Arg(1900)->Arg(3000)->Arg(230000);

// One scan over 32 channels whose loss tables hold 1000 entries each, none due.
void BM_ScanFullTables(benchmark::State& state) {
  avnet::ChannelCore core;
  uint8_t buf[2048];
  std::vector<uint8_t> d(11, 0);
  uint32_t now = 1000;
  for (uint32_t ch = 1; ch <= 32; ++ch) {
    // Sequences 0, 300, up to 1500 leave five gaps of 299, or 1495 missing numbers per channel,
    // more than the 1000 entries wanted.
    for (uint32_t s = 0; s <= 1500; s += 300) {
      const uint32_t magic = 0xF1234567;
      std::memcpy(d.data(), &magic, 4);
      std::memcpy(d.data() + 4, &s, 4);
      d[8] = d[9] = 0;
      d[10] = static_cast<uint8_t>(ch);
      core.Receive(d.data(), 11, kLoopback, 4000, now, buf);
    }
  }
  std::vector<avnet::ChannelCore::Request> out;
  core.Scan(now, out);  // first requests: every entry now asked once
  // Reported so that a reader can check the tables really were full: 32 channels of 1000 give
  // 32000.
  int64_t held = 0;
  for (uint32_t ch = 1; ch <= 32; ++ch) held += core.missing(ch);
  state.counters["entries_held"] = static_cast<double>(held);
  for (auto _ : state) {
    out.clear();
    // The time stays fixed at 100 ms past the first requests, so every iteration scans the same
    // state.
    core.Scan(now + 100, out);  // none due
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScanFullTables);

}  // namespace
