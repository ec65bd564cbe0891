#pragma once

// Ids of the action links in chat fragments. The chat view marks a clicked
// link done by its element id, and for mic requests also greys the ids one
// below and one above; the deny link of a request is its id minus one. Ids
// therefore step by 3, so that no neighbour of one fragment's id is another
// fragment's id, and they never repeat, however many fragments are built in
// one millisecond.

#include <atomic>
#include <cstdint>
#include <string>

namespace html {

class LinkIdSource {
 public:
  explicit LinkIdSource(std::uint64_t first = 3) : next_(first) {}
  LinkIdSource(const LinkIdSource&) = delete;
  LinkIdSource& operator=(const LinkIdSource&) = delete;

  static constexpr std::uint64_t kStep = 3;

  std::uint64_t Next() { return next_.fetch_add(kStep, std::memory_order_relaxed); }
  // The id as decimal text (the "tick text" of the link).
  std::u16string NextText();

 private:
  std::atomic<std::uint64_t> next_;
};

// The one source of the process.
LinkIdSource& process_link_ids();

}  // namespace html
