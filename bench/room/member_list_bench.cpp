// The member list with 20,000 members, offscreen, on a shown list; every step
// ends with the events it caused processed (layout and paint included):
//   Fill        AddUser of the whole initial list, then ShowUsers;
//   Add         one live arrival;           Remove   one departure;
//   Move        a manager level given or taken (the row moves);
//   Hide        a member hidden or shown again (the row goes or comes);
//   Keystroke   a search for "1" (most members) and for "张";
// each for ours (store, proxy, panel) and for a baseline that rebuilds a
// QStandardItemModel from the same members at every step. Fill reports the
// heap bytes per member (mallinfo2, no pictures) as bytes_per_member.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "client/room/members/MemberDelegate.h"
#include "client/room/members/MemberListPanel.h"

namespace {

using client::room::MemberRecord;
using client::room::MemberRow;
using client::room::MemberUpdate;
using client::room::MemberStore;

constexpr int kMembers = 20000;

// Creates the application once, since Qt widgets need one before they are constructed. The
// argument count and vector are static because QApplication keeps using them, and the platform
// variable is set first because the constructor reads it. The object is never deleted, so the
// static sides in Filled can still be destroyed at exit with it present.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_member_list";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// Packs the levels into one decimal sort number: user level 7, manager level 5, special level 0
// and consume level 2 give 7502. The last three levels must stay below 10 or they carry into the
// next digit; Members() keeps them at 5, 2 and 5 at most.
uint32_t Digits(const MemberRecord& m) {
  return static_cast<uint32_t>(m.user_level) * 1000 + m.mng_level * 100 + m.special_level * 10 + m.consume_level;
}

// The same 20,000 members for every run: Chinese and ASCII nicks, all levels,
// about one in a hundred a manager, some hidden, some on the mic.
const std::vector<MemberRow>& Members() {
  static const std::vector<MemberRow> members = [] {
    // The fixed seed makes the list repeatable only while the draws keep their order: one more
    // rng() call, or one moved, changes the values that follow it.
    std::mt19937 rng(2026);
    const char16_t* surnames[] = {u"张", u"王", u"李", u"赵", u"陈"};
    std::vector<MemberRow> out;
    for (int i = 0; i < kMembers; ++i) {
      MemberRow r;
      // Ids are unique and run from 100000 to 239993, which leaves 999999 free for the arrival in
      // BM_Add.
      r.user_id = static_cast<uint32_t>(100000 + i * 7);
      const std::string n = std::to_string(i);
      r.nick_name = rng() % 3 == 0 ? u"trader" + std::u16string(n.begin(), n.end())
                                   : surnames[rng() % 5] + std::u16string(n.begin(), n.end());
      r.user_level = static_cast<uint8_t>(rng() % 16);
      r.mng_level = rng() % 100 == 0 ? static_cast<uint8_t>(1 + rng() % 5) : 0;
      r.special_level = static_cast<uint8_t>(rng() % 8 == 0 ? rng() % 3 : 0);
      r.consume_level = static_cast<uint8_t>(rng() % 6);
      r.online_state = rng() % 50 == 0 ? 3 : 1;
      r.mic_state = rng() % 200 == 0 ? 1 : 0;
      r.can_say = true;
      r.can_see_hide = true;
      r.is_show_in_room = true;
      out.push_back(r);
    }
    return out;
  }();
  return members;
}

// Starts from the member's own values, so a case that overwrites one field sends the others as
// they were filled.
MemberUpdate ChangeOf(const MemberRow& r) {
  MemberUpdate u;
  u.user_id = r.user_id;
  u.nick_name = r.nick_name;
  u.can_say = r.can_say;
  u.mic_state = r.mic_state;
  u.mng_level = r.mng_level;
  u.online_state = r.online_state;
  u.can_see_hide = r.can_see_hide;
  return u;
}

// What both sides are asked to do.
class Side {
 public:
  virtual ~Side() = default;
  virtual void Fill(const std::vector<MemberRow>& rows) = 0;
  virtual void Add(const MemberRow& row) = 0;
  virtual void Remove(uint32_t id) = 0;
  virtual void Update(const MemberUpdate& u) = 0;
  virtual void Search(const std::u16string& text) = 0;
  virtual void Clear() = 0;
};

class Ours final : public Side {
 public:
  Ours() {
    panel_.resize(230, 480);
    // Uses the same function that gives the baseline its order_no, so both sides get the same sort
    // number for a member.
    panel_.store().SetOrderDigits(Digits);
    panel_.show();
  }
  void Fill(const std::vector<MemberRow>& rows) override {
    for (const MemberRow& r : rows) panel_.AddUser(r);
    panel_.ShowUsers();
  }
  void Add(const MemberRow& row) override { panel_.AddUser(row); }
  void Remove(uint32_t id) override { panel_.DeleteUser(id); }
  void Update(const MemberUpdate& u) override { panel_.UpdateUserInfo(u); }
  void Search(const std::u16string& text) override { panel_.store().SetSearch(text); }
  void Clear() override { panel_.DeleteAllUser(); }

