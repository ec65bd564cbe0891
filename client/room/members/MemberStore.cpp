#include "client/room/members/MemberStore.h"

#include <algorithm>

#include "common/AsciiText.h"

namespace client::room {

std::u16string CutNick(std::u16string_view nick, std::size_t units) {
  if (nick.size() <= units) return std::u16string(nick);
  std::size_t cut = units;
  const auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  const auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  if (cut > 0 && high(nick[cut - 1]) && low(nick[cut])) --cut;
  return std::u16string(nick.substr(0, cut));
}

namespace {

int64_t Pow10(uint32_t k) {
  int64_t p = 10;
  while (k >= 10) {
    k /= 10;
    p *= 10;
  }
  return p;
}

int GroupDigit(const MemberRecord& m) {
  if (m.user_level == 2) return 6;
  if (m.special_level == 2) return 9;
  if (m.special_level == 1) return 8;
  if (m.user_level >= 9 || m.mng_level != 0) return 7;
  return 5;
}

void SetNick(MemberRecord& m, std::u16string_view nick) {
  m.nick_name = CutNick(nick);
  m.folded_nick = common::AsciiLower(m.nick_name);
}

}  // namespace

MemberStore::MemberStore() = default;
MemberStore::~MemberStore() = default;

void MemberStore::AddObserver(MemberStoreObserver* o) {
  observers_.push_back(o);
}

void MemberStore::RemoveObserver(MemberStoreObserver* o) {
  std::erase(observers_, o);
}

template <typename F>
void MemberStore::Notify(F f) {
  for (MemberStoreObserver* o : observers_) f(*o);
}

int64_t MemberStore::MakeOrderNo(const MemberRecord& m) const {
  // The group digit goes in front of the level list's digits, read as one
  // number: 64 bits, so that long level orders cannot overflow the key.
  const uint32_t k = order_digits_ ? order_digits_(m) : 0;
  return GroupDigit(m) * Pow10(k) + k;
}

bool MemberStore::Before(const MemberRecord& a, const MemberRecord& b) const {
  if (searching()) return a.seq < b.seq;
  if (tab_ == kMic) {
    if (a.mic_order != b.mic_order) return a.mic_order < b.mic_order;
    if (a.mng_level != b.mng_level) return a.mng_level > b.mng_level;
    return a.user_id < b.user_id;
  }
  if (a.order_no != b.order_no) return a.order_no > b.order_no;
  return a.user_id < b.user_id;
}

bool MemberStore::Matches(const MemberRecord& m) const {
  return m.folded_nick.find(search_folded_) != std::u16string::npos ||
         m.id_text.find(search_folded_) != std::u16string::npos;
}

bool MemberStore::InView(const MemberRecord& m) const {
  if (m.pending || !m.listable()) return false;
  if (tab_ == kManagers && m.mng_level == 0) return false;
  if (tab_ == kMic && m.mic_state == 0) return false;
  return !searching() || Matches(m);
}

std::size_t MemberStore::LowerBound(const MemberRecord& m) const {
  const auto it = std::lower_bound(view_.begin(), view_.end(), &m,
                                   [this](const MemberRecord* a, const MemberRecord* b) { return Before(*a, *b); });
  return static_cast<std::size_t>(it - view_.begin());
}

const MemberRecord* MemberStore::Find(uint32_t user_id) const {
  const auto it = by_id_.find(user_id);
  return it == by_id_.end() ? nullptr : it->second.get();
}

int MemberStore::ArrivalRow(const MemberRecord& m) const {
  const auto it = std::lower_bound(arrival_.begin(), arrival_.end(), m.seq,
                                   [](const MemberRecord* a, uint64_t seq) { return a->seq < seq; });
  if (it == arrival_.end() || *it != &m) return -1;
  return static_cast<int>(it - arrival_.begin());
}

int MemberStore::ViewPos(const MemberRecord& m) const {
  const std::size_t i = LowerBound(m);
  if (i < view_.size() && view_[i] == &m) return static_cast<int>(i);
  return -1;
}

int MemberStore::ViewPos(uint32_t user_id) const {
  const MemberRecord* m = Find(user_id);
  return m == nullptr ? -1 : ViewPos(*m);
}

void MemberStore::Count(const MemberRecord& m, int sign) {
  if (!m.listable()) return;
  counts_.all += sign;
  if (m.mng_level != 0) counts_.managers += sign;
  if (m.mic_state != 0) counts_.mic += sign;
}

void MemberStore::SetCounts(const MemberCounts& before) {
  if (!(before == counts_)) Notify([](MemberStoreObserver& o) { o.CountsChanged(); });
}

void MemberStore::ApplyChange(MemberRecord& m, const MemberRecord& next) {
  const MemberCounts before = counts_;
  Count(m, -1);
  const int old_pos = ViewPos(m);
  const bool now_in = InView(next);
  const auto less = [this](const MemberRecord* a, const MemberRecord* b) { return Before(*a, *b); };
  if (old_pos >= 0 && now_in) {
    // Where the changed member goes, searched on each side of its old row
    // (the old row's key is stale, so the whole view is not ordered for it).
    const auto at = view_.begin() + old_pos;
    std::ptrdiff_t before_row = old_pos;
    if (old_pos > 0 && Before(next, *view_[static_cast<std::size_t>(old_pos) - 1])) {
      before_row = std::lower_bound(view_.begin(), at, &next, less) - view_.begin();
    } else if (at + 1 != view_.end() && Before(**(at + 1), next)) {
      before_row = std::lower_bound(at + 1, view_.end(), &next, less) - view_.begin();
    }
    if (before_row == old_pos) {
      m = next;
      Notify([&](MemberStoreObserver& o) { o.ViewChanged(old_pos); });
    } else {
      const int b = static_cast<int>(before_row);
      Notify([&](MemberStoreObserver& o) { o.BeginViewMove(old_pos, b); });
      m = next;
      view_.erase(view_.begin() + old_pos);
      const int to = b > old_pos ? b - 1 : b;
      view_.insert(view_.begin() + to, &m);
      Notify([](MemberStoreObserver& o) { o.EndViewMove(); });
      Notify([&](MemberStoreObserver& o) { o.ViewChanged(to); });
    }
  } else if (old_pos >= 0) {
    Notify([&](MemberStoreObserver& o) { o.BeginViewRemove(old_pos); });
    view_.erase(view_.begin() + old_pos);
    m = next;
    Notify([](MemberStoreObserver& o) { o.EndViewRemove(); });
  } else {
    m = next;
    if (now_in) {
      const int pos = static_cast<int>(LowerBound(m));
      Notify([&](MemberStoreObserver& o) { o.BeginViewInsert(pos); });
      view_.insert(view_.begin() + pos, &m);
      Notify([](MemberStoreObserver& o) { o.EndViewInsert(); });
    }
  }
  const int row = ArrivalRow(m);
  Notify([&](MemberStoreObserver& o) { o.MemberChanged(row); });
  Count(m, +1);
  SetCounts(before);
}

void MemberStore::AddUser(const MemberRow& add) {
  const auto it = by_id_.find(add.user_id);
  MemberRecord next = it == by_id_.end() ? MemberRecord{} : *it->second;
  next.user_id = add.user_id;
  SetNick(next, add.nick_name);
  next.face_id = add.face_id;
  next.user_level = add.user_level;
  next.mng_level = add.mng_level;
  next.special_level = add.special_level;
  next.consume_level = add.consume_level;
  next.online_state = add.online_state;
  next.dev_state = add.has_dev;
  next.mic_state = add.mic_state;
  next.seal_id = add.seal_id;
  next.week_star = add.week_star;
  next.can_say = add.can_say;
  next.can_see_dev = add.can_see_dev;
  next.can_view_hide = add.can_see_hide;
  next.hy_index = next.xf_index = next.mng_index = next.spe_index = 0;
  next.order_no = MakeOrderNo(next);

  if (it != by_id_.end()) {
    // A member listed again is refreshed in place: one entry, at most one row.
    if (!add.is_show_in_room) next.pending = false;
    ApplyChange(*it->second, next);
    return;
  }

  const std::string digits = std::to_string(add.user_id);
  next.id_text.assign(digits.begin(), digits.end());
  next.seq = next_seq_++;
  next.pending = add.is_show_in_room;
  const MemberCounts before = counts_;
  const int row = static_cast<int>(arrival_.size());
  Notify([&](MemberStoreObserver& o) { o.BeginAddMember(row); });
  auto owned = std::make_unique<MemberRecord>(std::move(next));
  MemberRecord& m = *owned;
  by_id_.emplace(add.user_id, std::move(owned));
  arrival_.push_back(&m);
  Notify([](MemberStoreObserver& o) { o.EndAddMember(); });
  Count(m, +1);
  if (InView(m)) {
    const int pos = static_cast<int>(LowerBound(m));
    Notify([&](MemberStoreObserver& o) { o.BeginViewInsert(pos); });
    view_.insert(view_.begin() + pos, &m);
    Notify([](MemberStoreObserver& o) { o.EndViewInsert(); });
  }
  SetCounts(before);
}

void MemberStore::UpdateUserInfo(const MemberUpdate& c) {
  const auto it = by_id_.find(c.user_id);
  if (it == by_id_.end()) return;
  MemberRecord next = *it->second;
  SetNick(next, c.nick_name);
  next.can_say = c.can_say;
  next.mic_state = c.mic_state;
  next.mic_order = c.mic_order_index;
  next.mng_level = c.mng_level;
  next.online_state = c.online_state;
  next.seal_id = c.seal_id;
  next.face_id = c.face_index;
  next.can_view_hide = c.can_see_hide;
  if (c.has_levels) {
    next.user_level = c.user_level;
    next.special_level = c.special_level;
    next.consume_level = c.consume_level;
    next.week_star = c.week_star;
    next.dev_state = c.has_dev;
    next.can_see_dev = c.can_see_dev;
  }
  next.order_no = MakeOrderNo(next);
  // An update gives a member without a row its row (tab rules permitting).
  next.pending = false;
  ApplyChange(*it->second, next);
}

void MemberStore::DeleteUser(uint32_t user_id) {
  const auto it = by_id_.find(user_id);
  if (it == by_id_.end()) return;
  MemberRecord& m = *it->second;
  const MemberCounts before = counts_;
  const int pos = ViewPos(m);
  if (pos >= 0) {
    Notify([&](MemberStoreObserver& o) { o.BeginViewRemove(pos); });
    view_.erase(view_.begin() + pos);
    Notify([](MemberStoreObserver& o) { o.EndViewRemove(); });
  }
  Count(m, -1);
  const int row = ArrivalRow(m);
  Notify([&](MemberStoreObserver& o) { o.BeginRemoveMember(row); });
  arrival_.erase(arrival_.begin() + row);
  by_id_.erase(it);
  Notify([](MemberStoreObserver& o) { o.EndRemoveMember(); });
  SetCounts(before);
}

void MemberStore::DeleteAllUser() {
  const MemberCounts before = counts_;
  Notify([](MemberStoreObserver& o) { o.BeginReset(true); });
  view_.clear();
  arrival_.clear();
  by_id_.clear();
  search_.clear();
  search_folded_.clear();
  counts_ = {};
  Notify([](MemberStoreObserver& o) { o.EndReset(true); });
  SetCounts(before);
}

void MemberStore::Rebuild() {
  view_.clear();
  for (MemberRecord* m : arrival_) {
    if (InView(*m)) view_.push_back(m);
  }
  // Search results stay in arrival order, which is how they were collected.
  if (!searching()) {
    std::sort(view_.begin(), view_.end(), [this](const MemberRecord* a, const MemberRecord* b) { return Before(*a, *b); });
  }
}

void MemberStore::ShowUsers() {
  Notify([](MemberStoreObserver& o) { o.BeginReset(false); });
  tab_ = kAll;
  search_.clear();
  search_folded_.clear();
  for (MemberRecord* m : arrival_) m->pending = false;
  Rebuild();
  Notify([](MemberStoreObserver& o) { o.EndReset(false); });
}

void MemberStore::SetTab(int tab) {
  Notify([](MemberStoreObserver& o) { o.BeginReset(false); });
  tab_ = (tab == kManagers || tab == kMic) ? tab : kAll;
  search_.clear();
  search_folded_.clear();
  for (MemberRecord* m : arrival_) m->pending = false;
  Rebuild();
  Notify([](MemberStoreObserver& o) { o.EndReset(false); });
}

void MemberStore::SetSearch(std::u16string_view text) {
  Notify([](MemberStoreObserver& o) { o.BeginReset(false); });
  search_ = text;
  search_folded_ = common::AsciiLower(text);
  for (MemberRecord* m : arrival_) m->pending = false;
  Rebuild();
  Notify([](MemberStoreObserver& o) { o.EndReset(false); });
}

void MemberStore::ResetNewMicOrder(std::span<const uint32_t> ids) {
  int32_t k = 0;
  for (const uint32_t id : ids) {
    ++k;  // an id that is not listed still takes its number
    const auto it = by_id_.find(id);
    if (it == by_id_.end() || it->second->mic_order == k) continue;
    MemberRecord next = *it->second;
    next.mic_order = k;
    ApplyChange(*it->second, next);
  }
}

}  // namespace client::room
