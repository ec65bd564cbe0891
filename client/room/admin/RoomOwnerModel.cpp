#include "client/room/admin/RoomOwnerModel.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "client/room/admin/KickChoice.h"
#include "client/room/members/MemberStore.h"
#include "common/Enums.h"

namespace client::room::admin {

namespace {

std::u16string Number(uint64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Digits only (empty allowed), at most 4294967295.
std::optional<uint32_t> ViceId(std::u16string_view text) {
  if (text.empty()) return 0u;
  auto value = ParseDigits(text, 10);
  if (!value || *value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

}  // namespace

void RoomOwnerModel::LoadManagers(const std::vector<OwnerEntry>& entries) {
  managers_.clear();
  managers_.reserve(entries.size());
  // Ids listed so far: a lookup can name hundreds of thousands of managers.
  std::unordered_set<uint32_t> listed;
  listed.reserve(entries.size());
  vice_ = {};
  for (auto& slot : vice_) slot.nick_label = u"副室昵称：";
  for (const OwnerEntry& e : entries) {
    if (e.user_id <= 0 || e.user_id > 0xFFFFFFFFll) continue;
    const auto id = static_cast<uint32_t>(e.user_id);
    if (e.type == kManagerEntryType) {
      if (listed.insert(id).second) managers_.push_back(ManagerRow{id, CutNick(e.user_name, kManagerNickUnits), false});
      continue;
    }
    auto empty = std::find_if(vice_.begin(), vice_.end(), [](const ViceSlot& s) { return s.loaded_id.empty(); });
    if (empty == vice_.end()) continue;
    empty->id_text = empty->loaded_id = Number(id);
    empty->nick_label = u"副室昵称：" + e.user_name;
  }
  shown_ = managers_;
}

void RoomOwnerModel::LoadTempManagers(const std::vector<common::TUserInRoomInfo>& users) {
  temp_.clear();
  for (const auto& u : users) {
    if (u.State.MngLevel.get() != common::TMngLevel::mlTempManager) continue;
    if (u.UserLevel.get() == common::TUserLevel::ulShouMai) continue;
    temp_.push_back(ManagerRow{u.UserID.get(), u.NickName.str(), false});
  }
}

std::u16string RoomOwnerModel::Caption(Tab tab) const {
  const std::u16string n = Number(Rows(tab).size());
  return (tab == Tab::Managers ? u"管理员管理(" : u"临管管理(") + n + u")";
}

void RoomOwnerModel::Toggle(Tab tab, std::size_t row) {
  auto& rows = tab == Tab::Managers ? shown_ : temp_;
  if (row < rows.size()) rows[row].checked = !rows[row].checked;
}

void RoomOwnerModel::CheckAll(Tab tab, bool checked) {
  for (auto& r : tab == Tab::Managers ? shown_ : temp_) r.checked = checked;
}

std::vector<BatchDelete> RoomOwnerModel::DeleteBatches(Tab tab) const {
  const uint8_t level = static_cast<uint8_t>(tab == Tab::Managers ? common::TMngLevel::mlRoomManager
                                                                  : common::TMngLevel::mlTempManager);
  std::vector<BatchDelete> out;
  for (const ManagerRow& r : Rows(tab)) {
    if (!r.checked) continue;
    if (out.empty() || out.back().ids.size() == kOwnerBatch) out.push_back(BatchDelete{level, {}});
    out.back().ids.push_back(r.user_id);
  }
  return out;
}

void RoomOwnerModel::FindChanged(std::u16string_view text) {
  shown_.clear();
  if (text.empty()) shown_ = managers_;
}

void RoomOwnerModel::Find(std::u16string_view text) {
  shown_.clear();
  if (auto id = ParseAccount(text)) {
    auto it = std::find_if(managers_.begin(), managers_.end(), [&](const ManagerRow& r) { return r.user_id == *id; });
    if (it != managers_.end()) shown_.push_back(*it);
    return;
  }
  for (const ManagerRow& r : managers_) {
    if (r.nick == text) shown_.push_back(r);
  }
}

bool RoomOwnerModel::SetViceText(std::size_t slot, std::u16string_view text) {
  if (slot >= kViceSlots || !ViceId(text)) return false;
  vice_[slot].id_text.assign(text);
  return true;
}

ViceChange RoomOwnerModel::Save() const {
  ViceChange out;
  for (std::size_t i = 0; i < kViceSlots; ++i) {
    const ViceSlot& s = vice_[i];
    if (s.id_text == s.loaded_id) continue;
    out.del[i] = ViceId(s.loaded_id).value_or(0);
    out.add[i] = ViceId(s.id_text).value_or(0);
  }
  return out;
}

}  // namespace client::room::admin
