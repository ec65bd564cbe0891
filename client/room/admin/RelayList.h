#pragma once

// The relay rooms of a live room in the management dialog: the rows with
// their checks, the state answers merged in, the batches sent, and the
// checks of a room about to be added.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/MemoryRecords.h"
#include "engine/include/ClientRoomViewSinkInf.h"

namespace client::room::admin {

inline constexpr std::size_t kRelayBatch = 100;

inline constexpr const char* kBadRelayId = "房间ID不正确！";
inline constexpr const char* kRelayMissing = "房间不存在！";
inline constexpr const char* kNotRelayRoom = "该房间不是转播间！";
inline constexpr const char* kRelayBound = "该房间已经绑定直播间！";
inline constexpr const char* kNoRelaySelected = "请指定要删除的房间";

struct RelayRow {
  uint32_t room_id = 0;
  std::u16string name;
  bool checked = false;
  bool operator==(const RelayRow&) const = default;
};

class RelayList {
 public:
  // The rows of the relay lookup: checked when the room relays.
  void Fill(const std::vector<common::TLiveTransRoomInfo>& rooms);
  const std::vector<RelayRow>& Rows() const { return rows_; }
  void Check(std::size_t row, bool checked);
  // The check-all box.
  void CheckAll(bool checked);
  // A state answer: every row unchecked, then the rows named in the list
  // checked when their item's state is 1.
  void MergeStates(std::span<const engine::TTransStateItem> states);
  // A row added after the checks below passed: checked.
  void Add(uint32_t room_id, std::u16string name);
  // Every row of that room goes (a removal confirmed by the service or the
  // user).
  void Remove(uint32_t room_id);
  // "确认": one item per row in order, in lists of at most 100.
  std::vector<std::vector<engine::TTransStateItem>> Batches() const;

  // "删除" on row `selected` (-1: none): the question to ask, or the refusal.
  struct DeleteAsk {
    uint32_t room_id = 0;
    std::u16string question;  // "确定要删除%s转播间吗？"
  };
  std::variant<DeleteAsk, const char*> AskDelete(int selected) const;

 private:
  std::vector<RelayRow> rows_;
};

// The add-relay dialog's id field: a number above 0, else kBadRelayId.
std::variant<uint32_t, const char*> ParseRelayId(std::u16string_view text);

// The service's answer for that id (absent when the lookup gave nothing):
// the room must exist, be a relay room and not be bound yet. On success, the
// row to add.
std::variant<RelayRow, const char*> CheckRelay(uint32_t room_id, const std::optional<common::TGetTransRoomInfo>& info);

}  // namespace client::room::admin
