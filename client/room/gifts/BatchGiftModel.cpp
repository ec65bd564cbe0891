/*
 * Keeps a filtered, sorted snapshot of the room's users with a check mark on each, and decides
 * from it whether a batch may be sent. ShowUsers builds the snapshot; Select and the row calls
 * then change only the marks. Total and Confirm count the marks afresh at each call, so no stored
 * sum can go stale. Confirm changes nothing and returns its outcome as a variant, leaving it to
 * the caller to show or send it.
 */
#include "client/room/gifts/BatchGiftModel.h"

#include <algorithm>
#include <limits>

#include "client/room/chat/EmoticonCodec.h"
#include "client/room/gifts/GiftRules.h"
#include "common/XmlHelper.h"

namespace client::room {

namespace {

using common::TMicState;
using common::TUserLevel;

// Confirm accepts these two gifts only while the Singers box is checked.
constexpr int32_t kSingerGift = 102;
constexpr int32_t kSingerDollGift = 103;
constexpr int32_t kMaxBatchQuantity = 9999;
constexpr int32_t kMaxBatchFireworks = 99;

// The "and up" classes compare ordinals, so they depend on the order of the TUserLevel values.
// ListChoice matches nobody: checking it just empties the selection for picking by hand.
bool Matches(const TBatchUserInRoomInfo& u, BatchSelection box) {
  switch (box) {
    case BatchSelection::Managers:
      return u.MngLevel != common::TMngLevel::mlNone;
    case BatchSelection::VipUp:
      return u.UserLevel > TUserLevel::ulZhuce;
    case BatchSelection::NobleUp:
      return u.UserLevel > TUserLevel::ulVip5;
    case BatchSelection::Singers:
      return static_cast<int>(u.SpecialLevel) > 2;
    case BatchSelection::ListChoice:
      return false;
    case BatchSelection::PublicMic:
      return u.MicState == TMicState::msPublic;
    case BatchSelection::MicQueue:
      return u.MicState == TMicState::msWaitPublic || u.MicState == TMicState::msVip ||
             u.MicState == TMicState::msAccept;
    case BatchSelection::RegisteredUp:
      return u.UserLevel != TUserLevel::ulYouke;
  }
  return false;
}

// a × b without wrapping: past 64 bits it stays at the largest value, which
// every limit refuses.
int64_t SaturatingMul(int64_t a, int64_t b) {
  // 128 bits hold the product of any two 64-bit values, so the limits can be tested after
  // multiplying.
  const __int128 p = static_cast<__int128>(a) * b;
  if (p > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (p < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(p);
}

}  // namespace

void BatchGiftModel::ShowUsers(std::span<const common::TUserInRoomInfo> users, uint32_t own_id,
                               const IsRobot& is_robot, const OrderOf& order) {
  rows_.clear();
  for (const common::TUserInRoomInfo& u : users) {
    const uint32_t id = u.UserID;
    // Raw ordinals: a level past the known ones is still listed and sorted.
    const auto level = static_cast<TUserLevel>(u.UserLevel.raw());
    if (id == own_id || u.State.OnLineState.raw() == static_cast<uint8_t>(common::TOnlineState::osHide) ||
        level == TUserLevel::ulYouke || level == TUserLevel::ulShouMai)
      continue;
    TBatchUserInRoomInfo info;
    info.UserID = id;
    info.UserLevel = level;
    info.NickName = u.NickName.str();
    info.IsRobot = is_robot ? is_robot(u) : false;
    info.MicState = static_cast<TMicState>(u.State.MicState.raw());
    info.SpecialLevel = static_cast<common::TSpecialLevel>(u.State.SpecialLevel.raw());
    info.MngLevel = static_cast<common::TMngLevel>(u.State.MngLevel.raw());
    info.ConsumeStar = static_cast<common::TConsumeStar>(u.State.ConsumeStar.raw());
    // Called last because the order function receives info and may read any field filled above.
    info.UserGroupOrder = order ? order(info) : 0;
    rows_.push_back({std::move(info), false});
  }
  // Equal order and equal id leave two rows in the room's own sequence, since the sort is stable.
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
    if (a.info.UserGroupOrder != b.info.UserGroupOrder) return a.info.UserGroupOrder > b.info.UserGroupOrder;
    return a.info.UserID > b.info.UserID;
  });
  boxes_.fill(false);
}

// Later rows move up by one, so row numbers taken before this call no longer fit.
void BatchGiftModel::DeleteUser(uint32_t user_id) {
  const auto it = std::find_if(rows_.begin(), rows_.end(), [user_id](const Row& r) { return r.info.UserID == user_id; });
  if (it != rows_.end()) rows_.erase(it);
}

void BatchGiftModel::Select(BatchSelection box, bool checked) {
  // The boxes are one group: one checked at a time.
  if (checked) boxes_.fill(false);
  boxes_[static_cast<size_t>(box)] = checked;
  // Marks set by hand are lost here too, and unchecking a box leaves no row checked at all.
  for (Row& r : rows_) r.checked = false;
  for (Row& r : rows_)
    if (Matches(r.info, box)) r.checked = checked;
}

void BatchGiftModel::ToggleRow(size_t row) {
  if (row < rows_.size()) rows_[row].checked = !rows_[row].checked;
}

void BatchGiftModel::SetRowChecked(size_t row, bool checked) {
  if (row < rows_.size()) rows_[row].checked = checked;
}

size_t BatchGiftModel::CheckedCount() const {
  return static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.checked; }));
}