 private:
  client::room::MemberListPanel panel_;
};

// Members in a hash map, the view rebuilt from all of them at every step.
class Baseline final : public Side {
 public:
  Baseline() {
    // Lets the view take one row's size for all rows instead of asking the delegate for each of
    // them.
    view_.setUniformItemSizes(true);
    // The view does not take ownership of a delegate through this call; the parent passed here is
    // what deletes it.
    view_.setItemDelegate(new client::room::MemberDelegate(&view_));
    view_.setModel(&model_);
    view_.resize(230, 420);
    view_.show();
  }
  void Fill(const std::vector<MemberRow>& rows) override {
    for (const MemberRow& r : rows) Store(r);
    Rebuild();
  }
  void Add(const MemberRow& row) override {
    Store(row);
    Rebuild();
  }
  void Remove(uint32_t id) override {
    members_.erase(id);
    Rebuild();
  }
  // Expects an id that is already stored. The sort number is worked out again after the levels
  // change, because a manager level going from 0 to 5 adds 500 to it.
  void Update(const MemberUpdate& u) override {
    MemberRecord& m = members_[u.user_id];
    m.mng_level = u.mng_level;
    m.online_state = u.online_state;
    m.mic_state = u.mic_state;
    m.order_no = Digits(m);
    Rebuild();
  }
  void Search(const std::u16string& text) override {
    search_ = text;
    Rebuild();
  }
  void Clear() override {
    members_.clear();
    search_.clear();
    Rebuild();
  }

 private:
  // Inserts or overwrites by id, so adding the same member twice keeps one record with the later
  // values. Digits comes last because it reads the levels copied above it.
  void Store(const MemberRow& r) {
    MemberRecord& m = members_[r.user_id];
    m.user_id = r.user_id;
    m.nick_name = r.nick_name;
    m.user_level = r.user_level;
    m.mng_level = r.mng_level;
    m.special_level = r.special_level;
    m.consume_level = r.consume_level;
    m.online_state = r.online_state;
    m.mic_state = r.mic_state;
    m.can_say = r.can_say;
    m.can_view_hide = r.can_see_hide;
    m.order_no = Digits(m);
  }
  // Filters the records, sorts pointers to them and refills the model from nothing, so a step
  // costs work for the whole list even when one member changed.
  void Rebuild() {
    std::vector<const MemberRecord*> rows;
    const QString search = QString::fromStdU16String(search_);
    for (const auto& [id, m] : members_) {
      if (!m.listable()) continue;
      // A member stays when the nick contains the text in either case, or the decimal id does. For
      // "1" this drops none of the filled members: ids up to 199995 start with 1, and the later
      // members have numbers 14286 to 19999 in their nicks. "张" can match by nick only.
      if (!search.isEmpty() && !QString::fromStdU16String(m.nick_name).contains(search, Qt::CaseInsensitive) &&
          !QString::number(id).contains(search))
        continue;
      rows.push_back(&m);
    }
    // Higher sort numbers come first and equal ones go by ascending id. Ids are unique, so the
    // result does not depend on the hash map's iteration order.
    std::sort(rows.begin(), rows.end(), [](const MemberRecord* a, const MemberRecord* b) {
      return a->order_no != b->order_no ? a->order_no > b->order_no : a->user_id < b->user_id;
    });
    model_.clear();
    for (const MemberRecord* m : rows) {
      auto* item = new QStandardItem(QString::fromStdU16String(m->nick_name));
      item->setData(m->user_id, client::room::kMemberIdRole);
      // The row holds the record's address, not a copy. Map elements keep their address when the
      // map grows, and Remove rebuilds right after erasing, before events are processed, so no row
      // is painted from an erased record.
      item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(m)), client::room::kMemberRecordRole);
      model_.appendRow(item);
    }
  }

  // Declared before the model and the view, so the records are destroyed after both; the view goes
  // first, then its model.
  std::unordered_map<uint32_t, MemberRecord> members_;
  // Stays in force for later rebuilds until it is replaced; an empty text lists every listable
  // member.
  std::u16string search_;
  QStandardItemModel model_;
  QListView view_;
};

// Returns one side per type, shared by all cases except BM_Fill and filled only once, although the
// library may call a case several times to settle its iteration count. The first fill happens
// before the caller's timed loop. Each case must leave the list as it found it, or the following
// ones measure a different list.
template <class S>
S& Filled() {
  EnsureApplication();
  static S side;
  static bool filled = false;
  if (!filled) {
    side.Fill(Members());
    QApplication::processEvents();
    filled = true;
  }
  return side;
}

