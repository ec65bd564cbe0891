#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/Interface.h"

namespace platform {

// A variable that one side owns and the other reads at every call: the hall
// keeps its sink and socket here, the engine keeps a reference to the slot.
// load() hands out a counted reference (RefPtr for interfaces, shared_ptr for
// plain objects), so whatever a reader got stays alive while it is used even
// when the owner stores something else meanwhile. A reader sees the old or
// the new value, never a mix. The lock is held only to copy the pointer; a
// value replaced by store() is released after the lock is let go.
template <class T>
class Slot {
 public:
  using Ref = std::conditional_t<std::is_base_of_v<IUnknown, T>, RefPtr<T>, std::shared_ptr<T>>;

  Slot() = default;
  explicit Slot(Ref value) : value_(std::move(value)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  Ref load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void store(Ref value) { exchange(std::move(value)); }
  void reset() { store(nullptr); }

  // Stores `value` and gives back what the slot held.
  Ref exchange(Ref value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);
    return value;
  }

  bool empty() const { return !load(); }

  // Calls fn(T&) on the value held now, keeping it alive for the call; an
  // empty slot makes this a no-op. Answers whether fn ran.
  template <class Fn>
  bool call(Fn&& fn) const {
    Ref held = load();
    if (!held) return false;
    std::invoke(std::forward<Fn>(fn), *held);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Ref value_;
};

}  // namespace platform
