#pragma once

// The batch ("群刷") window without widgets: the rows built from a copy of
// the room's users, their order, the eight quick selections, the gifts
// offered, the total, and what "确定" does. No Qt; user-interface thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/Enums.h"
#include "common/MemoryRecords.h"
#include "common/Records.h"

namespace client::room {

inline constexpr size_t kBatchMaxUsers = 200;
inline constexpr int64_t kBatchMaxTotal = 2'100'000'000;

// One listed user.
struct TBatchUserInRoomInfo {
  uint32_t UserID = 0;
  common::TUserLevel UserLevel = common::TUserLevel::ulYouke;
  std::u16string NickName;
  bool IsRobot = false;
  common::TMicState MicState = common::TMicState::msNone;
  common::TSpecialLevel SpecialLevel = common::TSpecialLevel::slNone;
  common::TMngLevel MngLevel = common::TMngLevel::mlNone;
  common::TConsumeStar ConsumeStar{};
  uint64_t UserGroupOrder = 0;
};

// The quick selections, by the tags their boxes carry.
enum class BatchSelection : uint8_t {
  Managers = 1,     // "房间管理"
  VipUp = 2,        // "VIP以上"
  NobleUp = 3,      // "贵族以上"
  Singers = 5,      // "歌手舞者"
  ListChoice = 6,   // "列表选择"
  PublicMic = 7,    // "公麦主持"
  MicQueue = 8,     // "所有麦序"
  RegisteredUp = 9, // "注册以上"
};

struct BatchTip {
  std::u16string text;  // through the engine's tips
  bool operator==(const BatchTip&) const = default;
};
struct BatchBox {
  std::u16string text;  // a message box
  bool operator==(const BatchBox&) const = default;
};
struct BatchSend {
  int32_t gift_id = 0;
  int32_t count = 0;
  int32_t user_count = 0;
  std::array<uint32_t, kBatchMaxUsers> ids{};  // zeros after the chosen ids
  std::span<const uint32_t> chosen() const { return {ids.data(), static_cast<size_t>(user_count)}; }
  bool operator==(const BatchSend&) const = default;
};
using BatchDecision = std::variant<std::monostate, BatchTip, BatchBox, BatchSend>;

class BatchGiftModel {
 public:
  struct Row {
    TBatchUserInRoomInfo info;
    bool checked = false;
  };
  // The level-list order number of a user.
  using OrderOf = std::function<uint64_t(const TBatchUserInRoomInfo&)>;
  // Whether the engine marks a user as a robot.
  using IsRobot = std::function<bool(const common::TUserInRoomInfo&)>;

  // Rebuilds the rows from a copy of the room's users: no own id, no hidden
  // users, guests or mic keepers; higher order first, on a tie the higher id.
  // Clears every selection box.
  void ShowUsers(std::span<const common::TUserInRoomInfo> users, uint32_t own_id, const IsRobot& is_robot,
                 const OrderOf& order);
  // Removes the first row of that user.
  void DeleteUser(uint32_t user_id);

  const std::vector<Row>& rows() const { return rows_; }
  // A click on a selection box: every row unchecked, then the matching rows
  // take the box's own state.
  void Select(BatchSelection box, bool checked);
  bool box_checked(BatchSelection box) const { return boxes_[static_cast<size_t>(box)]; }
  void ToggleRow(size_t row);
  void SetRowChecked(size_t row, bool checked);
  size_t CheckedCount() const;

  // The gifts of a type (1 ..) in catalogue order, fireworks left out.
  static std::vector<const common::TGiftInfo*> GiftsOfGroup(std::span<const common::TGiftInfo> gifts, int32_t group);

  // The quantity as typed: a 32-bit whole number made positive; `fallback`
  // when it is not a number.
  static int64_t Quantity(std::u16string_view text, int64_t fallback);
  // The total shown: checked rows × quantity (1 when not a number) × price.
  int64_t Total(std::u16string_view quantity_text, int64_t price) const;

  // "确定" with the selected gift (null: none).
  BatchDecision Confirm(const common::TGiftInfo* gift, std::u16string_view quantity_text) const;

 private:
  std::vector<Row> rows_;
  std::array<bool, 10> boxes_{};
};

}  // namespace client::room
