/*
 * RandomRun draws an operation, applies it to a MemberStore and to a ReferenceList, and hands the
 * reference to the caller's check once the step is done. ReferenceList keeps one record per id and
 * works out View, Counts and Arrival from those records on request; the sort key is the one
 * derived value it stores, renewed after each add or update. ViewMirror covers the event side by
 * rebuilding id lists from the store's observer calls. Both sides can be compared row by row
 * because RandomRun gives the store and the reference the same RandomDigits.
 */
#pragma once

// Members for the member list's tests, and a from-scratch model of what the
// list should show: every rule applied anew to all members at each step, no
// incremental bookkeeping, so it cannot share a fault with the store.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/room/members/MemberStore.h"

namespace client::room::testing {

// The defaults describe a plain member: level 3 without a manager level lands in the lowest group,
// 5, of ReferenceList::Key.
inline MemberRow Member(uint32_t id, std::u16string nick, uint8_t user_level = 3, uint8_t mng = 0) {
  MemberRow a;
  a.user_id = id;
  a.nick_name = std::move(nick);
  a.user_level = user_level;
  a.mng_level = mng;
  a.can_say = true;
  return a;
}

inline std::vector<uint32_t> ViewIds(const MemberStore& s) {
  std::vector<uint32_t> out;
  for (int i = 0; i < s.view_size(); ++i) out.push_back(s.view_at(i).user_id);
  return out;
}

// Applies the store's view events to its own list of ids: whatever the
// events say must end up equal to the view.
class ViewMirror final : public MemberStoreObserver {
 public:
  // The lists start empty and are not read from the store here, so a mirror attached to a filled
  // store is right only after a reset.
  explicit ViewMirror(const MemberStore& s) : s_(s) {}
  std::vector<uint32_t> ids;
  std::vector<uint32_t> members;
  int resets = 0;
  int counts_changed = 0;

  // Just the position is kept here; the id is read in EndViewInsert, when the new row can be found
  // in the store. Adding a member works the same way and shares pos_, so one begin/end pair has to
  // finish before the other starts.
  void BeginViewInsert(int pos) override { pos_ = pos; }
  void EndViewInsert() override { ids.insert(ids.begin() + pos_, s_.view_at(pos_).user_id); }
  void BeginViewRemove(int pos) override { ids.erase(ids.begin() + pos); }
  // `before` counts positions with the moved row still in place. The copy goes in first, so when
  // it lands above the old row, that row has slipped down by one. With {a,b,c}, from 2 before 0
  // gives {c,a,b,c} and erases index 3; from 0 before 3 gives {a,b,c,a} and erases index 0.
  void BeginViewMove(int from, int before) override {
    const uint32_t id = ids[static_cast<std::size_t>(from)];
    ids.insert(ids.begin() + before, id);
    ids.erase(ids.begin() + (before < from ? from + 1 : from));
  }
  void ViewChanged(int pos) override { changed.push_back(s_.view_at(pos).user_id); }
  void BeginAddMember(int row) override { pos_ = row; }
  void EndAddMember() override { members.insert(members.begin() + pos_, s_.member_at(pos_).user_id); }
  void BeginRemoveMember(int row) override { members.erase(members.begin() + row); }
  // Both lists are read again whatever the flag says, so a reset that spares the members is not
  // checked for that here.
  void EndReset(bool /*members_too*/) override {
    ++resets;
    ids = ViewIds(s_);
    members.clear();
    for (int i = 0; i < s_.member_count(); ++i) members.push_back(s_.member_at(i).user_id);
  }
  void CountsChanged() override { ++counts_changed; }
  std::vector<uint32_t> changed;

 private:
  const MemberStore& s_;
  int pos_ = 0;
};

// The reference: members with the fields that decide the view.
class ReferenceList {
 public:
  struct M {
    uint64_t seq;
    std::u16string nick;  // already cut
    uint8_t user_level, mng, special, consume, online, mic;
    bool see_hide;
    int32_t mic_order;
    int64_t key;
    bool pending;
  };
  using Digits = uint32_t (*)(uint32_t id, uint8_t user, uint8_t mng, uint8_t special, uint8_t consume);
  explicit ReferenceList(Digits digits) : digits_(digits) {}

