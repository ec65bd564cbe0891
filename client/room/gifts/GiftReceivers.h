#pragma once

// The gift panel's receivers: ids and nicknames in the receiver combo's
// order, the placeholder "选择赠送人" (id 0) first, and the combo's selection
// (-1: none). The panel mirrors it into its combo box after each change.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client::room {

class GiftReceivers {
 public:
  struct Entry {
    uint32_t id = 0;
    std::u16string nick;
    bool operator==(const Entry&) const = default;
  };

  // Starts as after Clear.
  GiftReceivers();

  // Lists the user when `add` (a listed user with a non-empty nickname is
  // renamed, whatever `add`), then, when `add`, selects the user's entry (or
  // nothing, for an unlisted user with an empty nickname).
  void AppendUser(uint32_t id, std::u16string_view nick, bool add);
  // Removes the user; a selected user's selection is cleared first.
  void DeleteUser(uint32_t id);
  // Only the placeholder, selected.
  void Clear();
  // The user picked in the combo.
  void Select(int index);

  const std::vector<Entry>& entries() const { return entries_; }
  int selected() const { return selected_; }
  // The receiver for a give: the selected entry's id from index 1 on, else 0.
  uint32_t ReceiverId() const;

 private:
  int IndexOf(uint32_t id) const;

  std::vector<Entry> entries_;
  int selected_ = -1;
};

}  // namespace client::room
