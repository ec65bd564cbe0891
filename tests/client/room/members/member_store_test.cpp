// The member list's store: sort order, the transitions of a member between
// rows and tabs, the search, the tab captions, and a long random run against
// a from-scratch model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/room/members/MemberRules.h"
#include "client/room/members/MemberStore.h"
#include "tests/client/room/members/MemberFixtures.h"

namespace client::room {
namespace {

using testing::Member;
using testing::ReferenceList;
using testing::ViewIds;
using testing::ViewMirror;
using Ids = std::vector<uint32_t>;

// Order digits by id for the sort table; the levels decide the group digit.
uint32_t TableDigits(uint32_t id, uint8_t, uint8_t, uint8_t, uint8_t) {
  switch (id) {
    case 10: return 8302;
    case 11: return 12;
    case 12: return 123452506;
    default: return 100;
  }
}

struct Store {
  MemberStore s;
  ViewMirror mirror{s};
  explicit Store(ReferenceList::Digits d = TableDigits) {
    s.SetOrderDigits([d](const MemberRecord& m) {
      return d(m.user_id, m.user_level, m.mng_level, m.special_level, m.consume_level);
    });
    s.AddObserver(&mirror);
  }
  ~Store() { s.RemoveObserver(&mirror); }
  void Add(MemberRow a) { s.AddUser(a); }
  MemberUpdate Change(uint32_t id) const {
    const MemberRecord& m = *s.Find(id);
    MemberUpdate c;
    c.user_id = id;
    c.nick_name = m.nick_name;
    c.can_say = m.can_say;
    c.mic_state = m.mic_state;
    c.mic_order_index = m.mic_order;
    c.mng_level = m.mng_level;
    c.online_state = m.online_state;
    c.seal_id = m.seal_id;
    c.can_see_hide = m.can_view_hide;
    return c;
  }
  std::u16string Captions() const {
    const auto c = member_rules::TabCaptions(s.counts());
    return c[0] + u" " + c[1] + u" " + c[2];
  }
};

TEST(MemberStoreSort, GroupDigitsAndWholeKeys) {
  struct Row {
    uint32_t id;
    uint8_t user, mng, special;
    int64_t key;
  };
  // Digits 100 unless the table says otherwise.
  const Row rows[] = {
      {1, 2, 0, 0, 6100},   {2, 3, 0, 2, 9100},      {3, 3, 0, 1, 8100},      {4, 9, 0, 0, 7100},
      {5, 3, 1, 0, 7100},   {6, 3, 0, 0, 5100},      {7, 2, 5, 2, 6100},      {8, 9, 0, 1, 8100},
      {10, 3, 0, 0, 58302}, {11, 3, 0, 2, 912},      {12, 3, 0, 0, 5123452506},
  };
  Store st;
  for (const Row& r : rows) {
    MemberRow a = Member(r.id, u"m", r.user, r.mng);
    a.special_level = r.special;
    st.Add(a);
    EXPECT_EQ(st.s.Find(r.id)->order_no, r.key) << "member " << r.id;
  }
  // Whole keys compared as numbers, larger first; equal keys by id.
  EXPECT_EQ(ViewIds(st.s), (Ids{12, 10, 2, 3, 8, 4, 5, 1, 7, 6, 11}));
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
}

TEST(MemberStoreSort, MicTabOrderThenManagerThenId) {
  Store st;
  const struct {
    uint32_t id;
    uint8_t mng;
  } rows[] = {{40, 0}, {41, 3}, {42, 3}, {43, 5}, {44, 0}};
  for (const auto& r : rows) {
    MemberRow a = Member(r.id, u"m", 3, r.mng);
    a.mic_state = 1;
    st.Add(a);
  }
  st.s.SetTab(MemberStore::kMic);
  const std::vector<uint32_t> queue = {44, 999, 43, 42, 41, 40};
  st.s.ResetNewMicOrder(queue);  // 999 is not listed but takes number 2
  EXPECT_EQ(st.s.Find(43)->mic_order, 3);
  EXPECT_EQ(ViewIds(st.s), (Ids{44, 43, 42, 41, 40}));
  st.s.ResetNewMicOrder(std::vector<uint32_t>{41, 42, 43});
  // 40 and 44 keep 6 and 1; 41..43 take 1..3: 44 and 41 tie at 1, 42 at 2 ...
  EXPECT_EQ(ViewIds(st.s), (Ids{41, 44, 42, 43, 40}));
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
  // Equal orders: the higher manager level first, then the smaller id.
  Store tie;
  for (const auto& r : rows) {
    MemberRow a = Member(r.id, u"m", 3, r.mng);
    a.mic_state = 2;
    tie.Add(a);
  }
  tie.s.SetTab(MemberStore::kMic);
  EXPECT_EQ(ViewIds(tie.s), (Ids{43, 41, 42, 40, 44}));
}

TEST(MemberStoreTransitions, HiddenMembersNeedTheRight) {
  Store st;
  MemberRow seen = Member(1, u"看得见", 3);
  seen.online_state = 3;
  seen.can_see_hide = true;
  MemberRow unseen = Member(2, u"看不见", 3);
  unseen.online_state = 3;
  // Live arrivals.
  st.Add(seen);
  st.Add(unseen);
  EXPECT_EQ(ViewIds(st.s), (Ids{1}));
  EXPECT_EQ(st.s.counts().all, 1);
  // Initial list: no row until ShowUsers, then the same rule.
  st.s.DeleteAllUser();
  seen.is_show_in_room = unseen.is_show_in_room = true;
  st.Add(seen);
  st.Add(unseen);
  MemberRow online = Member(3, u"在线", 3);
  online.is_show_in_room = true;
  st.Add(online);
  EXPECT_EQ(ViewIds(st.s), Ids{});
  EXPECT_EQ(st.s.counts().all, 2);
  st.s.ShowUsers();
  EXPECT_EQ(ViewIds(st.s), (Ids{1, 3}));
  // Losing the right removes the row, and the count.
  MemberUpdate c = st.Change(1);
  c.can_see_hide = false;
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{3}));
  EXPECT_EQ(st.s.counts().all, 1);
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
}

