#include "media/wavegate/WaveOutRing.h"

#include <algorithm>
#include <cstring>

namespace media {

WaveOutRing::WaveOutRing() : blocks_(new Block[kBlocks]()) {}

size_t WaveOutRing::queue(const uint8_t* data, size_t bytes) {
  size_t queued = 0;
  while (queued < bytes) {
    const int write = write_.load(std::memory_order_relaxed);
    const int next = (write + 1) % kBlocks;
    if (next == done_.load(std::memory_order_acquire)) break;  // full: the rest is dropped
    Block& b = blocks_[write];
    b.length = std::min(kBlockBytes, bytes - queued);
    std::memcpy(b.data.data(), data + queued, b.length);
    queued += b.length;
    write_.store(next, std::memory_order_release);
  }
  return queued;
}

std::span<const uint8_t> WaveOutRing::oldest() const {
  const int done = done_.load(std::memory_order_relaxed);
  if (done == write_.load(std::memory_order_acquire)) return {};
  const Block& b = blocks_[done];
  return {b.data.data(), b.length};
}

void WaveOutRing::finish_oldest() {
  const int done = done_.load(std::memory_order_relaxed);
  if (done == write_.load(std::memory_order_acquire)) return;
  done_.store((done + 1) % kBlocks, std::memory_order_release);
}

int WaveOutRing::queued() const {
  return (write_.load(std::memory_order_acquire) - done_.load(std::memory_order_acquire) + kBlocks) % kBlocks;
}

void fill_from_ring(WaveOutRing& ring, RingCursor& cursor, int16_t* out, size_t frames) {
  auto* dst = reinterpret_cast<uint8_t*>(out);
  size_t wanted = frames * 4;
  while (wanted > 0) {
    const auto block = ring.oldest();
    if (block.empty()) break;
    const size_t n = std::min(wanted, block.size() - cursor.offset);
    std::memcpy(dst, block.data() + cursor.offset, n);
    dst += n;
    wanted -= n;
    cursor.offset += n;
    if (cursor.offset >= block.size()) {
      cursor.offset = 0;
      ring.finish_oldest();
    }
  }
  std::memset(dst, 0, wanted);
}

}  // namespace media