  static int64_t Key(uint32_t digits, uint8_t user, uint8_t mng, uint8_t special) {
    // The order of the tests matters: level 2 gives group 6 even with a special or manager level,
    // and a special level outranks both a level of 9 or more and a manager level.
    const int g = user == 2 ? 6 : special == 2 ? 9 : special == 1 ? 8 : (user >= 9 || mng != 0) ? 7 : 5;
    // The group is put in front of the digits as text, not added, so the length of the digits
    // counts before the group. Group 5 with 8000 gives 58000 and beats group 9 with 10, which
    // gives 910. Ten digits behind the group still fit in 64 bits.
    return std::stoll(std::to_string(g) + std::to_string(digits));
  }
  void Add(const MemberRow& a) {
    auto it = m_.find(a.user_id);
    const bool fresh = it == m_.end();
    // A repeated add starts from the old record, so it keeps the arrival number and the mic order.
    // A new member is held back from the view when is_show_in_room is set.
    M m = fresh ? M{seq_++, {}, 0, 0, 0, 0, 0, 0, false, 0, 0, a.is_show_in_room} : it->second;
    m.nick = CutNick(a.nick_name);
    m.user_level = a.user_level;
    m.mng = a.mng_level;
    m.special = a.special_level;
    m.consume = a.consume_level;
    m.online = a.online_state;
    m.mic = a.mic_state;
    m.see_hide = a.can_see_hide;
    // Adding a known member again can release it but not hold it back: with the flag set, its
    // pending state stays as it was.
    if (!fresh && !a.is_show_in_room) m.pending = false;
    // The key is built from the levels just copied, so this has to come after them.
    Rekey(a.user_id, m);
    m_[a.user_id] = m;
  }
  void Update(const MemberUpdate& c) {
    auto it = m_.find(c.user_id);
    // An update for an unknown id is dropped and does not create a member.
    if (it == m_.end()) return;
    M& m = it->second;
    m.nick = CutNick(c.nick_name);
    m.mic = c.mic_state;
    m.mic_order = c.mic_order_index;
    m.mng = c.mng_level;
    m.online = c.online_state;
    m.see_hide = c.can_see_hide;
    // Without has_levels these three keep their old values, while the manager level above is taken
    // either way. The key is renewed in both cases.
    if (c.has_levels) {
      m.user_level = c.user_level;
      m.special = c.special_level;
      m.consume = c.consume_level;
    }
    m.pending = false;
    Rekey(c.user_id, m);
  }
  void Delete(uint32_t id) { m_.erase(id); }
  // The tab and the arrival counter survive, so members added later are still filtered by the tab
  // chosen before.
  void Clear() {
    m_.clear();
    search_.clear();
  }
  void Show() {
    tab_ = 0;
    search_.clear();
    Unpend();
  }
  void Tab(int t) {
    tab_ = (t == 1 || t == 2) ? t : 0;
    search_.clear();
    Unpend();
  }
  void Search(std::u16string s) {
    search_ = std::move(s);
    Unpend();
  }
  void MicOrder(const std::vector<uint32_t>& ids) {
    // Places count from 1 and ids that are not members use one up. If 9 is unknown, {7, 9, 4}
    // gives 7 place 1 and 4 place 3. A repeated id ends with its last place, and members not named
    // keep their old one.
    for (std::size_t k = 0; k < ids.size(); ++k) {
      auto it = m_.find(ids[k]);
      if (it != m_.end()) it->second.mic_order = static_cast<int32_t>(k + 1);
    }
  }