TEST(MemberStoreTransitions, LeavingATabAndCaptions) {
  Store st;
  for (uint32_t id = 1; id <= 24; ++id) {
    MemberRow a = Member(id, u"成员", 3, id <= 3 ? 2 : 0);
    a.mic_state = (id == 5 || id == 6) ? 1 : 0;
    a.is_show_in_room = true;
    st.Add(a);
  }
  st.s.ShowUsers();
  EXPECT_EQ(st.Captions(), u"全部/24 管理/3 麦序/2");
  st.s.SetTab(MemberStore::kManagers);
  EXPECT_EQ(ViewIds(st.s), (Ids{1, 2, 3}));
  MemberUpdate c = st.Change(2);
  c.mng_level = 0;  // loses the level: leaves tab 1 at once
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{1, 3}));
  EXPECT_EQ(st.Captions(), u"全部/24 管理/2 麦序/2");
  st.s.SetTab(MemberStore::kMic);
  c = st.Change(5);
  c.mic_state = 0;
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{6}));
  EXPECT_EQ(st.Captions(), u"全部/24 管理/2 麦序/1");
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
  st.s.DeleteAllUser();
  EXPECT_EQ(st.Captions(), u"全部/0 管理/0 麦序/0");
  EXPECT_EQ(st.s.member_count(), 0);
  EXPECT_EQ(st.mirror.ids, Ids{});
}

TEST(MemberStoreTransitions, ListedAgainIsOneEntryAndOneRow) {
  Store st;
  st.Add(Member(7, u"甲", 3, 0));
  st.Add(Member(8, u"乙", 3, 0));
  ASSERT_EQ(ViewIds(st.s), (Ids{7, 8}));
  // Again, also the member of row 0, now as a manager: refreshed and moved.
  for (uint32_t id : {7u, 8u}) {
    st.mirror.changed.clear();
    st.Add(Member(id, u"改", 3, 0));
    EXPECT_EQ(st.s.member_count(), 2);
    EXPECT_EQ(st.s.view_size(), 2);
    EXPECT_EQ(st.mirror.changed, Ids{id});
  }
  st.Add(Member(8, u"改", 3, 1));
  EXPECT_EQ(ViewIds(st.s), (Ids{8, 7}));
  EXPECT_EQ(st.s.counts().managers, 1);
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
  EXPECT_EQ(st.mirror.members, (Ids{7, 8}));
  // A level gained in the room moves the row when the update carries it.
  MemberUpdate c = st.Change(7);
  c.has_levels = true;
  c.user_level = 2;
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{8, 7}));  // 7100 above 6100
  c.special_level = 2;
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{8, 7}));  // still 6100: the mic keeper's group wins
  EXPECT_EQ(st.s.Find(7)->order_no, 6100);
  c.user_level = 3;
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(st.s.Find(7)->order_no, 9100);
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
}

