/*
 * Tests the gift manager's two jobs: rolling queued gifts out as HTML lines, and loading the gift
 * catalogue from GiftList.txt. In the roll, gifts are queued, then repeated calls to
 * GetMoreSendGiftItem take one item in turn, advance it by up to five steps of ShowCount and pass
 * the lines to a formatter, which a spy records. The catalogue tests write a list into a temporary
 * folder and compare LoadGift, which skips bad items, with LoadGiftOnly, which stops at the first
 * one.
 */
#include "common/GiftList.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;
using common::TGiftManager;
using common::TGiveHtmlArgs;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// (bLast, ShowCount, AllCount, loops) of one formatter call.
using Line = std::tuple<bool, std::int64_t, std::int64_t, std::int64_t>;

// Stands in for the formatter and records its calls. The callback holds this, so the spy must stay
// in place while the manager can still call it. It reads answer at call time, so a case can change
// the reply after attach.
struct Spy {
  std::vector<Line> lines;
  std::vector<TGiveHtmlArgs> args;
  std::u16string answer = u"<p>";
  void attach(TGiftManager& g) {
    g.SetOnFormatGiveHtml([this](const TGiveHtmlArgs& a) {
      lines.emplace_back(a.bLast, a.ShowCount, a.AllCount, a.ALoopCount);
      args.push_back(a);
      return answer;
    });
  }
};

// Queues an item with fixed gift id and texts; the cases tell items apart by user ids and totals.
// all_count is the receiver's total once the whole item has been shown.
void add(TGiftManager& g, std::uint32_t sender, std::uint32_t receiver, std::int64_t this_count,
         std::int64_t all_count) {
  g.AddSendGiftItem(sender, receiver, 7, this_count, all_count, false, u"花", u"朵", u"<a href=\"s\">S</a>",
                    u"<a href=\"r\">R</a>");
}

// One scenario, run on a fresh manager with the spy already attached.
struct RollCase {
  const char* name;
  std::function<void(TGiftManager&, Spy&)> run;
};

