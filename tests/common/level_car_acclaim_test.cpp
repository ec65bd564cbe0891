/*
 * Tests three lists that are loaded from files: user levels from an encrypted XML file, cars and
 * acclaims from plain ones. The fixture sets the key and the site host before a test and gives it
 * a temporary folder; each test writes its file, loads it and reads it through the manager's
 * getters. Common themes are what a bad entry does to those around it, that a reload replaces and
 * does not append, and that indexes outside a table give empty results.
 */
#include <gtest/gtest.h>

#include <span>

#include "common/AES.h"
#include "common/AcclaimList.h"
#include "common/CarList.h"
#include "common/LevelList.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using common::TAccalimManager;
using common::TCarManager;
using common::TConsumeStar;
using common::TMngLevel;
using common::TSpecialLevel;
using common::TUserLevel;
using common::TUserLevelManager;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// The settings are shared by the whole process, so TearDown puts empty ones back to keep the key
// and host out of other tests.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::replace_settings(platform::Settings()
                                   .with("Security", "AesKey", "level key")
                                   .with("Sites", "RoomSiteHost", "room.test"));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  // Wraps the entries in a root element and encrypts them. The path is the same on each call, so a
  // new file takes the place of the last one and must be loaded before the next call.
  fs::path level_file(const std::string& entries) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><levels>" + entries + "</levels>";
    const fs::path file = dir_ / "level.xml";
    EncryptBufferToFile(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), file,
                        AESKeyText(), kAESKey128, 0600);
    return file;
  }
  std::u16string folder() const { return platform::from_utf8(dir_.path().string() + "/"); }

  TempDir dir_;
};

// Type 1 is a user level, 2 a manager level and 3 a special level; id is the index in that type's
// table. The name goes in unescaped.
std::string entry(int type, int id, int main_order, int level_order, const std::string& name = "n") {
  return "<level><type>" + std::to_string(type) + "</type><id>" + std::to_string(id) + "</id><mainorder>" +
         std::to_string(main_order) + "</mainorder><levelorder>" + std::to_string(level_order) +
         "</levelorder><name>" + name + "</name></level>";
}

}  // namespace

TEST_F(ListsTest, MakeOrderNoJoinsTheDigits) {
  // The number is made of four parts written one after another: main order, level order, special
  // order and star. The larger main order wins, so 8 against 5 gives 8, 3, 0, 2 or 8302.
  const struct {
    int mng_main;
    int user_main, user_order, mng_order, special_order, star;
    std::uint32_t expected;
    std::uint64_t expected64;
  } rows[] = {
      {8, 5, 3, 1, 0, 2, 8302, 8302},               // M = 8 not below U = 5: M, the user's level order
      {2, 5, 3, 1, 0, 2, 5102, 5102},               // M = 2 below U: U, the manager's level order
      {255, 255, 255, 255, 255, 2, 0, 2552552552},  // "2552552552" does not fit in 32 signed bits
      {5, 5, 4, 1, 7, 0, 5470, 5470},               // a tie takes the manager's main order and the user's level order
  };
  for (const auto& r : rows) {
    TUserLevelManager m;
    // The ids 9, 2 and 0 are the ordinals of the three levels asked for below, so the orders of
    // each row reach the calculation.
    m.InitUserLevel(level_file(entry(1, 9, r.user_main, r.user_order) + entry(2, 2, r.mng_main, r.mng_order) +
                               entry(3, 0, 0, r.special_order)),
                    dir_.path());
    EXPECT_EQ(m.MakeOrderNo(1, TUserLevel::ulZiJin, TMngLevel::mlRoomManager, TSpecialLevel::slNone,
                            static_cast<TConsumeStar>(r.star)),
              r.expected);
    // The 64-bit form keeps 2552552552, where the 32-bit one gives 0 because the value is above
    // 2147483647.
    EXPECT_EQ(m.MakeOrderNo64(TUserLevel::ulZiJin, TMngLevel::mlRoomManager, TSpecialLevel::slNone,
                              static_cast<TConsumeStar>(r.star)),
              r.expected64);
  }
}

