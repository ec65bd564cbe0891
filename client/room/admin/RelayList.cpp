/*
 * Keeps the relay rooms as rows in list order and turns them into the items to send. Fill replaces
 * the rows, the check methods and MergeStates change only their marks, and Batches reads them
 * back. ParseRelayId and CheckRelay work without the list: they vet a typed id and the lookup's
 * answer before Add, which itself looks for no duplicates.
 */
#include "client/room/admin/RelayList.h"

#include <algorithm>
#include <string>

#include "client/room/admin/KickChoice.h"

namespace client::room::admin {

void RelayList::Fill(const std::vector<common::TLiveTransRoomInfo>& rooms) {
  rows_.clear();
  rows_.reserve(rooms.size());
  for (const auto& r : rooms) rows_.push_back(RelayRow{r.TransRoomID, r.RoomName, r.State});
}

void RelayList::Check(std::size_t row, bool checked) {
  if (row < rows_.size()) rows_[row].checked = checked;
}

void RelayList::CheckAll(bool checked) {
  for (auto& r : rows_) r.checked = checked;
}

void RelayList::MergeStates(std::span<const engine::TTransStateItem> states) {
  CheckAll(false);
  for (const auto& item : states) {
    for (auto& r : rows_) {
      if (r.room_id == item.RoomID) r.checked = item.State == 1;
    }
  }
}

void RelayList::Add(uint32_t room_id, std::u16string name) {
  rows_.push_back(RelayRow{room_id, std::move(name), true});
}

void RelayList::Remove(uint32_t room_id) {
  std::erase_if(rows_, [&](const RelayRow& r) { return r.room_id == room_id; });
}

std::vector<std::vector<engine::TTransStateItem>> RelayList::Batches() const {
  std::vector<std::vector<engine::TTransStateItem>> out;
  // 250 rows give lists of 100, 100 and 50. No rows give no list at all, not one empty list.
  for (std::size_t i = 0; i < rows_.size(); i += kRelayBatch) {
    auto& batch = out.emplace_back();
    const std::size_t end = std::min(rows_.size(), i + kRelayBatch);
    for (std::size_t k = i; k < end; ++k) {
      batch.push_back(engine::TTransStateItem{rows_[k].room_id, static_cast<uint8_t>(rows_[k].checked ? 1 : 0)});
    }
  }
  return out;
}

std::variant<RelayList::DeleteAsk, const char*> RelayList::AskDelete(int selected) const {
  // An empty list refuses here too, since no index is then in range.
  if (selected < 0 || static_cast<std::size_t>(selected) >= rows_.size()) return kNoRelaySelected;
  const uint32_t id = rows_[static_cast<std::size_t>(selected)].room_id;
  const std::string digits = std::to_string(id);
  return DeleteAsk{id, u"确定要删除" + std::u16string(digits.begin(), digits.end()) + u"转播间吗？"};
}

std::variant<uint32_t, const char*> ParseRelayId(std::u16string_view text) {
  auto id = ParseAccount(text);
  if (!id) return kBadRelayId;
  return *id;
}

std::variant<RelayRow, const char*> CheckRelay(uint32_t room_id, const std::optional<common::TGetTransRoomInfo>& info) {
  // The order decides which refusal is shown: a missing answer or room is reported before the
  // other flags are read.
  if (!info || !info->IsExist) return kRelayMissing;
  if (!info->IsTransRoom) return kNotRelayRoom;
  if (info->IsBind) return kRelayBound;
  return RelayRow{room_id, info->RoomName, true};
}

}  // namespace client::room::admin
