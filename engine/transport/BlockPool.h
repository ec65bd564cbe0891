#pragma once

// A pool of fixed-size, reference-counted memory blocks in which packets are
// built and queued. Each block carries an 8-byte prefix in front of the bytes
// the caller sees: a 32-bit reference count and a one-off flag. The pool grows
// by 100 blocks at a time from one zero-filled chunk, and shrinks only when
// its owner trims it; a block handed out again keeps the bytes of its
// previous use. A request larger than
// the block size gets a one-off block from the heap instead. Safe to use from
// any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/transport/DataStructure.h"

namespace transport {

class BlockPool {
 public:
  static constexpr uint32_t kPrefixSize = 8;
  static constexpr int32_t kGrowBlocks = 100;

  explicit BlockPool(uint32_t block_size);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  // Every pool block must be back by now (checked in debug builds); one-off
  // blocks still held are not the pool's to free.
  ~BlockPool();

  // At least `size` usable bytes with reference count 1; null only when the
  // pool cannot grow.
  void* GetMemBlock(uint32_t size);
  void IncRef(void* block);
  // Drops one reference; at 0 the block goes back (pool) or is freed (one-off).
  // A count already at 0 or below is left alone.
  void DecRef(void* block);

  // Gives whole chunks back, newest first, while more than `high_water` pool
  // blocks are held; a chunk goes only when every block of it is back.
  // Answers how many blocks were given back.
  int32_t Trim(int32_t high_water);

  // Number of pool blocks held now (made and not given back by Trim).
  int32_t Length() const;
  uint32_t BlockSize() const { return block_size_; }
  // The block size plus the prefix, rounded up to a multiple of 4.
  uint32_t RealBlockSize() const { return real_block_size_; }

  // The reference count in a block's prefix (for tests and diagnostics).
  int32_t RefCount(const void* block) const;

 private:
  static std::byte* prefix(const void* block);
  static int32_t load_count(const std::byte* p);
  static void store_count(std::byte* p, int32_t n);
  bool grow();  // under mutex_

  const uint32_t block_size_;
  const uint32_t real_block_size_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  ThreadStack<std::byte*> free_;
  int32_t length_ = 0;
};

}  // namespace transport