const RollCase kRollCases[] = {
    {"StepLineTotalStopsBeforeLastLine",
     [](TGiftManager& g, Spy& spy) {
       // 35 gifts in steps of 10 take three full steps and a last one of 5, which fits in the five
       // steps of one call. The full steps share one line whose total is 30; the last step gets
       // its own line with bLast set and total 35.
       g.SetShowCount(10);
       add(g, 1, 2, 35, 35);
       bool clear = true;
       EXPECT_EQ(g.GetMoreSendGiftItem(clear), u"<p><p>");
       EXPECT_FALSE(clear);
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 10, 30, 3}, {true, 5, 35, 1}}));
       EXPECT_EQ(g.ItemListCount(), 0u);
       // Links, ids and texts pass through untouched.
       EXPECT_EQ(spy.args[1].SenderHtml, u"<a href=\"s\">S</a>");
       EXPECT_EQ(spy.args[1].ReceiverHtml, u"<a href=\"r\">R</a>");
       EXPECT_EQ(spy.args[1].GiftName, u"花");
       EXPECT_EQ(spy.args[1].ThisCount, 35);
     }},
    {"HundredGiftsAtShowOneLastTwentyCalls",
     [](TGiftManager& g, Spy& spy) {
       // The show count is left at its default, which acts as 1 here. Each call then moves five
       // gifts, so the item needs 100 / 5 = 20 calls.
       add(g, 1, 2, 100, 100);
       bool clear = false;
       g.GetMoreSendGiftItem(clear);
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 5, 5}}));
       for (int call = 2; call < 20; ++call) {
         spy.lines.clear();
         g.GetMoreSendGiftItem(clear);
         EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 5 * call, 5}})) << call;
         EXPECT_EQ(g.ItemListCount(), 1u);
       }
       spy.lines.clear();
       g.GetMoreSendGiftItem(clear);
       // The twentieth call starts at 95: four steps reach 99 and the hundredth gift is the
       // separate last line.
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 99, 4}, {true, 1, 100, 1}}));
       EXPECT_EQ(g.ItemListCount(), 0u);
       spy.lines.clear();
       EXPECT_EQ(g.GetMoreSendGiftItem(clear), u"");
       EXPECT_TRUE(spy.lines.empty());
     }},
    {"MoreThanTwoThousandGiftsClearTheView",
     [](TGiftManager& g, Spy&) {
       g.SetShowCount(2);
       add(g, 1, 2, 1000, 1000);
       add(g, 3, 4, 1001, 1001);  // 2001 queued
       bool clear = false;
       g.GetMoreSendGiftItem(clear);
       EXPECT_TRUE(clear);
       // When the view is cleared, the backlog is cut too: no item keeps more than five steps of
       // 2, so the next call is far below the limit and sets clear back to false.
       for (const auto& item : g.QueuedItems()) EXPECT_LE(item.LeftCount, 5 * 2);
       g.GetMoreSendGiftItem(clear);
       EXPECT_FALSE(clear);
     }},
    {"ExactlyTwoThousandGiftsKeepTheView",
     [](TGiftManager& g, Spy&) {
       g.SetShowCount(2);
       add(g, 1, 2, 1990, 1990);
       bool clear = true;
       g.GetMoreSendGiftItem(clear);  // 1990 + 5 steps of 2 = 2000
       EXPECT_FALSE(clear);
       // The limit itself is not over the limit, so nothing is cut and the item just loses its
       // five steps: 1990 - 10.
       EXPECT_EQ(g.QueuedItems().at(0).LeftCount, 1980);
     }},
    {"DeleteByUserIDEndsTheItemWithOneGift",
     [](TGiftManager& g, Spy& spy) {
       // User 1 sends the first item and receives the third, so both are cut to one gift. They
       // stay in the queue and end in their normal turn, with the full total of 100 on the last
       // line.
       add(g, 1, 2, 100, 100);
       add(g, 3, 4, 100, 100);
       add(g, 5, 1, 100, 100);
       g.DeleteByUserID(1);
       bool clear = false;
       g.GetMoreSendGiftItem(clear);
       EXPECT_EQ(spy.lines, (std::vector<Line>{{true, 1, 100, 1}}));
       EXPECT_EQ(g.ItemListCount(), 2u);
       spy.lines.clear();
       g.GetMoreSendGiftItem(clear);  // the item that followed the removed one: five steps of it
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 5, 5}}));
       ASSERT_EQ(g.ItemListCount(), 2u);
       spy.lines.clear();
       g.GetMoreSendGiftItem(clear);  // then the receiver's item, ended with its one gift
       EXPECT_EQ(spy.lines, (std::vector<Line>{{true, 1, 100, 1}}));
       ASSERT_EQ(g.ItemListCount(), 1u);
       EXPECT_EQ(g.QueuedItems()[0].SenderID, 3u);
     }},
    {"OneLineItemsRollInQueueOrder",
     [](TGiftManager& g, Spy& spy) {
       // Three one-gift items, told apart by their received totals.
       add(g, 1, 2, 1, 11);
       add(g, 3, 4, 1, 22);
       add(g, 5, 6, 1, 33);
       bool clear = false;
       // Removing a finished item moves the next one into its place. If the position also
       // advanced, the item with total 22 would be passed over.
       for (int call = 0; call < 3; ++call) g.GetMoreSendGiftItem(clear);
       EXPECT_EQ(spy.lines, (std::vector<Line>{{true, 1, 11, 1}, {true, 1, 22, 1}, {true, 1, 33, 1}}));
       EXPECT_EQ(g.ItemListCount(), 0u);
     }},
    {"ShowCountBelowOneCountsAsOne",
     [](TGiftManager& g, Spy& spy) {
       // The negative value is stored and returned as given, but the roll steps by 1: five gifts
       // in the first call, then the sixth and the last in the second.
       g.SetShowCount(-3);
       add(g, 1, 2, 7, 7);
       bool clear = false;
       g.GetMoreSendGiftItem(clear);
       g.GetMoreSendGiftItem(clear);
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 5, 5}, {false, 1, 6, 1}, {true, 1, 7, 1}}));
       EXPECT_EQ(g.ItemListCount(), 0u);
       EXPECT_EQ(g.ShowCount(), -3);
     }},
    {"EmptyLastLineStillRemovesTheItem",
     [](TGiftManager& g, Spy& spy) {
       // The item must go even when its last line yields no text, or it would be taken up again on
       // a later turn.
       spy.answer.clear();
       add(g, 1, 2, 1, 1);
       bool clear = true;
       EXPECT_EQ(g.GetMoreSendGiftItem(clear), u"");
       EXPECT_EQ(spy.lines.size(), 1u);
       EXPECT_EQ(g.ItemListCount(), 0u);
     }},
    {"NoFormatterStillRemovesTheItem",
     [](TGiftManager& g, Spy&) {
       // Replaces the attached spy with an empty function, so no line can be made; the item must
       // still leave the queue.
       g.SetOnFormatGiveHtml({});
       add(g, 1, 2, 1, 1);
       bool clear = true;
       EXPECT_EQ(g.GetMoreSendGiftItem(clear), u"");
       EXPECT_EQ(g.ItemListCount(), 0u);
     }},
    {"FullQueueDropsTheOldest",
     [](TGiftManager& g, Spy&) {
       // The queue holds 500 items. The 501st pushes out sender 1, so the front is sender 2.
       for (std::uint32_t i = 1; i <= 501; ++i) add(g, i, 0, 1, 1);
       const auto items = g.QueuedItems();
       ASSERT_EQ(items.size(), 500u);
       EXPECT_EQ(items.front().SenderID, 2u);
       EXPECT_EQ(items.back().SenderID, 501u);
     }},
    {"EmptyQueueLeavesClearViewAlone",
     [](TGiftManager& g, Spy& spy) {
       // Starts as true to show that an empty queue does not write to clear at all, unlike a call
       // that has an item to roll.
       bool clear = true;
       EXPECT_EQ(g.GetMoreSendGiftItem(clear), u"");
       EXPECT_TRUE(clear);
       EXPECT_TRUE(spy.lines.empty());
     }},
    {"ItemsTakeTurnsAndClearKeepsThePosition",
     [](TGiftManager& g, Spy& spy) {
       add(g, 1, 0, 100, 100);
       add(g, 2, 0, 100, 200);
       bool clear = false;
       g.GetMoreSendGiftItem(clear);
       g.GetMoreSendGiftItem(clear);
       // The second item began at a received total of 200 - 100, so its first five gifts bring it
       // to 105.
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 5, 5}, {false, 1, 105, 5}}));
       g.ClearSendGiftList();
       EXPECT_EQ(g.ItemListCount(), 0u);
       g.Reset();
       add(g, 3, 0, 2, 2);
       spy.lines.clear();
       g.GetMoreSendGiftItem(clear);
       // An item queued after the clear rolls at once from its first gift, wherever the earlier
       // turns had left the position.
       EXPECT_EQ(spy.lines, (std::vector<Line>{{false, 1, 1, 1}, {true, 1, 2, 1}}));
     }},
};

}  // namespace

