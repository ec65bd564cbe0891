#pragma once

// The time-ordered list both jitter caches hold media in. Items are ordered by
// the sender's tick, compared as a signed 32-bit difference so that the order
// survives the tick's wrap. The list knows when its first item is due: a
// fixed delay after the local time its sender-time offset corresponds to,
// measured from the first item since the last reset (the time base).
//
// Late items: once an item has left, an item at or before its time can only
// play out of order, so the list refuses it (the floor). Before anything has
// left, the floor is the time base minus the delay. An item far behind the
// floor (beyond the restart window) is taken: it means the sender's clock
// jumped, and the cache's restart deals with it.
//
// Not thread-safe: each cache holds it under its own mutex.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace avnet {

class JitterList {
 public:
  struct Item {
    std::vector<uint8_t> data;
    uint32_t time = 0;
    bool key = false;
  };

  enum class Refusal { None, Duplicate, Late, Full };

  JitterList(uint32_t delay_ms, uint32_t restart_ms, size_t max_items)
      : delay_(delay_ms), restart_(restart_ms), max_items_(max_items) {}

  // The item's index in the list, or -1 with the reason in `why`.
  int32_t add(std::span<const uint8_t> bytes, uint32_t time, bool key, uint32_t now, Refusal& why);

  // Drops every item and forgets the time base and the floor.
  void reset();

  // How long until the first item is due (ms, > 0 not yet); nullopt when empty.
  std::optional<int64_t> due_in(uint32_t now) const;
  // True when the first item lies further than the restart window from its
  // due time in either direction.
  bool beyond_restart(int64_t due) const { return due > int64_t{restart_} || -due > int64_t{restart_}; }

  // Takes the first item off (the list must not be empty); it becomes the floor.
  Item pop();

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void set_delay(uint32_t delay_ms) { delay_ = delay_ms; }
  uint32_t delay() const { return delay_; }

 private:
  static int32_t diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

  uint32_t delay_;
  uint32_t restart_;
  size_t max_items_;
  std::deque<Item> items_;
  bool has_base_ = false;
  uint32_t net_start_ = 0;
  uint32_t local_start_ = 0;
  bool has_floor_ = false;
  uint32_t floor_ = 0;
};

}  // namespace avnet

#include <atomic>
#include <mutex>

namespace avnet {

// What both caches share: the list under a mutex, the open flag, the
// counters and the accessors. AddSmallFrame runs on the receive thread.
class JitterCache {
 public:
  // Closed: refuses items and drops those held.
  void Close();
  size_t FrameCacheCount() const;
  uint32_t MaxChacheTick() const;
  void SetMaxChacheTick(uint32_t ms);
  bool Active() const;

  uint64_t refused_full() const { return refused_full_.load(); }
  uint64_t refused_late() const { return refused_late_.load(); }
  uint64_t refused_duplicate() const { return refused_duplicate_.load(); }
  uint64_t restarts() const { return restarts_.load(); }

 protected:
  JitterCache(uint32_t delay_ms, uint32_t restart_ms, size_t max_items) : list_(delay_ms, restart_ms, max_items) {}
  virtual ~JitterCache() = default;

  enum class Due { NotYet, Restarted, Taken };
  // Under mutex_: takes the first item when it is due. When it lies beyond
  // the restart window the cache restarts instead (reopen_locked).
  Due take_due_locked(uint32_t now, JitterList::Item& item);
  // Drops the items and forgets the time base and the output state.
  virtual void reopen_locked() = 0;

  // Adds a checked packet while open; the index or -1.
  int32_t add(std::span<const uint8_t> bytes, uint32_t time, bool key, uint32_t now);

  mutable std::mutex mutex_;
  JitterList list_;
  bool active_ = false;
  std::atomic<uint64_t> refused_full_{0};
  std::atomic<uint64_t> refused_late_{0};
  std::atomic<uint64_t> refused_duplicate_{0};
  std::atomic<uint64_t> restarts_{0};
};

}  // namespace avnet
