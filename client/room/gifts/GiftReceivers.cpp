/*
 * Keeps the possible receivers in order of arrival together with the selected position, where -1
 * means none. Clear starts the list with a placeholder of id 0, and ReceiverId reports 0 when no
 * user is selected.
 */
#include "client/room/gifts/GiftReceivers.h"

#include "client/room/gifts/GiftRules.h"

namespace client::room {

GiftReceivers::GiftReceivers() {
  Clear();
}

int GiftReceivers::IndexOf(uint32_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// An unknown user is added only with `add`, which also selects the entry; otherwise a known one is
// just renamed. An empty nick changes no entry, and id 0 keeps its text.
void GiftReceivers::AppendUser(uint32_t id, std::u16string_view nick, bool add) {
  if (!nick.empty()) {
    const int at = IndexOf(id);
    if (at < 0) {
      if (!add) return;
      entries_.push_back({id, std::u16string(nick)});
    } else if (id > 0) {
      entries_[static_cast<size_t>(at)].nick = nick;
    }
  }
  if (add) selected_ = IndexOf(id);
}

void GiftReceivers::DeleteUser(uint32_t id) {
  const int at = IndexOf(id);
  if (at < 0) return;
  if (selected_ == at) {
    selected_ = -1;
  } else if (selected_ > at) {
    // Entries behind the removed one move up: with 3 selected, deleting 1 makes it 2.
    --selected_;
  }
  entries_.erase(entries_.begin() + at);
}

void GiftReceivers::Clear() {
  entries_.assign(1, Entry{0, std::u16string(kReceiverPlaceholder)});
  selected_ = 0;
}

void GiftReceivers::Select(int index) {
  selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

uint32_t GiftReceivers::ReceiverId() const {
  // Position 0 counts as no receiver, just like -1.
  if (selected_ < 1 || selected_ >= static_cast<int>(entries_.size())) return 0;
  return entries_[static_cast<size_t>(selected_)].id;
}

}  // namespace client::room
