// The insert-or-move list and the mic-time minutes.

#include <gtest/gtest.h>

#include <string>

#include "client/room/admin/InsertMicList.h"

namespace client::room::admin {
namespace {

// Exercises the list a manager picks a user from, and the parsing of mic labels and minutes. Clear
// empties the list and sets its mode, AddUser files a user by order number, and OnDoubleClick
// turns a row into a pick that carries the mode and user id, plus a flag to close. Orders flattens
// the entries to "order:user " pairs so that one string comparison covers both content and
// sequence.
std::string Orders(const InsertMicList& l) {
  std::string out;
  for (const auto& e : l.Entries()) out += std::to_string(e.order) + ":" + std::to_string(e.user_id) + " ";
  return out;
}

TEST(InsertMicList, StableSortedInsert) {
  // Users with the same order keep their arrival sequence: 2 and 4 both ask for order 2, and 2
  // came first, giving "2:2 2:4".
  const struct {
    std::vector<std::pair<uint32_t, int>> adds;  // (user, order)
    const char* listed;
  } cases[] = {
      {{{1, 5}, {2, 2}, {3, 9}, {4, 2}}, "2:2 2:4 5:1 9:3 "},
      {{{1, 3}, {2, 3}, {3, 3}}, "3:1 3:2 3:3 "},
      {{{1, 9}, {2, 8}, {3, 7}}, "7:3 8:2 9:1 "},
      {{}, ""},
  };
  for (const auto& c : cases) {
    InsertMicList l;
    l.Clear(InsertMode::Insert);
    for (auto [user, order] : c.adds) l.AddUser(u"n", user, order);
    EXPECT_EQ(Orders(l), c.listed);
  }
}

TEST(InsertMicList, TextsAndClear) {
  InsertMicList l;
  l.Clear(InsertMode::Insert);
  l.AddUser(u"小明", 1002, 1);
  ASSERT_EQ(l.Entries().size(), 1u);
  // The nick alone may repeat, so the shown text adds the user id in brackets.
  EXPECT_EQ(l.Entries()[0].text, u"小明(1002)");
  l.Clear(InsertMode::Move);
  EXPECT_TRUE(l.Entries().empty());
  EXPECT_EQ(l.Mode(), InsertMode::Move);
}

TEST(InsertMicList, DoubleClickCarriesTheUserId) {
  InsertMicList l;
  // Empty: closes without an event.
  l.Clear(InsertMode::Insert);
  auto empty = l.OnDoubleClick(-1);
  EXPECT_FALSE(empty.pick.has_value());
  EXPECT_TRUE(empty.close);

  l.AddUser(u"a", 11, 4);
  l.AddUser(u"b", 22, 1);
  // Nothing selected: stays open.
  auto none = l.OnDoubleClick(-1);
  EXPECT_FALSE(none.pick.has_value());
  EXPECT_FALSE(none.close);
  // Row 5 is past the two entries and yields no pick, just like no selection.
  EXPECT_FALSE(l.OnDoubleClick(5).pick.has_value());

  // Row 0 is counted after sorting: user 22 was added second, but order 1 puts it ahead of user 11
  // with order 4.
  auto ins = l.OnDoubleClick(0);
  EXPECT_EQ(ins.pick, (MicPick{InsertMode::Insert, 22}));
  EXPECT_TRUE(ins.close);

  // The pick takes its mode from the latest Clear, so the same double click now reports a move.
  l.Clear(InsertMode::Move);
  l.AddUser(u"c", 33, 2);
  EXPECT_EQ(l.OnDoubleClick(0).pick, (MicPick{InsertMode::Move, 33}));
}

TEST(MicTime, LabelsAndMinutes) {
  EXPECT_EQ(MicLabel(1), u"一麦");
  EXPECT_EQ(MicLabel(2), u"二麦");
  EXPECT_EQ(MicLabel(3), u"三麦");
  EXPECT_FALSE(MicLabel(0).has_value());
  EXPECT_FALSE(MicLabel(4).has_value());

  // Surrounding blanks are dropped, then the whole text must be a positive whole number. "1.5" is
  // refused rather than cut to 1, and 9999999999 does not fit 32 bits.
  const struct {
    const char16_t* text;
    std::optional<uint32_t> minutes;
  } cases[] = {
      {u"abc", std::nullopt}, {u"0", std::nullopt}, {u"-5", std::nullopt}, {u"", std::nullopt},
      {u"3", 3u},             {u" 15 ", 15u},        {u"1.5", std::nullopt}, {u"9999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AddMinutes(c.text), c.minutes);
}

}  // namespace
}  // namespace client::room::admin
