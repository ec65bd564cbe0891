/*
 * Lines go in at the back through Enqueue and come out at the front through BeginDrain and
 * repeated Take calls, while processing_ tells the queuing side whether a drain will still pick up
 * a new line.
 */
#include "client/room/GiftLineQueue.h"

namespace client::room {

bool GiftLineQueue::Enqueue(std::u16string_view line) {
  std::u16string copy(line);
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(copy));
  // A running drain takes the line; otherwise the caller posts one. Several
  // posts for one burst are harmless: a drain that finds nothing does nothing.
  return !processing_;
}

bool GiftLineQueue::BeginDrain() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) return false;
  processing_ = true;
  return true;
}

std::optional<std::u16string> GiftLineQueue::Take() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) {
    // The flag falls under the same lock that found the queue empty, so a line arriving just after
    // makes Enqueue answer true and gets a drain of its own.
    processing_ = false;
    return std::nullopt;
  }
  std::u16string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void GiftLineQueue::Clear() {
  // Declared before the lock, so it is destroyed after the unlock and the old lines are freed
  // without holding up Enqueue.
  std::deque<std::u16string> gone;
  std::lock_guard lock(mutex_);
  gone.swap(lines_);
  processing_ = false;
}

size_t GiftLineQueue::size() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

bool GiftLineQueue::processing() const {
  std::lock_guard lock(mutex_);
  return processing_;
}

void GiftLineQueue::SetRoomNotice(std::u16string_view text) {
  std::u16string copy(text);
  std::lock_guard lock(mutex_);
  notice_.swap(copy);
}

void GiftLineQueue::SetRoomAdvert(std::u16string_view text) {
  std::u16string copy(text);
  std::lock_guard lock(mutex_);
  advert_.swap(copy);
}

std::u16string GiftLineQueue::RoomNotice() const {
  std::lock_guard lock(mutex_);
  return notice_;
}

std::u16string GiftLineQueue::RoomAdvert() const {
  std::lock_guard lock(mutex_);
  return advert_;
}

}  // namespace client::room