template <class S>
void BM_Fill(benchmark::State& state) {
  EnsureApplication();
  // Built before the first heap reading, so the source rows do not count towards the bytes per
  // member.
  const auto& members = Members();
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Read before the side is constructed, so the result also includes the empty widgets' own
    // heap, spread over the 20,000 members.
    const size_t before = mallinfo2().uordblks;
    auto side = std::make_unique<S>();
    // Handles the events of showing the empty list while the clock is stopped, leaving only the
    // fill to be timed.
    QApplication::processEvents();
    state.ResumeTiming();
    side->Fill(members);
    QApplication::processEvents();
    state.PauseTiming();
    // Each iteration overwrites the value, so the counter reports the last one.
    bytes = static_cast<double>(mallinfo2().uordblks - before) / kMembers;
    side.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["bytes_per_member"] = bytes;
}

template <class S>
void BM_Add(benchmark::State& state) {
  S& side = Filled<S>();
  MemberRow arrival = Members()[kMembers / 2];
  // Above the largest filled id, so this is a new member and not an overwrite of the row it was
  // copied from.
  arrival.user_id = 999999;
  arrival.is_show_in_room = false;
  for (auto _ : state) {
    side.Add(arrival);
    QApplication::processEvents();
    state.PauseTiming();
    // Takes the arrival out again untimed, so each iteration adds to the same 20,000 members.
    side.Remove(arrival.user_id);
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

template <class S>
void BM_Remove(benchmark::State& state) {
  S& side = Filled<S>();
  MemberRow leaver = Members()[kMembers / 3];
  leaver.is_show_in_room = false;
  for (auto _ : state) {
    side.Remove(leaver.user_id);
    QApplication::processEvents();
    state.PauseTiming();
    // Puts the member back untimed; without it, later iterations would remove an id that is no
    // longer there.
    side.Add(leaver);
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// Alternates between two states of one member: each iteration is one change.
template <class S>
void Toggle(benchmark::State& state, MemberUpdate a, MemberUpdate b) {
  S& side = Filled<S>();
  bool flip = false;
  for (auto _ : state) {
    // The first iteration applies b, the second a, and so on, so neighbouring iterations never
    // send the same state twice.
    side.Update(flip ? a : b);
    QApplication::processEvents();
    flip = !flip;
  }
  // After an odd number of iterations the member is still in state b; this returns it to a,
  // outside the timed loop, for the next run.
  side.Update(a);
}

template <class S>
void BM_Move(benchmark::State& state) {
  const MemberRow& r = Members()[kMembers / 4 + 1];
  MemberUpdate plain = ChangeOf(r);
  // Set explicitly because the filled member may have a manager level by chance. The two states
  // then differ by 500 in the sort number, for example 7002 and 7502, which passes the members of
  // the same user level without a manager level.
  plain.mng_level = 0;
  MemberUpdate manager = plain;
  manager.mng_level = 5;
  Toggle<S>(state, plain, manager);
}

template <class S>
void BM_Hide(benchmark::State& state) {
  const MemberRow& r = Members()[kMembers / 5 + 3];
  MemberUpdate shown = ChangeOf(r);
  shown.online_state = 1;
  MemberUpdate hidden = shown;
  hidden.online_state = 3;
  hidden.can_see_hide = false;
  Toggle<S>(state, shown, hidden);
}

template <class S>
void BM_Keystroke(benchmark::State& state, const char16_t* text) {
  S& side = Filled<S>();
  for (auto _ : state) {
    side.Search(text);
    QApplication::processEvents();
    state.PauseTiming();
    // Clears the search untimed, so each iteration narrows the full list and the shared side is
    // left unfiltered.
    side.Search(u"");
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// Fixes the text, so that each search is registered as a case with a name of its own.
template <class S>
void BM_KeystrokeOne(benchmark::State& state) {
  BM_Keystroke<S>(state, u"1");
}
template <class S>
void BM_KeystrokeZhang(benchmark::State& state) {
  BM_Keystroke<S>(state, u"张");
}

BENCHMARK_TEMPLATE(BM_Fill, Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Fill, Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_Add, Ours)->Unit(benchmark::kMicrosecond);
// A fixed count runs the loop exactly 20 times; the cases without one let the library choose how
// many iterations they need.
BENCHMARK_TEMPLATE(BM_Add, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_TEMPLATE(BM_Remove, Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Remove, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_TEMPLATE(BM_Move, Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Move, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_TEMPLATE(BM_Hide, Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Hide, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_TEMPLATE(BM_KeystrokeOne, Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_KeystrokeOne, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_TEMPLATE(BM_KeystrokeZhang, Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_KeystrokeZhang, Baseline)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
