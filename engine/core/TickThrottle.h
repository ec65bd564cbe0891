#pragma once

// The tick of the last send of one kind (gifts and fireworks, acclaims,
// money refreshes), shared by every caller's thread. Before the first send
// there is no tick: the first send always passes, whatever the clock reads.

#include <atomic>
#include <cstdint>
#include <optional>

namespace engine {

class TickThrottle {
 public:
  // True when nothing was recorded yet or at least `period_ms` passed since
  // the last recorded tick (tick counters wrap: the difference is taken in
  // 32 bits).
  bool passed(uint32_t now, uint32_t period_ms) const { return passes(last_.load(), now, period_ms); }

  // passed() and record() as one step: of two callers racing through the
  // same window, one passes.
  bool try_pass(uint32_t now, uint32_t period_ms) {
    uint64_t seen = last_.load();
    while (passes(seen, now, period_ms)) {
      if (last_.compare_exchange_weak(seen, now)) return true;
    }
    return false;
  }

  void record(uint32_t now) { last_.store(now); }

  std::optional<uint32_t> last() const {
    const uint64_t v = last_.load();
    if (v == kNever) return std::nullopt;
    return static_cast<uint32_t>(v);
  }

 private:
  static constexpr uint64_t kNever = ~uint64_t{0};

  static bool passes(uint64_t last, uint32_t now, uint32_t period_ms) {
    return last == kNever || now - static_cast<uint32_t>(last) >= period_ms;
  }

  std::atomic<uint64_t> last_{kNever};
};

}  // namespace engine
