#pragma once

// The member list's data: every member the room has listed, by id, in
// arrival order, and the rows on display (the view): the current tab's
// members in sort order, or while a search runs the tab's matches in arrival
// order. The view is kept ordered by binary insert and erase, so a change to
// one member costs a search in the view, never a re-sort, and the store says
// exactly which rows it touched (insert, remove, move, change). A tab change,
// a search text, ShowUsers and DeleteAllUser rebuild the view as one reset.
//
// No Qt; user-interface thread only. Observers are told before and after each
// change (Qt models need both); they must not change the store from inside.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/room/RoomPorts.h"

namespace client::room {

// One member as the list shows it.
struct MemberRecord {
  static constexpr std::size_t kNickUnits = 20;

  uint32_t user_id = 0;
  std::u16string nick_name;  // at most kNickUnits units, never half a pair
  int32_t face_id = 0;
  uint8_t user_level = 0;
  uint8_t mng_level = 0;
  uint8_t special_level = 0;
  uint8_t consume_level = 0;
  uint8_t online_state = 0;  // 3: hidden
  bool dev_state = false;
  uint8_t mic_state = 0;
  uint32_t seal_id = 0;
  uint8_t week_star = 0;
  bool can_say = false;
  bool can_see_dev = false;
  // The own user may see this member while the member is hidden.
  bool can_view_hide = false;
  int32_t mic_order = 0;
  // Sort key of the all and managers tabs: the group digit followed by the
  // level list's order digits, as one 64-bit number.
  int64_t order_no = 0;
  // Current animation frames of the user, consumption, manager and special
  // level pictures.
  uint8_t hy_index = 0;
  uint8_t xf_index = 0;
  uint8_t mng_index = 0;
  uint8_t spe_index = 0;

  // Kept for the search: the nick with ASCII letters in lower case, and the
  // decimal id.
  std::u16string folded_nick;
  std::u16string id_text;
  // Arrival number: the order members were first added.
  uint64_t seq = 0;
  // Delivered with the initial list and not shown yet (ShowUsers shows it).
  bool pending = false;

  bool hidden() const { return online_state == 3; }
  // Counted and listed at all: not hidden, or hidden but visible to us.
  bool listable() const { return !hidden() || can_view_hide; }
};

class MemberStoreObserver {
 public:
  // All members (arrival order).
  virtual void BeginAddMember(int /*row*/) {}
  virtual void EndAddMember() {}
  virtual void BeginRemoveMember(int /*row*/) {}
  virtual void EndRemoveMember() {}
  virtual void MemberChanged(int /*row*/) {}
  // The view. A move takes the row at `from` to before the row that is at
  // `before` now (so `before` is never `from` or `from` + 1).
  virtual void BeginViewInsert(int /*pos*/) {}
  virtual void EndViewInsert() {}
  virtual void BeginViewRemove(int /*pos*/) {}
  virtual void EndViewRemove() {}
  virtual void BeginViewMove(int /*from*/, int /*before*/) {}
  virtual void EndViewMove() {}
  virtual void ViewChanged(int /*pos*/) {}
  // `members_too`: the members were replaced as well (DeleteAllUser).
  virtual void BeginReset(bool /*members_too*/) {}
  virtual void EndReset(bool /*members_too*/) {}
  // The three tab counts changed.
  virtual void CountsChanged() {}

 protected:
  ~MemberStoreObserver() = default;
};

struct MemberCounts {
  int all = 0;
  int managers = 0;
  int mic = 0;
  bool operator==(const MemberCounts&) const = default;
};

// The first `units` units of `nick`, one fewer when the cut would split a
// surrogate pair.
std::u16string CutNick(std::u16string_view nick, std::size_t units = MemberRecord::kNickUnits);

class MemberStore {
 public:
  enum Tab : int { kAll = 0, kManagers = 1, kMic = 2 };
  // The level list's order digits of a member (levels in the record).
  using OrderDigits = std::function<uint32_t(const MemberRecord&)>;

  MemberStore();
  ~MemberStore();
  MemberStore(const MemberStore&) = delete;
  MemberStore& operator=(const MemberStore&) = delete;

  void AddObserver(MemberStoreObserver* o);
  void RemoveObserver(MemberStoreObserver* o);
  void SetOrderDigits(OrderDigits digits) { order_digits_ = std::move(digits); }

  // The member list's operations.
  void AddUser(const MemberRow& add);
  void UpdateUserInfo(const MemberUpdate& change);
  void DeleteUser(uint32_t user_id);
  void DeleteAllUser();
  void ShowUsers();
  // Numbers the mic queue 1, 2, 3 ...; ids not listed still take a number.
  void ResetNewMicOrder(std::span<const uint32_t> ids);
  // A tab change (also to the tab shown): the search ends, the tab is rebuilt.
  void SetTab(int tab);
  // The search text; empty ends the search and shows the whole tab.
  void SetSearch(std::u16string_view text);

  // Reading.
  int tab() const { return tab_; }
  bool searching() const { return !search_.empty(); }
  const std::u16string& search_text() const { return search_; }
  const MemberCounts& counts() const { return counts_; }
  int member_count() const { return static_cast<int>(arrival_.size()); }
  const MemberRecord& member_at(int row) const { return *arrival_[static_cast<std::size_t>(row)]; }
  int view_size() const { return static_cast<int>(view_.size()); }
  const MemberRecord& view_at(int pos) const { return *view_[static_cast<std::size_t>(pos)]; }
  // Mutable access for the animation frames only (no event).
  MemberRecord& view_record(int pos) { return *view_[static_cast<std::size_t>(pos)]; }
  const MemberRecord* Find(uint32_t user_id) const;
  // Row in arrival order, or -1.
  int ArrivalRow(const MemberRecord& m) const;
  // Position in the view, or -1 when the member has no row.
  int ViewPos(const MemberRecord& m) const;
  int ViewPos(uint32_t user_id) const;
  // Whether the member belongs to the view under the current tab and search.
  bool InView(const MemberRecord& m) const;
  // The sort key of a member with these levels (group digit and order digits).
  int64_t MakeOrderNo(const MemberRecord& m) const;
  // The comparison of the view: true when `a` comes before `b`.
  bool Before(const MemberRecord& a, const MemberRecord& b) const;

 private:
  template <typename F>
  void Notify(F f);
  void ApplyChange(MemberRecord& m, const MemberRecord& next);
  void Rebuild();
  void Count(const MemberRecord& m, int sign);
  void SetCounts(const MemberCounts& before);
  bool Matches(const MemberRecord& m) const;
  std::size_t LowerBound(const MemberRecord& m) const;

  std::unordered_map<uint32_t, std::unique_ptr<MemberRecord>> by_id_;
  std::vector<MemberRecord*> arrival_;  // by seq
  std::vector<MemberRecord*> view_;
  std::vector<MemberStoreObserver*> observers_;
  OrderDigits order_digits_;
  MemberCounts counts_;
  std::u16string search_;         // as typed
  std::u16string search_folded_;  // for matching
  uint64_t next_seq_ = 1;
  int tab_ = kAll;
};

}  // namespace client::room