TEST_F(ListsTest, LevelNamesAreCutAtWholeCharactersWithinTenBytes) {
  // The limit counts code page bytes, two for each Chinese character here. "ABC" and four of them
  // need 11, so the fourth is dropped whole and 9 bytes remain.
  const std::pair<std::string, std::u16string> rows[] = {
      {"ABCDEFGHIJKL", u"ABCDEFGHIJ"},
      {"中文名字很长", u"中文名字很"},
      {"AB中文名字很", u"AB中文名字"},
      {"ABC中文名字", u"ABC中文名"},
      {"短", u"短"},
      {"", u""},
  };
  std::string entries;
  for (std::size_t i = 0; i < std::size(rows); ++i)
    entries += entry(1, static_cast<int>(i), 1, 1, rows[i].first);
  TUserLevelManager m;
  m.InitUserLevel(level_file(entries));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(m.GetUserLevelName(static_cast<int>(i)), rows[i].second) << rows[i].first;
    EXPECT_LE(platform::to_codepage(m.GetUserLevelName(static_cast<int>(i))).size(), 10u);
  }
}

TEST_F(ListsTest, OtherTypesAndIdsOutsideATableChangeNothing) {
  TUserLevelManager m;
  EXPECT_EQ(m.GetUserLevelName(TUserLevel::ulZiJin), u"");  // before any load
  // Type 4 has no table, and the ids 40, 16 and -1 lie outside theirs. 27 and 20 are the last
  // manager and special ids, so those two entries must still load.
  m.InitUserLevel(level_file(entry(4, 1, 9, 9, "four") + entry(2, 40, 9, 9, "forty") +
                             entry(2, 27, 6, 7, "boss") + entry(3, 20, 1, 2, "s") + entry(1, 16, 1, 1, "x") +
                             entry(1, -1, 1, 1, "y")));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.GetUserLevelName(i), u"") << i;
  for (int i = 0; i < 27; ++i) EXPECT_EQ(m.GetMngLevelName(i), u"") << i;
  EXPECT_EQ(m.GetMngLevelName(TMngLevel::mlBoss), u"boss");
  EXPECT_EQ(m.GetMngMainOrder(27), 6);
  EXPECT_EQ(m.GetMngLevelOrder(TMngLevel::mlBoss), 7);
  EXPECT_EQ(m.GetSpecialLevelName(TSpecialLevel::slJNZX3), u"s");
  EXPECT_EQ(m.GetSpecialMainOrder(20), 1);
  EXPECT_EQ(m.GetSpecialLevelOrder(20), 2);
  // The getters check the index too: outside the table a name is empty and an order is 0.
  EXPECT_EQ(m.GetMngLevelName(40), u"");
  EXPECT_EQ(m.GetUserMainOrder(-1), 0);
  EXPECT_EQ(m.GetSpecialLevelName(21), u"");
}

TEST_F(ListsTest, LevelFileErrorsReachTheCallerAndEarlierEntriesStay) {
  TUserLevelManager m;
  m.InitUserLevel(dir_ / "missing.xml");  // nothing happens
  // The second entry's main order is no number. The exception leaves "a" in place, and "c" after
  // it is not read.
  EXPECT_THROW(m.InitUserLevel(level_file(entry(1, 1, 1, 1, "a") +
                                          "<level><type>1</type><id>2</id><mainorder>x</mainorder>"
                                          "<levelorder>1</levelorder></level>" +
                                          entry(1, 3, 1, 1, "c"))),
               std::exception);
  EXPECT_EQ(m.GetUserLevelName(1), u"a");
  EXPECT_EQ(m.GetUserLevelName(3), u"");
  write_bytes(dir_ / "plain.xml", "<levels/>");
  // This file is not encrypted, so the load fails before the tables are touched and "a" is still
  // there.
  EXPECT_THROW(m.InitUserLevel(dir_ / "plain.xml"), std::exception);
  EXPECT_EQ(m.GetUserLevelName(1), u"a");
  // A reload replaces the tables; a later entry of the same id wins.
  m.InitUserLevel(level_file(entry(1, 2, 1, 1, "b") + entry(1, 2, 1, 1, "b2")));
  EXPECT_EQ(m.GetUserLevelName(1), u"");
  EXPECT_EQ(m.GetUserLevelName(TUserLevel::ulShouMai), u"b2");
  EXPECT_TRUE(dir_.names() == (std::vector<std::string>{"level.xml", "plain.xml"}));  // no plain copy
}