TEST(MemberStoreTransitions, UnknownIdsAreIgnored) {
  Store st;
  st.Add(Member(1, u"a"));
  MemberUpdate c;
  c.user_id = 2;
  st.s.UpdateUserInfo(c);
  st.s.DeleteUser(2);
  EXPECT_EQ(ViewIds(st.s), (Ids{1}));
  EXPECT_EQ(st.s.counts().all, 1);
}

TEST(MemberStoreNick, CutAtTwentyUnitsNeverHalfAPair) {
  const std::u16string twenty_one = u"一二三四五六七八九十一二三四五六七八九十X";
  EXPECT_EQ(CutNick(twenty_one), twenty_one.substr(0, 20));
  const std::u16string pair = std::u16string(19, u'a') + u"😀";  // the pair at 19..20
  EXPECT_EQ(CutNick(pair), std::u16string(19, u'a'));
  EXPECT_EQ(CutNick(u"short"), u"short");
}

TEST(MemberStoreSearch, NickOrIdAsciiFoldOnly) {
  Store st;
  st.Add(Member(10086, u"张三"));
  st.Add(Member(2001, u"小张"));
  st.Add(Member(2008, u"AB测试"));
  st.Add(Member(3, u"ａｂ全角"));
  st.Add(Member(12, u"ab"));
  st.Add(Member(4, u"李四"));
  const struct {
    std::u16string text;
    Ids ids;
  } cases[] = {
      {u"张", {10086, 2001}},
      {u"10086", {10086}},
      {u"008", {10086, 2008}},
      {u"ab", {2008, 12}},  // "ａｂ" is not folded
      {u"AB", {2008, 12}},
      {u"b1", {}},          // nick "ab" and id 12 are not one text
      {u"没有", {}},
  };
  for (const auto& c : cases) {
    st.s.SetSearch(c.text);
    EXPECT_EQ(ViewIds(st.s), c.ids) << std::string(c.text.begin(), c.text.end());
  }
  st.s.SetSearch(u"");
  EXPECT_EQ(st.s.view_size(), 6);
}

TEST(MemberStoreSearch, TabAndHiddenRulesAndLiveChanges) {
  Store st;
  st.Add(Member(1, u"张管理", 3, 2));
  st.Add(Member(2, u"张普通", 3, 0));
  MemberRow hidden = Member(3, u"张隐身", 3, 2);
  hidden.online_state = 3;
  st.Add(hidden);
  st.s.SetTab(MemberStore::kManagers);
  st.s.SetSearch(u"张");
  EXPECT_EQ(ViewIds(st.s), (Ids{1}));
  // Arrivals only when they match; in arrival order, not sorted.
  st.Add(Member(9, u"王", 3, 2));
  st.Add(Member(8, u"张新", 3, 1));
  EXPECT_EQ(ViewIds(st.s), (Ids{1, 8}));
  // A nick change follows the search.
  MemberUpdate c = st.Change(9);
  c.nick_name = u"张王";
  st.s.UpdateUserInfo(c);
  EXPECT_EQ(ViewIds(st.s), (Ids{1, 9, 8}));
  EXPECT_EQ(st.mirror.ids, ViewIds(st.s));
  // A tab change ends the search.
  st.s.SetTab(MemberStore::kAll);
  EXPECT_FALSE(st.s.searching());
  EXPECT_EQ(st.s.view_size(), 4);
}

// Random operations against the from-scratch model. The seed is printed;
// MEMBER_STORE_SEED runs one again.
TEST(MemberStoreProperty, RandomOperationsMatchTheModel) {
  Store st(testing::RandomDigits);
  testing::RandomRun(st.s, 20000, [&](int step, const ReferenceList& ref, const std::string& where) {
    const Ids want = ref.View();
    ASSERT_EQ(ViewIds(st.s), want) << where;
    ASSERT_EQ(st.mirror.ids, want) << "events, " << where;
    ASSERT_EQ(st.mirror.members, ref.Arrival()) << "members, " << where;
    ASSERT_EQ(st.s.counts(), ref.Counts()) << "counts, " << where;
    (void)step;
  });
}

}  // namespace
}  // namespace client::room
