/*
 * Blocks move between a free stack and their callers, who get a pointer 8 bytes past the real
 * start; the counting calls step back by that prefix. GetMemBlock pops a block, adding a chunk
 * first when the stack is empty, and the last DecRef pushes it back or frees a one-off. One mutex
 * guards the stack, the chunk list, the length and the count changes.
 */
#include "engine/transport/BlockPool.h"

#include <cassert>
#include <cstring>
#include <new>

namespace transport {

namespace {
constexpr size_t kFlagOffset = 4;
constexpr std::byte kOneOff{1};

// A block size of 1001 gives 1009 with the prefix and 1012 here; the 64-bit parameter keeps the
// sum from wrapping.
uint32_t round_up_4(uint64_t n) {
  return static_cast<uint32_t>((n + 3) / 4 * 4);
}
}  // namespace

BlockPool::BlockPool(uint32_t block_size)
    : block_size_(block_size), real_block_size_(round_up_4(uint64_t{block_size} + kPrefixSize)) {}

BlockPool::~BlockPool() {
  std::lock_guard lock(mutex_);
  assert(free_.ItemCount() == length_ && "pool destroyed while blocks are still held");
}

std::byte* BlockPool::prefix(const void* block) {
  return static_cast<std::byte*>(const_cast<void*>(block)) - kPrefixSize;
}

int32_t BlockPool::load_count(const std::byte* p) {
  int32_t n;
  std::memcpy(&n, p, sizeof n);
  return n;
}

void BlockPool::store_count(std::byte* p, int32_t n) {
  std::memcpy(p, &n, sizeof n);
}

bool BlockPool::grow() {
  const size_t bytes = size_t{real_block_size_} * kGrowBlocks;
  // The trailing () zeroes the chunk, so the flag byte of a pool block never equals kOneOff;
  // GetMemBlock relies on this and sets only the count.
  std::unique_ptr<std::byte[]> chunk(new (std::nothrow) std::byte[bytes]());
  if (!chunk) return false;
  // Pushed in address order, so the chunk's last block is handed out first.
  for (int32_t i = 0; i < kGrowBlocks; ++i) free_.PushItem(chunk.get() + size_t{real_block_size_} * i);
  chunks_.push_back(std::move(chunk));
  length_ += kGrowBlocks;
  return true;
}

void* BlockPool::GetMemBlock(uint32_t size) {
  if (size > block_size_) {
    // Needs no lock: the block is still unknown to other threads and is not counted in length_.
    auto* p = new (std::nothrow) std::byte[size_t{size} + kPrefixSize];
    if (!p) return nullptr;
    store_count(p, 1);
    p[kFlagOffset] = kOneOff;
    return p + kPrefixSize;
  }
  std::lock_guard lock(mutex_);
  if (free_.ItemCount() == 0 && !grow()) return nullptr;
  std::byte* p = nullptr;
  free_.PopItem(p);
  store_count(p, 1);
  return p + kPrefixSize;
}

void BlockPool::IncRef(void* block) {
  if (!block) return;
  std::lock_guard lock(mutex_);
  std::byte* p = prefix(block);
  store_count(p, load_count(p) + 1);
}

void BlockPool::DecRef(void* block) {
  if (!block) return;
  std::byte* one_off = nullptr;
  {
    std::lock_guard lock(mutex_);
    std::byte* p = prefix(block);
    const int32_t n = load_count(p);
    // A pool block in the free stack has count 0; pushing it again would hand it to two callers.
    if (n <= 0) return;
    store_count(p, n - 1);
    if (n - 1 > 0) return;
    if (p[kFlagOffset] == kOneOff)
      one_off = p;
    else
      free_.PushItem(p);
  }
  // Freed after the lock is released; for a pool block this is null and does nothing.
  delete[] one_off;
}

int32_t BlockPool::Trim(int32_t high_water) {
  std::lock_guard lock(mutex_);
  if (length_ <= high_water || chunks_.empty()) return 0;
  const size_t chunk_bytes = size_t{real_block_size_} * kGrowBlocks;
  const auto chunk_of = [&](const std::byte* p) {
    for (size_t i = 0; i < chunks_.size(); ++i) {
      const std::byte* base = chunks_[i].get();
      if (p >= base && p < base + chunk_bytes) return i;
    }
    return chunks_.size();  // not a pool block: never happens
  };
  // The free blocks, top of the stack first, and how many of each chunk.
  std::vector<std::byte*> free_blocks;
  free_blocks.reserve(static_cast<size_t>(free_.ItemCount()));
  for (std::byte* p = nullptr; free_.PopItem(p);) free_blocks.push_back(p);
  // The extra slot takes chunk_of's not-found answer, keeping the index in range.
  std::vector<int32_t> idle(chunks_.size() + 1, 0);
  for (const std::byte* p : free_blocks) ++idle[chunk_of(p)];
  std::vector<bool> drop(chunks_.size(), false);
  int32_t released = 0;
  // With 300 blocks, all idle, and a high water of 150, two chunks go and 100 blocks remain, fewer
  // than the mark.
  for (size_t i = chunks_.size(); i-- > 0 && length_ - released > high_water;) {
    if (idle[i] != kGrowBlocks) continue;
    drop[i] = true;
    released += kGrowBlocks;
  }
  // The stack back as it was, without the blocks of the chunks that go.
  for (auto it = free_blocks.rbegin(); it != free_blocks.rend(); ++it) {
    const size_t c = chunk_of(*it);
    if (c < drop.size() && drop[c]) continue;
    free_.PushItem(*it);
  }
  size_t kept = 0;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (!drop[i]) chunks_[kept++] = std::move(chunks_[i]);
  }
  // By now the stack holds no pointer into a dropped chunk, so its memory can go.
  chunks_.resize(kept);
  length_ -= released;
  return released;
}

int32_t BlockPool::Length() const {
  std::lock_guard lock(mutex_);
  return length_;
}

int32_t BlockPool::RefCount(const void* block) const {
  std::lock_guard lock(mutex_);
  return load_count(prefix(block));
}

}  // namespace transport
