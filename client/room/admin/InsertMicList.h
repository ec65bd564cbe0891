#pragma once

// The two mic dialogs' models: the insert-or-move list of queued users,
// sorted by queue order, and the minutes of the mic-time dialog.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::room::admin {

// The picked entry's value sent as the queue position: the service reads the
// position as the user id of the entry before which (or to which) the target
// goes, so the user id is what travels.
inline constexpr bool kMicPositionIsUserId = true;

enum class InsertMode : uint8_t { Insert, Move };  // "插麦到" 0, move 1

struct InsertMicEntry {
  std::u16string text;  // "nick(id)"
  uint32_t user_id = 0;
  int order = 0;  // mic order index
};

struct MicPick {
  InsertMode mode = InsertMode::Insert;
  int32_t position = 0;
  bool operator==(const MicPick&) const = default;
};

class InsertMicList {
 public:
  void Clear(InsertMode mode);
  // Before the first entry with a larger order, else at the end: sorted by
  // order, equal orders in the order they were added.
  void AddUser(std::u16string_view nick, uint32_t user_id, int order);
  const std::vector<InsertMicEntry>& Entries() const { return entries_; }
  InsertMode Mode() const { return mode_; }

  struct DoubleClick {
    std::optional<MicPick> pick;  // the event to raise
    bool close = false;           // the dialog closes afterwards
  };
  // A double click with entry `selected` (-1: none) selected.
  DoubleClick OnDoubleClick(int selected) const;

 private:
  InsertMode mode_ = InsertMode::Insert;
  std::vector<InsertMicEntry> entries_;
};

// The mic-time label: "一麦", "二麦", "三麦"; others leave it unchanged.
std::optional<std::u16string> MicLabel(int mic_id);

// Minutes to add: digits only and above 0, else nothing is sent ("-5" would
// otherwise go out as a huge unsigned count).
std::optional<uint32_t> AddMinutes(std::u16string_view text);

}  // namespace client::room::admin
