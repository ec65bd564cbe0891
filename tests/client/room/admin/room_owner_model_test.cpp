// The room owner dialog's model: lookup classification, vice-owner slots,
// batches of 200, the vice diff, the search and the temporary managers.

#include <gtest/gtest.h>

#include <string>

#include "client/room/admin/RoomOwnerModel.h"
#include "common/Enums.h"

namespace client::room::admin {
namespace {

using Tab = RoomOwnerModel::Tab;

// Drives the model behind the room owner dialog without any window. LoadManagers sorts the
// lookup's entries into manager rows and vice-owner slots, and LoadTempManagers fills a second tab
// from the room's users. Checked rows leave through DeleteBatches, while edits to the slots leave
// through Save as a difference from the loaded ids. Find and FindChanged narrow the shown rows.
// Managers supplies entries of level 12 with ids from 10000 upward, so the batch tests can predict
// the ids.
std::vector<OwnerEntry> Managers(uint32_t n) {
  std::vector<OwnerEntry> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back({12, u"m" + std::u16string(1, char16_t(u'a' + i % 26)), 10000 + i});
  return out;
}

TEST(RoomOwnerModel, ClassifiesTheLookup) {
  RoomOwnerModel m;
  // Level 12 goes to the manager rows, while levels 3, 4, 0 and 7 take the vice slots in order of
  // arrival. Id 0 is dropped, and so is 4294967296, which is one more than 32 bits can hold.
  m.LoadManagers({{12, u"甲", 101},
                  {3, u"副一", 201},
                  {12, u"甲again", 101},  // listed once
                  {12, u"乙", 102},
                  {4, u"副二", 202},
                  {0, u"副三", 203},
                  {7, u"副四", 204},
                  {3, u"副五", 205},  // no fifth slot
                  {12, u"bad", 0},
                  {12, u"big", 4294967296}});
  // An ASSERT, because the lines below index both rows.
  ASSERT_EQ(m.Rows(Tab::Managers).size(), 2u);
  EXPECT_EQ(m.Rows(Tab::Managers)[0].user_id, 101u);
  EXPECT_EQ(m.Rows(Tab::Managers)[0].nick, u"甲");
  EXPECT_EQ(m.Rows(Tab::Managers)[1].user_id, 102u);
  EXPECT_EQ(m.Caption(Tab::Managers), u"管理员管理(2)");
  const char16_t* ids[] = {u"201", u"202", u"203", u"204"};
  const char16_t* labels[] = {u"副室昵称：副一", u"副室昵称：副二", u"副室昵称：副三", u"副室昵称：副四"};
  for (std::size_t i = 0; i < kViceSlots; ++i) {
    EXPECT_EQ(m.Vice()[i].id_text, ids[i]);
    // After a load the shown id and the remembered one agree; Save later compares the two to find
    // edits.
    EXPECT_EQ(m.Vice()[i].loaded_id, ids[i]);
    EXPECT_EQ(m.Vice()[i].nick_label, labels[i]);
  }

  // A failed lookup empties everything, the slots included.
  m.LoadManagers({});
  EXPECT_TRUE(m.Rows(Tab::Managers).empty());
  EXPECT_EQ(m.Caption(Tab::Managers), u"管理员管理(0)");
  for (const auto& s : m.Vice()) {
    EXPECT_TRUE(s.id_text.empty());
    EXPECT_EQ(s.nick_label, u"副室昵称：");
  }
}

TEST(RoomOwnerModel, NickCutAt31UnitsNeverHalfAPair) {
  RoomOwnerModel m;
  std::u16string forty(40, u'n');
  // 30 letters plus the pair fill units 31 and 32. A cut at 31 would leave half a pair, so the
  // whole pair goes and 30 units remain.
  std::u16string pair_at_cut(30, u'n');
  pair_at_cut += u"\U0001F600xx";  // a pair over units 31 and 32
  m.LoadManagers({{12, forty, 1}, {12, pair_at_cut, 2}, {12, u"短", 3}});
  EXPECT_EQ(m.Rows(Tab::Managers)[0].nick, std::u16string(31, u'n'));
  EXPECT_EQ(m.Rows(Tab::Managers)[1].nick, std::u16string(30, u'n'));
  EXPECT_EQ(m.Rows(Tab::Managers)[2].nick, u"短");
}

TEST(RoomOwnerModel, DeleteInBatchesOf200) {
  // At most 200 ids go into one batch: 450 gives 200, 200 and 50. Exactly 200 gives one batch
  // without an empty second, and no checked rows give none.
  const struct {
    uint32_t rows;
    bool check_all;
    std::vector<std::size_t> sizes;
  } cases[] = {{450, true, {200, 200, 50}}, {200, true, {200}}, {201, true, {200, 1}}, {5, false, {}}};
  for (const auto& c : cases) {
    RoomOwnerModel m;
    m.LoadManagers(Managers(c.rows));
    m.CheckAll(Tab::Managers, c.check_all);
    const auto batches = m.DeleteBatches(Tab::Managers);
    std::vector<std::size_t> sizes;
    // Declared outside the batch loop so that the ids must continue from one batch to the next.
    uint32_t next = 10000;
    for (const auto& b : batches) {
      sizes.push_back(b.ids.size());
      EXPECT_EQ(b.level, static_cast<uint8_t>(common::TMngLevel::mlRoomManager));
      for (uint32_t id : b.ids) EXPECT_EQ(id, next++);
    }
    EXPECT_EQ(sizes, c.sizes) << c.rows;
  }
  // Only the checked rows, in order.
  RoomOwnerModel m;
  m.LoadManagers(Managers(5));
  // Rows start unchecked, so one toggle checks a row and the second toggle of row 4 undoes the
  // first. Row 99 does not exist and changes nothing.
  m.Toggle(Tab::Managers, 3);
  m.Toggle(Tab::Managers, 1);
  m.Toggle(Tab::Managers, 4);
  m.Toggle(Tab::Managers, 4);
  m.Toggle(Tab::Managers, 99);
  // The ids follow row order, not click order: row 3 was toggled before row 1, yet 10001 comes
  // first.
  EXPECT_EQ(m.DeleteBatches(Tab::Managers),
            (std::vector<BatchDelete>{{static_cast<uint8_t>(common::TMngLevel::mlRoomManager), {10001, 10003}}}));
}

TEST(RoomOwnerModel, ViceSlotsSaveTheDiff) {
  RoomOwnerModel m;
  // Fills slots 0 and 1 and leaves 2 and 3 empty, so replacing, removing and filling can all be
  // tried below.
  m.LoadManagers({{3, u"a", 201}, {3, u"b", 202}});
  // Unchanged: all zeros.
  EXPECT_EQ(m.Save(), ViceChange{});

  EXPECT_FALSE(m.SetViceText(1, u"12a"));  // refused in every slot
  EXPECT_FALSE(m.SetViceText(3, u"-1"));
  // One more than the largest 32-bit id, so it is refused although it consists of digits.
  EXPECT_FALSE(m.SetViceText(2, u"4294967296"));
  // The slots run from 0 to 3, so slot 4 is refused even with a valid id.
  EXPECT_FALSE(m.SetViceText(4, u"1"));
  // A refused text leaves the slot's earlier one in place, and so Save still finds no difference.
  EXPECT_EQ(m.Vice()[1].id_text, u"202");
  EXPECT_EQ(m.Save(), ViceChange{});

  EXPECT_TRUE(m.SetViceText(0, u"301"));  // replace
  EXPECT_TRUE(m.SetViceText(1, u"0"));    // remove
  EXPECT_TRUE(m.SetViceText(2, u"303"));  // fill an empty slot
  // Both arrays are indexed by slot, with 0 for nothing to do. Slot 0 deletes 201 and adds 301,
  // slot 1 just deletes 202, and slot 2 had no one to delete.
  ViceChange want;
  want.del = {201, 202, 0, 0};
  want.add = {301, 0, 303, 0};
  EXPECT_EQ(m.Save(), want);

  // An emptied field removes without a replacement.
  EXPECT_TRUE(m.SetViceText(0, u""));
  // Still 201 and not 301: the earlier Save did not make the edited id the new point of
  // comparison.
  EXPECT_EQ(m.Save().del[0], 201u);
  EXPECT_EQ(m.Save().add[0], 0u);
}

TEST(RoomOwnerModel, Search) {
  RoomOwnerModel m;
  // The last manager has the nick "7" and the id 5, which separates a search by number from a
  // search by name.
  m.LoadManagers({{12, u"小明", 1}, {12, u"小红", 2}, {12, u"小明", 3}, {12, u"7", 5}});
  auto ids = [&] {
    std::string out;
    for (const auto& r : m.Rows(Tab::Managers)) out += std::to_string(r.user_id) + " ";
    return out;
  };
  // Typing a non-empty text hides the rows until Find is called, even though some nicks contain
  // it.
  m.FindChanged(u"小");
  EXPECT_EQ(ids(), "");
  m.Find(u"小明");
  EXPECT_EQ(ids(), "1 3 ");
  m.Find(u"小");  // exact names only
  EXPECT_EQ(ids(), "");
  // Finds user 2 right after a search without hits, so a search covers the whole loaded list and
  // not the previous result.
  m.Find(u"2");
  EXPECT_EQ(ids(), "2 ");
  m.Find(u"5");
  EXPECT_EQ(ids(), "5 ");
  m.Find(u"7");  // a number searches ids, not names
  EXPECT_EQ(ids(), "");
  m.Find(u"9");
  EXPECT_EQ(ids(), "");
  // Emptying the field brings back the full list in its loaded order.
  m.FindChanged(u"");
  EXPECT_EQ(ids(), "1 2 3 5 ");
  EXPECT_EQ(m.Caption(Tab::Managers), u"管理员管理(4)");
}

// Builds a room user with the fields these cases need; the rest stay value-initialized.
common::TUserInRoomInfo User(uint32_t id, common::TMngLevel mng, common::TUserLevel level, const char16_t* nick) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.UserLevel = level;
  u.NickName = nick;
  u.State.MngLevel = mng;
  return u;
}

TEST(RoomOwnerModel, TempManagersFromTheRoomUsers) {
  using common::TMngLevel;
  using common::TUserLevel;
  RoomOwnerModel m;
  // User 2 has another manager level and user 3 is a temporary manager of user level ulShouMai;
  // both are left out, and 1 and 4 keep their order.
  m.LoadTempManagers({User(1, TMngLevel::mlTempManager, TUserLevel::ulVip1, u"临一"),
                      User(2, TMngLevel::mlRoomManager, TUserLevel::ulVip1, u"管"),
                      User(3, TMngLevel::mlTempManager, TUserLevel::ulShouMai, u"守麦"),
                      User(4, TMngLevel::mlTempManager, TUserLevel::ulNormal, u"临二")});
  ASSERT_EQ(m.Rows(Tab::TempManagers).size(), 2u);
  EXPECT_EQ(m.Rows(Tab::TempManagers)[0].nick, u"临一");
  EXPECT_EQ(m.Rows(Tab::TempManagers)[1].user_id, 4u);
  EXPECT_EQ(m.Caption(Tab::TempManagers), u"临管管理(2)");
  m.CheckAll(Tab::TempManagers, true);
  // The batch carries the level of its tab, here mlTempManager, where the managers tab sends
  // mlRoomManager.
  EXPECT_EQ(m.DeleteBatches(Tab::TempManagers),
            (std::vector<BatchDelete>{{static_cast<uint8_t>(TMngLevel::mlTempManager), {1, 4}}}));
  // The managers tab is untouched.
  EXPECT_TRUE(m.Rows(Tab::Managers).empty());
}

}  // namespace
}  // namespace client::room::admin
