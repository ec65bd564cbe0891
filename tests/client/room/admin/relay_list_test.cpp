// The relay rooms: rows, merged states, batches, deletion and the add chain.

#include <gtest/gtest.h>

#include <string>

#include "client/room/admin/RelayList.h"

namespace client::room::admin {
namespace {

// Checks the list of relay rooms from filling to adding. Fill makes rows out of the room infos,
// Check, CheckAll and MergeStates change their marks, and Batches packs the rows with those marks
// into groups for sending. Deletion is split in two, with AskDelete returning the question and
// Remove taking the rows out. Rooms produces consecutive ids where even offsets are checked, a
// pattern that the batch test relies on.
std::vector<common::TLiveTransRoomInfo> Rooms(uint32_t n, uint32_t first = 7100) {
  std::vector<common::TLiveTransRoomInfo> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back({first + i, u"r" + std::u16string(1, char16_t(u'a' + i % 26)), i % 2 == 0});
  return out;
}

// Writes + for a checked row and - for an unchecked one, in row order, so one comparison covers
// ids, sequence and marks.
std::string Checks(const RelayList& l) {
  std::string out;
  for (const auto& r : l.Rows()) out += std::to_string(r.room_id) + (r.checked ? "+" : "-") + " ";
  return out;
}

TEST(RelayList, FillAndCheckAll) {
  RelayList l;
  l.Fill(Rooms(3));
  EXPECT_EQ(Checks(l), "7100+ 7101- 7102+ ");
  EXPECT_EQ(l.Rows()[1].name, u"rb");
  l.CheckAll(true);
  EXPECT_EQ(Checks(l), "7100+ 7101+ 7102+ ");
  l.CheckAll(false);
  EXPECT_EQ(Checks(l), "7100- 7101- 7102- ");
  l.Check(1, true);
  // An index past the end must leave the rows as they are, which the comparison below confirms.
  l.Check(9, true);  // no such row
  EXPECT_EQ(Checks(l), "7100- 7101+ 7102- ");
}

TEST(RelayList, MergeStates) {
  RelayList l;
  l.Fill(Rooms(3));  // A=7100 checked, B=7101 unchecked, C=7102 checked
  // The merge replaces all marks: 7102 is absent from the states and loses its check. 9999 matches
  // no row and adds none.
  const engine::TTransStateItem states[] = {{7100, 1}, {7101, 0}, {9999, 1}};
  l.MergeStates(states);
  EXPECT_EQ(Checks(l), "7100+ 7101- 7102- ");
  // A state other than 1 does not check.
  const engine::TTransStateItem odd[] = {{7101, 2}};
  // 7101 stays unchecked because its state is 2, and 7100 loses its check because it is not listed
  // this time.
  l.MergeStates(odd);
  EXPECT_EQ(Checks(l), "7100- 7101- 7102- ");
}

TEST(RelayList, BatchesOfAHundred) {
  // A batch holds at most 100 rows, so 250 splits into 100, 100 and 50. A full 100 is not followed
  // by an empty batch, and no rows give no batch at all.
  const struct {
    uint32_t rows;
    std::vector<std::size_t> sizes;
  } cases[] = {{250, {100, 100, 50}}, {100, {100}}, {101, {100, 1}}, {1, {1}}, {0, {}}};
  for (const auto& c : cases) {
    RelayList l;
    l.Fill(Rooms(c.rows));
    const auto batches = l.Batches();
    std::vector<std::size_t> sizes;
    for (const auto& b : batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.sizes) << c.rows;
    // Every row once, in order, 1 when checked.
    uint32_t next = 7100;
    // The expected id runs on across batch borders, so a row skipped or repeated at a border shows
    // up.
    for (const auto& b : batches) {
      for (const auto& item : b) {
        EXPECT_EQ(item.RoomID, next);
        // Mirrors the pattern from Rooms: 7100 has offset 0 and is checked, 7101 has offset 1 and
        // is not.
        EXPECT_EQ(item.State, (next - 7100) % 2 == 0 ? 1 : 0);
        ++next;
      }
    }
    // Catches rows missing at the end, which the loop above would not notice.
    EXPECT_EQ(next, 7100 + c.rows);
  }
}

TEST(RelayList, DeleteAndRemove) {
  RelayList l;
  l.Fill(Rooms(2));
  EXPECT_STREQ(std::get<const char*>(l.AskDelete(-1)), kNoRelaySelected);
  // With two rows, index 2 is the first one past the end and is refused like no selection.
  EXPECT_STREQ(std::get<const char*>(l.AskDelete(2)), kNoRelaySelected);
  // Asking deletes nothing: row 7101 is still there in the last comparison of this test.
  const auto ask = std::get<RelayList::DeleteAsk>(l.AskDelete(1));
  EXPECT_EQ(ask.room_id, 7101u);
  EXPECT_EQ(ask.question, u"确定要删除7101转播间吗？");
  l.Add(7100, u"again");
  l.Remove(7100);  // every row of that room
  EXPECT_EQ(Checks(l), "7101- ");
}

TEST(RelayList, AddChain) {
  // The other answers are copies of this good one with a single flag changed, so each refusal can
  // be traced to that flag.
  common::TGetTransRoomInfo relay;
  relay.RoomID = 7101;
  relay.RoomName = u"转播一";
  relay.IsExist = true;
  relay.IsTransRoom = true;
  common::TGetTransRoomInfo plain = relay;
  plain.IsTransRoom = false;
  common::TGetTransRoomInfo bound = relay;
  bound.IsBind = true;
  common::TGetTransRoomInfo missing = relay;
  missing.IsExist = false;

  EXPECT_STREQ(std::get<const char*>(ParseRelayId(u"x")), kBadRelayId);
  EXPECT_STREQ(std::get<const char*>(ParseRelayId(u"0")), kBadRelayId);
  EXPECT_STREQ(std::get<const char*>(ParseRelayId(u"")), kBadRelayId);
  EXPECT_EQ(std::get<uint32_t>(ParseRelayId(u"7101")), 7101u);

  // No answer and an answer saying the room does not exist give the same refusal.
  const struct {
    const char* what;
    std::optional<common::TGetTransRoomInfo> info;
    const char* refusal;  // nullptr: added
  } cases[] = {
      {"no answer", std::nullopt, kRelayMissing},
      {"absent", missing, kRelayMissing},
      {"not relay", plain, kNotRelayRoom},
      {"bound", bound, kRelayBound},
      {"good", relay, nullptr},
  };
  for (const auto& c : cases) {
    const auto got = CheckRelay(7101, c.info);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<const char*>(got)) << c.what;
      EXPECT_STREQ(std::get<const char*>(got), c.refusal) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<RelayRow>(got)) << c.what;
      // The new row takes its name from the answer and starts out checked.
      EXPECT_EQ(std::get<RelayRow>(got), (RelayRow{7101, u"转播一", true}));
    }
  }
}

}  // namespace
}  // namespace client::room::admin