TEST(GiftRoll, Cases) {
  for (const RollCase& c : kRollCases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case keeps queue, position and show count from leaking into the next
    // one.
    TGiftManager g;
    Spy spy;
    spy.attach(g);
    c.run(g, spy);
  }
}

// ---------------------------------------------------------------- catalogue

namespace {

// Builds one entry that loads in both modes by default. The values go in unescaped, so callers
// must pass text that is already valid in an attribute.
std::string gift(const char* id, const char* price,
                 const char* extra = "GroupID=\"1\" Notick=\"false\" CanFly=\"1\"") {
  return std::string("<Gift GiftID=\"") + id + "\" GiftPrice=\"" + price + "\" GiftName=\"n" + id + "\" " +
         extra + "/>";
}

std::string list_of(const std::vector<std::string>& items) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><GiftList>";
  for (const auto& i : items) out += i;
  return out + "</GiftList>";
}

// Returns the folder as UTF-16 text with a trailing slash, the form used for the load calls in
// these tests.
std::u16string folder_of(const TempDir& d) {
  return platform::from_utf8(d.path().string() + "/");
}

}  // namespace

TEST(GiftCatalogue, FireworkPricesComeFromTheList) {
  TempDir d;
  TGiftManager g;
  write_bytes(d / "GiftList.txt", list_of({gift("1", "10"), gift("413", "150000")}));
  EXPECT_TRUE(g.LoadGiftOnly(folder_of(d)));
  EXPECT_EQ(g.SmallYanHuaPrice(), 150000u);
  EXPECT_EQ(g.BigYanHuaPrice(), 300000u);
  // Gift 413 sets the small price and 401 the big one. This list has no 413, so the small price
  // must return to its default of 100000 and not keep 150000 from the earlier load.
  write_bytes(d / "GiftList.txt", list_of({gift("1", "10"), gift("401", "900")}));
  EXPECT_TRUE(g.LoadGift(folder_of(d)));
  EXPECT_EQ(g.SmallYanHuaPrice(), 100000u);
  EXPECT_EQ(g.BigYanHuaPrice(), 900u);
}