// The pointers refer into the caller's gifts, so that storage must outlive the result.
std::vector<const common::TGiftInfo*> BatchGiftModel::GiftsOfGroup(std::span<const common::TGiftInfo> gifts,
                                                                   int32_t group) {
  std::vector<const common::TGiftInfo*> out;
  for (const common::TGiftInfo& g : gifts)
    if (g.GroupID == group && g.GiftID != kRoomFireGift && g.GiftID != kManagerFireGift) out.push_back(&g);
  return out;
}

// The fallback sets what bad text means: Total passes 1 to keep showing a sum, while Confirm
// passes 0 so that bad text is refused like a typed zero.
int64_t BatchGiftModel::Quantity(std::u16string_view text, int64_t fallback) {
  const std::optional<int32_t> q = TXmlHelper::ParseInt32(TrimBlanks(text));
  if (!q) return fallback;
  // Made positive in 64 bits, so that the smallest 32-bit number stays large.
  const int64_t wide = *q;
  return wide < 0 ? -wide : wide;
}

int64_t BatchGiftModel::Total(std::u16string_view quantity_text, int64_t price) const {
  return SaturatingMul(SaturatingMul(static_cast<int64_t>(CheckedCount()), Quantity(quantity_text, 1)), price);
}

// The first failing check gives the answer: gift, quantity, total, then users. With no row checked
// the total is 0, so the total limit passes and the missing users are reported instead.
BatchDecision BatchGiftModel::Confirm(const common::TGiftInfo* gift, std::u16string_view quantity_text) const {
  if (gift == nullptr) return std::monostate{};
  const int64_t quantity = Quantity(quantity_text, 0);
  if (quantity == 0) return BatchTip{u"赠送数量有误，请重新输入！"};
  const bool fire = gift->GiftID == kRoomFireGift || gift->GiftID == kManagerFireGift;
  if (fire && quantity > kMaxBatchFireworks) return BatchTip{u"烟花最多不能超过99个！"};
  if (!fire && quantity > kMaxBatchQuantity) return BatchTip{u"礼物数量最多不能超过9999个！"};
  // For 200 users and 9999 pieces, price 1050 gives 2,099,790,000 and passes; price 1051 gives
  // 2,101,789,800 and is refused.
  if (Total(quantity_text, gift->Price) > kBatchMaxTotal) return BatchTip{u"礼物总金额最多不能超过21亿！"};
  BatchSend send;
  size_t checked = 0;
  for (const Row& r : rows_) {
    if (!r.checked) continue;
    // Rows past the 200th are counted but not stored, which keeps the write inside the array and
    // lets the check below refuse them.
    if (checked < kBatchMaxUsers) send.ids[checked] = r.info.UserID;
    ++checked;
  }
  if (checked == 0) return BatchBox{u"请选择用户！"};
  if (checked > kBatchMaxUsers) return BatchBox{u"一次最多选择200个用户！"};
  // Reads the box and not the rows, so singers marked by hand do not satisfy it.
  if ((gift->GiftID == kSingerGift || gift->GiftID == kSingerDollGift) && !box_checked(BatchSelection::Singers))
    return BatchBox{u"请选择歌手舞者！"};
  send.gift_id = gift->GiftID;
  // Fits 32 bits, as the limits above leave 1 to 9999 here.
  send.count = static_cast<int32_t>(quantity);
  send.user_count = static_cast<int32_t>(checked);
  return send;
}

}  // namespace client::room
