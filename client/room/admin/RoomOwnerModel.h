#pragma once

// The room owner dialog's model: the room's managers and vice owners from
// the service's manager lookup, the temporary managers present in the room,
// the checked rows removed in batches of 200, the vice-owner slots saved as
// one replacement, and the manager search.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Records.h"

namespace client::room::admin {

inline constexpr std::size_t kOwnerBatch = 200;
inline constexpr std::size_t kViceSlots = 4;
inline constexpr std::size_t kManagerNickUnits = 31;
inline constexpr int64_t kManagerEntryType = 12;

// One element of the manager lookup's answer ("Type", "UserName", "UserID").
struct OwnerEntry {
  int64_t type = 0;
  std::u16string user_name;
  int64_t user_id = 0;
};

struct ManagerRow {
  uint32_t user_id = 0;
  std::u16string nick;
  bool checked = false;
};

struct ViceSlot {
  std::u16string id_text;    // the visible field
  std::u16string loaded_id;  // the id as loaded
  std::u16string nick_label; // "副室昵称：" + nickname
};

struct BatchDelete {
  uint8_t level = 0;  // TMngLevel ordinal
  std::vector<uint32_t> ids;
  bool operator==(const BatchDelete&) const = default;
};

struct ViceChange {
  std::array<uint32_t, kViceSlots> del{};
  std::array<uint32_t, kViceSlots> add{};
  bool operator==(const ViceChange&) const = default;
};

class RoomOwnerModel {
 public:
  enum class Tab : uint8_t { Managers, TempManagers };

  // The lookup's entries: type 12 is a manager (each id once), any other type
  // fills the first empty vice-owner slot; entries past the fourth vice owner
  // and ids outside 1 to 4294967295 are left out. An empty list (a failed
  // lookup) leaves both empty.
  void LoadManagers(const std::vector<OwnerEntry>& entries);
  // The room's users that are temporary managers, mic keepers left out.
  void LoadTempManagers(const std::vector<common::TUserInRoomInfo>& users);

  const std::vector<ManagerRow>& Rows(Tab tab) const { return tab == Tab::Managers ? shown_ : temp_; }
  // "管理员管理(%d)", "临管管理(%d)" with the number of rows.
  std::u16string Caption(Tab tab) const;

  void Toggle(Tab tab, std::size_t row);
  void CheckAll(Tab tab, bool checked);
  // "删除": the checked rows' ids in order, in batches of at most 200.
  std::vector<BatchDelete> DeleteBatches(Tab tab) const;

  // Editing `edtFind`: the manager rows empty, all of them again when the
  // field is empty.
  void FindChanged(std::u16string_view text);
  // "查找": a number shows the first manager with that id, any other text
  // every manager whose nickname equals it.
  void Find(std::u16string_view text);

  const std::array<ViceSlot, kViceSlots>& Vice() const { return vice_; }
  // A vice-owner field's new text: digits only (empty allowed) and at most
  // 4294967295; anything else is refused and the field keeps its text.
  bool SetViceText(std::size_t slot, std::u16string_view text);
  // "保存": for each slot whose text differs from the loaded id, the old id
  // into the delete list and the new one into the add list at its position
  // (0 for an empty field: removal without a replacement); unchanged slots 0.
  ViceChange Save() const;

 private:
  std::vector<ManagerRow> managers_;  // all, in lookup order
  std::vector<ManagerRow> shown_;     // the rows of the managers tab
  std::vector<ManagerRow> temp_;
  std::array<ViceSlot, kViceSlots> vice_{};
};

}  // namespace client::room::admin