TEST(GiftCatalogue, BadThirdItemIsSkippedByLoadGiftAndStopsLoadGiftOnly) {
  TempDir d;
  // Four ways to spoil an entry: a group id that is no integer, a flag that is no boolean, a
  // missing CanFly and a missing GroupID.
  const char* bad[] = {"GroupID=\"x\" Notick=\"false\" CanFly=\"true\"",
                       "GroupID=\"1\" Notick=\"maybe\" CanFly=\"true\"", "GroupID=\"1\" Notick=\"false\"",
                       "Notick=\"false\" CanFly=\"false\""};
  for (const char* attrs : bad) {
    SCOPED_TRACE(attrs);
    write_bytes(d / "GiftList.txt",
                list_of({gift("1", "10"), gift("2", "20"), gift("3", "30", attrs), gift("4", "40")}));
    TGiftManager client;
    EXPECT_TRUE(client.LoadGift(folder_of(d)));
    EXPECT_EQ(client.GiftInfoList()->Gifts.size(), 3u);
    EXPECT_EQ(client.GetGiftInfo(3), nullptr);
    ASSERT_NE(client.GetGiftInfo(4), nullptr);
    TGiftManager engine;
    // The result is false, yet the two gifts read before the bad one are kept as the catalogue.
    EXPECT_FALSE(engine.LoadGiftOnly(folder_of(d)));
    EXPECT_EQ(engine.GiftInfoList()->Gifts.size(), 2u);
    EXPECT_EQ(engine.GetGiftInfo(4), nullptr);
  }
  // A firework with a bad group id: the client skips it whole, the engine took its price with the id.
  write_bytes(d / "GiftList.txt",
              list_of({gift("413", "150000", "GroupID=\"x\" Notick=\"0\" CanFly=\"0\"")}));
  TGiftManager client, engine;
  client.LoadGift(folder_of(d));
  engine.LoadGiftOnly(folder_of(d));
  EXPECT_EQ(client.SmallYanHuaPrice(), 100000u);
  EXPECT_EQ(engine.SmallYanHuaPrice(), 150000u);  // the engine takes it with the id
}

