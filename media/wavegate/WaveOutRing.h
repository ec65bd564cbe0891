#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace media {

// Twelve 4,096-byte blocks between the player (producer) and the output
// (consumer). The producer owns the write index, the consumer the done index;
// a block between done and write is queued. One block always stays free, so
// at most 11 are queued. Neither side locks or allocates.
class WaveOutRing {
 public:
  static constexpr int kBlocks = 12;
  static constexpr size_t kBlockBytes = 4096;

  WaveOutRing();

  // Producer: copies up to 4,096 bytes a block while a block is free; the
  // rest is dropped. Answers the bytes queued.
  size_t queue(const uint8_t* data, size_t bytes);

  // Consumer: the oldest queued block (empty span when nothing is queued),
  // and the end of it.
  std::span<const uint8_t> oldest() const;
  void finish_oldest();

  int queued() const;
  int write_index() const { return write_.load(std::memory_order_acquire); }
  int done_index() const { return done_.load(std::memory_order_acquire); }

 private:
  struct Block {
    std::array<uint8_t, kBlockBytes> data;
    size_t length = 0;
  };
  std::unique_ptr<Block[]> blocks_;
  std::atomic<int> write_{0};
  std::atomic<int> done_{0};
};

// Where a stream callback stands inside the oldest block.
struct RingCursor {
  size_t offset = 0;
};

// The body of the output stream's callback: fills `frames` interleaved 16-bit
// stereo frames from the ring, in block order, finishing each block at its
// end; silence once the ring is empty. No lock, no allocation.
void fill_from_ring(WaveOutRing& ring, RingCursor& cursor, int16_t* out, size_t frames);

}  // namespace media