  std::vector<uint32_t> View() const {
    std::vector<std::pair<uint32_t, const M*>> rows;
    for (const auto& [id, m] : m_) {
      // Online state 3 hides a member unless see_hide is set. Pending members stay out until Show,
      // Tab, Search or an update releases them.
      if (m.pending || (m.online == 3 && !m.see_hide)) continue;
      if ((tab_ == 1 && m.mng == 0) || (tab_ == 2 && m.mic == 0)) continue;
      if (!search_.empty() && !Contains(m.nick, search_) && !Contains(Id(id), search_)) continue;
      rows.emplace_back(id, &m);
    }
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      // A search lists its hits in arrival order, whichever tab is chosen; the tab's filter above
      // still applies.
      if (!search_.empty()) return a.second->seq < b.second->seq;
      // The mic tab puts the lowest mic order first, then the higher manager level, then the lower
      // id.
      if (tab_ == 2)
        return std::make_tuple(a.second->mic_order, -int(a.second->mng), a.first) <
               std::make_tuple(b.second->mic_order, -int(b.second->mng), b.first);
      // The highest key comes first. The id settles ties, which gives one exact order to compare
      // with.
      return std::make_tuple(-a.second->key, a.first) < std::make_tuple(-b.second->key, b.first);
    });
    std::vector<uint32_t> out;
    for (const auto& r : rows) out.push_back(r.first);
    return out;
  }
  MemberCounts Counts() const {
    MemberCounts c;
    for (const auto& [id, m] : m_) {
      // Pending members are counted although View leaves them out, and neither the tab nor the
      // search plays a part.
      if (m.online == 3 && !m.see_hide) continue;
      ++c.all;
      c.managers += m.mng != 0;
      c.mic += m.mic != 0;
    }
    return c;
  }
  // Holds hidden and pending members too: this is the order of the full member list, not of the
  // view.
  std::vector<uint32_t> Arrival() const {
    std::vector<std::pair<uint64_t, uint32_t>> v;
    for (const auto& [id, m] : m_) v.emplace_back(m.seq, id);
    std::sort(v.begin(), v.end());
    std::vector<uint32_t> out;
    for (const auto& p : v) out.push_back(p.second);
    return out;
  }
  std::size_t size() const { return m_.size(); }
  bool Has(uint32_t id) const { return m_.count(id) != 0; }

 private:
  static std::u16string Id(uint32_t id) {
    const std::string s = std::to_string(id);
    return std::u16string(s.begin(), s.end());
  }
  static bool Contains(const std::u16string& text, const std::u16string& what) {
    auto lower = [](std::u16string s) {
      // Case is folded for ASCII letters alone, so "ab" finds both "Abc" and "abd", and other
      // characters must match exactly.
      for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c += 32;
      return s;
    };
    return lower(text).find(lower(what)) != std::u16string::npos;
  }
  void Unpend() {
    for (auto& [id, m] : m_) m.pending = false;
  }
  void Rekey(uint32_t id, M& m) { m.key = Key(digits_(id, m.user_level, m.mng, m.special, m.consume), m.user_level, m.mng, m.special); }

  Digits digits_;
  std::map<uint32_t, M> m_;
  uint64_t seq_ = 1;
  int tab_ = 0;
  std::u16string search_;
};

// Order digits for random runs: keys of different lengths, with ties.
inline uint32_t RandomDigits(uint32_t id, uint8_t user, uint8_t mng, uint8_t special, uint8_t consume) {
  // Ids divisible by 3 get long keys. At level 3 with the other levels zero, 21 % 13 is 8, so id 3
  // gets 8000 and id 4 gets 8. Ids 4 and 5 then tie and are ordered by id.
  return (user * 7 + mng * 3 + special) % 13 * (id % 3 == 0 ? 1000 : 1) + consume;
}