TEST(GiftCatalogue, FieldsDefaultsAndTheFirstEntryOfAnIdWins) {
  TempDir d;
  write_bytes(
      d / "GiftList.txt",
      "<L><Gift GiftID=\"5\" GiftPrice=\"-2\" GiftName=\"玫瑰 &amp;amp;\" GroupID=\"3\" Notick=\"TRUE\" "
      "GiftUnit=\"朵\" ExchangePercent=\"x\" GiftIntro=\"intro\" CanFly=\"false\"/>"
      "<Other GiftID=\"zz\" GiftPrice=\"1\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\"/>"
      "<Gift GiftID=\"5\" GiftPrice=\"99\" GroupID=\"1\" Notick=\"0\" CanFly=\"0\" "
      "ExchangePercent=\"40\"/></L>");
  TGiftManager g;
  ASSERT_TRUE(g.LoadGiftOnly(folder_of(d)));
  const auto list = g.GiftInfoList();
  // The element's name does not matter: Other is loaded too, and the second entry with id 5 stays
  // in the list although lookup finds the first.
  ASSERT_EQ(list->Gifts.size(), 3u);
  EXPECT_EQ(list->Gifts[1].GiftID, 0);  // not an integer: 0, in load order
  const auto g5 = g.GetGiftInfo(5);
  ASSERT_NE(g5, nullptr);
  EXPECT_EQ(g5->Price, -2);
  EXPECT_EQ(g5->GiftName, u"玫瑰 &amp;");  // plain XML: no second decoding
  EXPECT_EQ(g5->GroupID, 3);
  EXPECT_TRUE(g5->NoTick);
  EXPECT_EQ(g5->GiftUnit, u"朵");
  // A percentage that is no integer falls back to 100 and does not make the entry bad.
  EXPECT_EQ(g5->ExchangePercent, 100);
  EXPECT_EQ(g5->GiftIntro, u"intro");
  EXPECT_FALSE(g5->CanFly);
  EXPECT_FALSE(g5->IsLucky);
  EXPECT_EQ(list->Gifts[2].ExchangePercent, 40);
  EXPECT_EQ(g.GetGiftInfo(6), nullptr);
}

TEST(GiftCatalogue, ReloadReplacesWhileAHeldGiftStaysValid) {
  TempDir d;
  TGiftManager g;
  write_bytes(d / "GiftList.txt", list_of({gift("1", "10"), gift("2", "20")}));
  ASSERT_TRUE(g.LoadGift(folder_of(d)));
  // Shares ownership of the gift, so the old entry outlives the catalogue that the next load
  // replaces.
  const std::shared_ptr<const common::TGiftInfo> held = g.GetGiftInfo(2);
  write_bytes(d / "GiftList.txt", list_of({gift("2", "25"), gift("3", "30")}));
  ASSERT_TRUE(g.LoadGift(folder_of(d)));
  EXPECT_EQ(g.GiftInfoList()->Gifts.size(), 2u);  // replaced, not appended
  EXPECT_EQ(g.GetGiftInfo(1), nullptr);
  EXPECT_EQ(g.GetGiftInfo(2)->Price, 25);
  EXPECT_EQ(held->Price, 20);
  EXPECT_EQ(held->GiftName, u"n2");
}

TEST(GiftCatalogue, LoadsThatReadNothingChangeNothing) {
  TempDir d;
  TGiftManager g;
  write_bytes(d / "GiftList.txt", list_of({gift("413", "5"), gift("1", "10")}));
  ASSERT_TRUE(g.LoadGift(folder_of(d)));
  TempDir empty;
  EXPECT_FALSE(g.LoadGift(folder_of(empty)));
  EXPECT_FALSE(g.LoadGiftOnly(folder_of(empty)));
  EXPECT_FALSE(TGiftManager::TestLoadGiftOnly(folder_of(empty)));
  // Cut-off XML fails like a missing file: the list and the prices from the good load must both
  // survive.
  write_bytes(empty / "GiftList.txt", "<GiftList><Gift");
  EXPECT_FALSE(g.LoadGiftOnly(folder_of(empty)));
  EXPECT_FALSE(TGiftManager::TestLoadGiftOnly(folder_of(empty)));
  EXPECT_EQ(g.GiftInfoList()->Gifts.size(), 2u);
  EXPECT_EQ(g.SmallYanHuaPrice(), 5u);
  EXPECT_TRUE(TGiftManager::TestLoadGiftOnly(folder_of(d)));
}

TEST(GiftCatalogue, LoadGiftClearsTheRollLoadGiftOnlyDoesNot) {
  TempDir d;
  write_bytes(d / "GiftList.txt", list_of({gift("1", "10")}));
  TGiftManager g;
  // Three gifts are left in the roll, so the count shows which of the two loads empties it.
  add(g, 1, 2, 3, 3);
  ASSERT_TRUE(g.LoadGiftOnly(folder_of(d)));
  EXPECT_EQ(g.ItemListCount(), 1u);
  ASSERT_TRUE(g.LoadGift(folder_of(d)));
  EXPECT_EQ(g.ItemListCount(), 0u);
}