TEST_F(ListsTest, Cars) {
  EXPECT_EQ(TCarManager::GetCarURL(15), u"http://room.test/images/car/15_s.gif");
  write_bytes(dir_ / "CarList.xml",
              "<Cars><Car CarID=\"1\" CarPrice=\"100\" CarName=\"宝马\" ShowTime=\"70000\"/>"
              "<Item CarID=\"2\" CarPrice=\"200\" ShowTime=\"5\"/>"
              "<Car CarID=\"3\" CarPrice=\"lots\" CarName=\"c\" ShowTime=\"5\"/>"
              "<Car CarID=\"4\" CarPrice=\"400\" CarName=\"d\" ShowTime=\"5\"/></Cars>");
  TCarManager cars;
  cars.LoadCarList(folder());
  const auto list = cars.CarList();
  // The two are cars 1 and 2: the element's name does not matter and a missing CarName gives an
  // empty one. The bad price of car 3 ends the load, so car 4 is lost as well.
  ASSERT_EQ(list->Cars.size(), 2u);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(list->Cars[0].CarTime, 4464);  // 70000 in 16 bits
  EXPECT_EQ(list->Cars[0].CarPrice, 100u);
  EXPECT_EQ(cars.GetCarName(1), u"宝马");
  EXPECT_EQ(cars.GetCarName(2), u"");
  EXPECT_EQ(cars.GetCarName(4), u"");
  // A second load replaces; a missing file changes nothing.
  cars.LoadCarList(folder());
  EXPECT_EQ(cars.CarList()->Cars.size(), 2u);
  cars.LoadCarList(u"/nonexistent/");
  EXPECT_EQ(cars.CarList()->Cars.size(), 2u);
  // The list fetched before the reload is still held and readable.
  EXPECT_EQ(list->Cars[0].CarName, u"宝马");
}

TEST_F(ListsTest, Acclaims) {
  TAccalimManager a;
  EXPECT_EQ(a.GetAccalimHtml(0), u"");
  // With an empty list the pick is 0, which is also a valid position once a list is loaded, so it
  // does not tell the two states apart.
  EXPECT_EQ(a.GetOneAccalim(), 0);
  write_bytes(dir_ / "Accalim.xml",
              "<List><Accalim><Index>7</Index><Name>好</Name>"
              "<Html><![CDATA[<img src=\"images/a.gif\"><img src='images/b.gif'>]]></Html></Accalim>"
              "<Accalim><Index>3</Index><Name>棒</Name><Html>&lt;b&gt;x&lt;/b&gt;</Html></Accalim>"
              "<Accalim><Index>q</Index><Name>bad</Name><Html>y</Html></Accalim>"
              "<Accalim><Index>4</Index><Name>late</Name><Html>z</Html></Accalim></List>");
  a.LoadAccalimList(folder());
  const std::u16string F = folder();
  // The images/ prefix is replaced by the load folder, after either kind of quote.
  EXPECT_EQ(a.GetAccalimHtml(0), u"<img src=\"" + F + u"a.gif\"><img src='" + F + u"b.gif'>");
  EXPECT_EQ(a.GetAccalimHtml(1), u"<b>x</b>");  // raw: the chat formatter makes it safe
  // The entry with Index q stops the load, so the one after it is missing too.
  EXPECT_EQ(a.GetAccalimHtml(2), u"");
  EXPECT_EQ(a.GetAccalimHtml(-1), u"");
  // The getters go by position in the list and not by the file's Index: position 0 holds id 7.
  EXPECT_EQ(a.AccalimList()->at(0).AccalimID, 7);
  a.LoadAccalimList(folder());
  EXPECT_EQ(a.AccalimList()->size(), 2u);
  bool seen[2] = {false, false};
  // The pick is random, so the loop runs until both positions have come up. With even odds, 200
  // picks that all agree are practically impossible.
  for (int i = 0; i < 200 && !(seen[0] && seen[1]); ++i) {
    const int pick = a.GetOneAccalim();
    ASSERT_TRUE(pick == 0 || pick == 1) << pick;
    seen[pick] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}