// `steps` random adds, updates, deletes, tab changes, searches, mic orders,
// ShowUsers and clears on `store` and on a reference; `check` after each
// step. The seed is printed; MEMBER_STORE_SEED repeats a run.
inline void RandomRun(MemberStore& store, int steps,
                      const std::function<void(int, const ReferenceList&, const std::string&)>& check) {
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (const char* env = std::getenv("MEMBER_STORE_SEED")) seed = std::strtoull(env, nullptr, 10);
  std::printf("member store seed: %llu (MEMBER_STORE_SEED=%llu repeats it)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const std::u16string nicks[] = {u"张三", u"小张", u"Abc", u"abd", u"李四", u"王五", u"x1"};
  const std::u16string searches[] = {u"", u"张", u"1", u"ab", u"2", u"x"};
  // The store must rank by the same digits as the reference below, or the orders would differ
  // without any fault. It should also arrive empty, as the reference does.
  store.SetOrderDigits([](const MemberRecord& m) {
    return RandomDigits(m.user_id, m.user_level, m.mng_level, m.special_level, m.consume_level);
  });
  ReferenceList ref(RandomDigits);
  for (int step = 0; step < steps; ++step) {
    const int op = pick(100);
    // A range of 300 ids makes repeated adds, and updates or deletes of absent members, common.
    const uint32_t id = static_cast<uint32_t>(1 + pick(300));
    std::string what;
    if (op < 35) {
      MemberRow a = Member(id, nicks[pick(7)], static_cast<uint8_t>(pick(16)),
                           static_cast<uint8_t>(pick(3) == 0 ? pick(6) : 0));
      a.special_level = static_cast<uint8_t>(pick(4));
      a.consume_level = static_cast<uint8_t>(pick(5));
      a.online_state = static_cast<uint8_t>(pick(4));
      a.mic_state = static_cast<uint8_t>(pick(3) == 0 ? pick(4) : 0);
      a.can_see_hide = pick(2) == 0;
      a.is_show_in_room = pick(4) == 0;
      store.AddUser(a);
      ref.Add(a);
      what = "add";
    } else if (op < 65) {
      MemberUpdate c;
      c.user_id = id;
      c.nick_name = nicks[pick(7)];
      c.mic_state = static_cast<uint8_t>(pick(2) == 0 ? pick(4) : 0);
      c.mic_order_index = pick(5);
      c.mng_level = static_cast<uint8_t>(pick(2) == 0 ? pick(6) : 0);
      c.online_state = static_cast<uint8_t>(pick(4));
      c.can_see_hide = pick(2) == 0;
      c.has_levels = pick(2) == 0;
      c.user_level = static_cast<uint8_t>(pick(16));
      c.special_level = static_cast<uint8_t>(pick(4));
      c.consume_level = static_cast<uint8_t>(pick(5));
      store.UpdateUserInfo(c);
      ref.Update(c);
      what = "update";
    } else if (op < 85) {
      store.DeleteUser(id);
      ref.Delete(id);
      what = "delete";
    } else if (op < 90) {
      const int t = pick(3);
      store.SetTab(t);
      ref.Tab(t);
      what = "tab";
    } else if (op < 95) {
      const std::u16string& text = searches[pick(6)];
      store.SetSearch(text);
      ref.Search(text);
      what = "search";
    } else if (op < 98) {
      std::vector<uint32_t> queue;
      // Up to seven ids, possibly none, repeated or not in the room, so the queue's edge cases
      // come up as well.
      for (int i = pick(8); i > 0; --i) queue.push_back(static_cast<uint32_t>(1 + pick(300)));
      store.ResetNewMicOrder(queue);
      ref.MicOrder(queue);
      what = "mic order";
    } else if (op < 99) {
      store.ShowUsers();
      ref.Show();
      what = "show";
    } else if (pick(10) == 0) {
      // Reached in about one step of a thousand, so the list has time to fill between clears. The
      // other steps that come this far change nothing but are still checked.
      store.DeleteAllUser();
      ref.Clear();
      what = "clear";
    }
    check(step, ref, "step " + std::to_string(step) + " (" + what + "), seed " + std::to_string(seed));
    // An ASSERT inside the check returns from the check alone; without this line the run would go
    // on after the first failure.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace client::room::testing
