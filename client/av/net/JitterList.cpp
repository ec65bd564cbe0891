#include "client/av/net/JitterList.h"

namespace avnet {

int32_t JitterList::add(std::span<const uint8_t> bytes, uint32_t time, bool key, uint32_t now, Refusal& why) {
  why = Refusal::None;
  if (!has_base_) {
    has_base_ = true;
    net_start_ = time;
    local_start_ = now;
  }
  const uint32_t floor = has_floor_ ? floor_ : net_start_ - delay_;
  const int32_t above = diff(time, floor);
  if (above <= 0 && -int64_t{above} <= int64_t{restart_}) {
    why = Refusal::Late;
    return -1;
  }
  // Most items arrive in order: search from the back for the first item not
  // after this one, which gives the same place as a search from the front.
  size_t at = items_.size();
  while (at > 0) {
    const int32_t d = diff(items_[at - 1].time, time);
    if (d == 0) {
      why = Refusal::Duplicate;
      return -1;
    }
    if (d < 0) break;
    --at;
  }
  if (items_.size() >= max_items_) {
    why = Refusal::Full;
    return -1;
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{{bytes.begin(), bytes.end()}, time, key});
  return static_cast<int32_t>(at);
}

void JitterList::reset() {
  items_.clear();
  has_base_ = false;
  has_floor_ = false;
}

std::optional<int64_t> JitterList::due_in(uint32_t now) const {
  if (items_.empty()) return std::nullopt;
  const int64_t offset = diff(items_.front().time, net_start_);
  const int64_t elapsed = diff(now, local_start_);
  return offset + int64_t{delay_} - elapsed;
}

JitterList::Item JitterList::pop() {
  Item item = std::move(items_.front());
  items_.pop_front();
  has_floor_ = true;
  floor_ = item.time;
  return item;
}

}  // namespace avnet

namespace avnet {

void JitterCache::Close() {
  std::lock_guard lock(mutex_);
  active_ = false;
  list_.reset();
}

size_t JitterCache::FrameCacheCount() const {
  std::lock_guard lock(mutex_);
  return list_.size();
}

uint32_t JitterCache::MaxChacheTick() const {
  std::lock_guard lock(mutex_);
  return list_.delay();
}

void JitterCache::SetMaxChacheTick(uint32_t ms) {
  std::lock_guard lock(mutex_);
  list_.set_delay(ms);
}

bool JitterCache::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

int32_t JitterCache::add(std::span<const uint8_t> bytes, uint32_t time, bool key, uint32_t now) {
  JitterList::Refusal why{};
  int32_t at;
  {
    std::lock_guard lock(mutex_);
    if (!active_) return -1;
    at = list_.add(bytes, time, key, now, why);
  }
  if (why == JitterList::Refusal::Full) ++refused_full_;
  if (why == JitterList::Refusal::Late) ++refused_late_;
  if (why == JitterList::Refusal::Duplicate) ++refused_duplicate_;
  return at;
}

}  // namespace avnet

namespace avnet {

JitterCache::Due JitterCache::take_due_locked(uint32_t now, JitterList::Item& item) {
  const auto due = list_.due_in(now);
  if (!due) return Due::NotYet;
  if (list_.beyond_restart(*due)) {
    reopen_locked();
    ++restarts_;
    return Due::Restarted;
  }
  if (*due > 0) return Due::NotYet;
  item = list_.pop();
  return Due::Taken;
}

}  // namespace avnet
