#include "engine/transport/SendQueue.h"

namespace transport {

bool SendQueue::send(std::vector<uint8_t> bytes) {
  if (waiting() >= limit_) {
    // Close first: the front buffer may still be in a write that only the
    // close ends, so it must not be freed before.
    writer_.close_for_overflow();
    items_.clear();
    return false;
  }
  items_.push_back(std::move(bytes));
  if (items_.size() == 1) writer_.start_write(items_.front());
  return true;
}

void SendQueue::written() {
  if (items_.empty()) return;
  items_.pop_front();
  if (!items_.empty()) writer_.start_write(items_.front());
}

}  // namespace transport
