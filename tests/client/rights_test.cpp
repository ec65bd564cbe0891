/*
 * Checks who may do what, from single bits up to whole files. The first tests call the plain check
 * functions on tables built by hand. The later ones write encrypted Manager.xml and Sep.xml files
 * and ask a TAuthorityManager that loaded them: the first file fills the room rights, the second
 * the rights of one member over another. The last test reloads these tables while other threads
 * read them, which relies on each reader holding one complete snapshot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "client/base/AuthorityManager.h"
#include "common/BitSet.h"
#include "tests/client/ResourceFixtures.h"

using client::check_hall_right;
using client::check_operation;
using client::check_room_right;
using client::OperationSide;
using client::pair_key;
using client::RightsTables;
using client::TAuthorityManager;
using resource_test::CountingFiles;
using resource_test::LogLines;
using resource_test::TestKey;
using resource_test::write_encrypted;
using testing_support::TempDir;

namespace {

// The authority value holding exactly these rights.
uint32_t rights(std::initializer_list<int> numbers) {
  // The masks are joined with or, so order and repeats do not matter, and an empty list gives 0,
  // meaning no right at all.
  uint32_t v = 0;
  for (int n : numbers) v |= common::flag_mask32(static_cast<size_t>(n));
  return v;
}

}  // namespace

TEST(RightsBits, RightNumbersFollowTheByteOrderOfTheValue) {
  // Bytes count from the low end, but bits within a byte count from its top, so right n is bit 8 *
  // (n / 8) + 7 - n % 8. Right 0 is bit 7 (128), right 8 is bit 15 (32768) and right 16 is bit 23.
  const struct {
    int right;
    uint32_t authority;
  } rows[] = {{0, 128}, {7, 1}, {8, 32768}, {31, 1u << 24}, {15, 256}, {16, 1u << 23}};
  for (const auto& r : rows) {
    EXPECT_TRUE(client::has_right(r.authority, r.right)) << r.right;
    // With every other bit set, the right must still be refused, so no neighbouring bit is read by
    // mistake.
    EXPECT_FALSE(client::has_right(~r.authority, r.right)) << r.right;
  }
  // Numbers outside 0 to 31 are refused even when all bits are set. Shifting a 32-bit value that
  // far is undefined, so they must be caught first.
  for (int outside : {32, 33, 64, -1}) EXPECT_FALSE(client::has_right(0xFFFFFFFFu, outside)) << outside;
}

TEST(RightsRoom, UserLevelFirstThenManagerLevel) {
  RightsTables t;
  t.user_level.emplace(9, rights({15}));
  t.user_level.emplace(9, rights({}));  // a second entry of a key is never used
  t.mng_level.emplace(2, rights({4}));
  t.mng_level.emplace(0, rights({4}));  // manager level 0 is never consulted
  // Row {9, 2, 4} shows the fall-through: user level 9 has an entry but lacks right 4, so manager
  // level 2 still decides. Row {1, 2, 15} finds the right at neither level.
  const struct {
    uint8_t user, mng;
    int right;
    bool expected;
  } rows[] = {
      {9, 0, 15, true}, {1, 2, 4, true}, {9, 2, 4, true}, {1, 0, 4, false}, {1, 2, 15, false}, {9, 0, 32, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(check_room_right(t, r.user, r.mng, r.right), r.expected)
        << int(r.user) << "/" << int(r.mng) << " right " << r.right;
  EXPECT_TRUE(check_hall_right(t, 9, 15));
  EXPECT_FALSE(check_hall_right(t, 2, 4));  // the hall reads user levels only
}

TEST(RightsOperations, TheFourFormulas) {
  RightsTables t;
  // The first level in a key is the one acting and the second the one acted on, so this lets user
  // level 9 use right 3 on user level 1, not the reverse.
  t.u2u.emplace(pair_key(9, 1), rights({3}));
  t.u2u.emplace(pair_key(9, 9), rights({3, 9}));
  t.u2m.emplace(pair_key(9, 2), rights({9}));
  t.m2m.emplace(pair_key(4, 2), rights({3}));
  t.m2u.emplace(pair_key(2, 1), rights({9}));
  t.m2u.emplace(pair_key(4, 9), rights({3, 9}));
  // The two rows from {9, 4} to {9, 2} take one branch each. Right 3 passes through M2M 4to2 and
  // M2U 4to9, as U2M 9to2 lacks it. Right 9 is missing from M2M 4to2, so it passes through U2M
  // 9to2 and U2U 9to9.
  const struct {
    OperationSide op, target;
    int right;
    bool expected;
  } rows[] = {
      {{9, 0}, {1, 0}, 3, true},   // users only: U2U
      {{9, 0}, {1, 0}, 9, false},
      {{1, 2}, {1, 0}, 9, true},   // manager over user: M2U or U2U
      {{9, 0}, {9, 2}, 9, true},   // user over manager: U2M and U2U
      {{9, 0}, {9, 2}, 3, false},  // U2U has 3, U2M has not
      {{9, 4}, {9, 2}, 3, true},   // managers: (M2M and M2U) or (U2M and U2U)
      {{9, 4}, {9, 2}, 9, true},
      {{1, 4}, {1, 2}, 3, false},  // M2M 4to2 has 3 but M2U 4to1 is missing
      {{9, 0}, {1, 0}, 40, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(check_operation(t, r.op, r.target, r.right), r.expected)
        << int(r.op.user_level) << "," << int(r.op.mng_level) << " -> " << int(r.target.user_level) << ","
        << int(r.target.mng_level) << " right " << r.right;
}

namespace {

common::TUserInRoomInfo member(uint8_t user_level, uint8_t mng_level) {
  common::TUserInRoomInfo u{};
  u.UserLevel = static_cast<common::TUserLevel>(user_level);
  u.State.MngLevel = static_cast<common::TMngLevel>(mng_level);
  return u;
}

// Ids and authority are text, so a test can write values that are out of range or not numbers.
// Without id_to the idTo element is left out, as in the room entries.
std::string entry(int type, const std::string& id, const std::string& authority, const std::string& id_to = "") {
  return "<item><type>" + std::to_string(type) + "</type><id>" + id + "</id>" +
         (id_to.empty() ? "" : "<idTo>" + id_to + "</idTo>") + "<authority>" + authority + "</authority></item>";
}

std::string doc(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>" + entries + "</config>";
}

class RightsFiles : public ::testing::Test {
 protected:
  void room(const std::string& entries) { write_encrypted(dir_ / "Manager.xml", doc(entries)); }
  void operations(const std::string& entries) { write_encrypted(dir_ / "Sep.xml", doc(entries)); }
  // Each call builds a new manager from the files on disk at that moment, so a test must write
  // them first. Files that do not exist are allowed.
  std::unique_ptr<TAuthorityManager> load() {
    auto m = std::make_unique<TAuthorityManager>(dir_.path(), files_, log_.sink());
    m->LoadAuthority(u"Manager.xml", u"Sep.xml");
    return m;
  }

  TestKey key_;
  TempDir dir_;
  CountingFiles files_;
  LogLines log_;
};

// The file holds authority as a decimal number: right 15 becomes "256" and right 3 becomes "16".
const std::string k15 = std::to_string(rights({15}));
const std::string k3 = std::to_string(rights({3}));

}  // namespace

TEST_F(RightsFiles, MissingFilesHoldNoRight) {
  const auto loaded = load();
  auto& m = *loaded;
  EXPECT_FALSE(m.CheckRA(9, 2, 15));
  const auto a = member(9, 0), b = member(1, 0);
  EXPECT_FALSE(m.CheckOA(&a, &b, 3));
  // A missing file is no error and leaves no log line, unlike one whose bytes cannot be read.
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(RightsFiles, BothFilesFillTheirTablesAndNothingIsWritten) {
  room(entry(1, "9", k15) + entry(2, "2", std::to_string(rights({4}))));
  operations(entry(1, "9", k3, "1") + entry(4, "2", std::to_string(rights({9})), "1"));
  // Names are found whatever their case on disk.
  std::filesystem::rename(dir_ / "Sep.xml", dir_ / "sep.XML");
  const auto loaded = load();
  auto& m = *loaded;
  EXPECT_TRUE(m.CheckRA(member(9, 0), 15));
  EXPECT_TRUE(m.CheckRA(1, 2, 4));
  // User level 9 holds right 15, while manager level 2 holds only right 4.
  EXPECT_TRUE(m.RedName(9, 0));
  EXPECT_FALSE(m.RedName(1, 2));
  common::TUserInHallInfo hall{};
  hall.UserLevel = static_cast<common::TUserLevel>(9);
  EXPECT_TRUE(m.ChcekUserHallRoomAuthoriy(hall, 15));
  const auto op = member(9, 0), manager = member(1, 2), target = member(1, 0);
  EXPECT_TRUE(m.CheckOA(&op, &target, 3));
  // There is no U2U entry from level 1 to level 1, so this passes only through the manager entry 2
  // to 1.
  EXPECT_TRUE(m.CheckOA(&manager, &target, 9));
  // A null member on either side is refused, not dereferenced.
  EXPECT_FALSE(m.CheckOA(&op, nullptr, 3));
  EXPECT_FALSE(m.CheckOA(nullptr, &target, 3));
  EXPECT_EQ(files_.writes(), 0);
  EXPECT_EQ(files_.reads("Manager.xml"), 1);
  EXPECT_EQ(files_.reads("sep.XML"), 1);
  // No plain copy was ever left beside them.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"Manager.xml", "sep.XML"}));
}

TEST_F(RightsFiles, EachFileStandsAlone) {
  // A bad file or entry costs only its own part. Garbage in Manager.xml leaves Sep.xml working. An
  // unreadable authority stops the reading there but keeps the entries before it. An id or type
  // out of range skips just that entry, without a log line.
  const struct {
    const char* what;
    std::string manager;  // empty: written as garbage bytes
    bool room_right, operation_right;
    size_t log_lines;
  } rows[] = {
      {"bad Manager.xml", "", false, true, 1},
      {"bad authority in entry 3 keeps 1 and 2",
       entry(2, "5", k15) + entry(1, "9", k15) + entry(1, "7", "lots") + entry(1, "8", k15), true, true, 1},
      {"id 300 and type 5 are skipped",
       entry(1, "300", k15) + entry(5, "9", k15), false, true, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The rounds share one log, so it is emptied to count each round alone.
    log_.lines.clear();
    if (r.manager.empty()) {
      std::ofstream(dir_ / "Manager.xml", std::ios::binary | std::ios::trunc) << "not encrypted at all";
    } else {
      room(r.manager);
    }
    operations(entry(1, "9", k3, "1"));
    const auto loaded = load();
    auto& m = *loaded;
    EXPECT_EQ(m.CheckRA(9, 0, 15), r.room_right);
    EXPECT_FALSE(m.CheckRA(8, 0, 15));       // never after the bad entry
    EXPECT_FALSE(m.CheckRA(300 % 256, 0, 15));  // id 300 is not level 44
    // Manager level 5 has right 15 only in the second round, so the expected value is taken from
    // that round's text.
    EXPECT_EQ(m.CheckRA(1, 5, 15), r.manager.find("<type>2</type><id>5</id>") != std::string::npos);
    const auto op = member(9, 0), target = member(1, 0);
    EXPECT_EQ(m.CheckOA(&op, &target, 3), r.operation_right);
    EXPECT_EQ(log_.lines.size(), r.log_lines);
  }
}

TEST_F(RightsFiles, OperationIdsOutsideALevelAreSkipped) {
  // Cut down to one byte, these ids would become real levels: 265 becomes 9, 257 becomes 1 and -1
  // becomes 255. The loops below ask for exactly those levels.
  operations(entry(1, "265", k3, "1") + entry(1, "9", k3, "257") + entry(1, "-1", k3, "1"));
  const auto loaded = load();
  auto& m = *loaded;
  for (uint8_t from : {9, 255}) {
    for (uint8_t to : {1, 255}) {
      const auto op = member(from, 0), target = member(to, 0);
      EXPECT_FALSE(m.CheckOA(&op, &target, 3)) << int(from) << " to " << int(to);
    }
  }
}

TEST_F(RightsFiles, ReadersDuringAReloadSeeOneWholeTable) {
  // The same right is given through two tables, user level 9 and manager level 2, so a half-filled
  // load would show as one answer without the other.
  room(entry(1, "9", k15) + entry(2, "2", k15));
  write_encrypted(dir_ / "None.xml", doc(""));
  operations(entry(1, "9", k3, "1"));
  TAuthorityManager m(dir_.path(), files_, log_.sink());
  // The first load must finish before the readers start, because they count every refused CheckOA
  // as wrong.
  m.LoadAuthority(u"Manager.xml", u"Sep.xml");
  constexpr int kReaders = 3;
  // The main thread takes the extra count, so reloading and reading begin together.
  std::latch start(kReaders + 1);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      start.arrive_and_wait();
      const auto op = member(9, 0), target = member(1, 0);
      while (!done.load()) {
        // Every snapshot is one of the loads: all rights or none of them.
        const auto t = m.Tables();
        // Both checks use the same t. Fetching the tables separately for each could fall on either
        // side of a reload and differ rightly.
        const bool a = check_room_right(*t, 9, 0, 15), b = check_room_right(*t, 1, 2, 15);
        if (a != b) ++wrong;
        if (!m.CheckOA(&op, &target, 3)) ++wrong;  // in every load
      }
    });
  }
  start.arrive_and_wait();
  // Even rounds load the empty file and odd rounds the full one. The last round is 49, so the
  // rights are back for the final check.
  for (int i = 0; i < 50; ++i) m.LoadAuthority(i % 2 == 0 ? u"None.xml" : u"Manager.xml", u"Sep.xml");
  // This must come before the joins, since the readers loop until they see it.
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(m.CheckRA(9, 0, 15));
}
