// The chat input's decisions: the word filter, the send rule, the target
// list, the announcement editor's text and the font sizes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/room/chat/ChatInput.h"

namespace client::room {
namespace {

// Literal values go into the chat input's functions and the results are compared, without creating
// a widget. Tables of named cases print the name of the row that failed. ChatTargetList is the one
// object that keeps state between calls, so its test is a single sequence in which each block
// starts from the entries and selection the block before it left.
TEST(FilterWords, EveryEntryInListOrderAllOccurrencesCaseSensitive) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> filters;
    std::u16string out;
  };
  // A match becomes three stars whatever its length. In the first list order case "ab" turns into
  // "***b", then "*b" matches the last star and the b, giving "**" plus "***". In the overlap case
  // "bc" is replaced first, so "ab" no longer occurs.
  const std::vector<Case> cases = {
      {"repeats", u"坏蛋你好坏蛋", {u"坏蛋"}, u"***你好***"},
      {"case-sensitive", u"Bad bad", {u"bad"}, u"Bad ***"},
      {"list order: the second entry sees the first's stars", u"ab", {u"a", u"*b"}, u"*****"},
      {"list order: an earlier entry wins an overlap", u"abc", {u"bc", u"ab"}, u"a***"},
      {"empty entries are skipped", u"abc", {u"", u"b", u""}, u"a***c"},
      {"adjacent occurrences", u"aaaa", {u"aa"}, u"******"},
      {"no filters", u" x ", {}, u" x "},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterWords(c.text, c.filters), c.out) << c.what;
}

TEST(PrepareChatSend, BlankGivesTheTipOtherTextGoesOutFilteredUntrimmed) {
  for (const std::u16string blank : {u"", u" ", u"\r\n\t "}) {
    const ChatSend send = PrepareChatSend(blank, {u"x"});
    ASSERT_TRUE(send.tip);
    EXPECT_EQ(*send.tip, u"发送内容不能为空！");
  }
  const ChatSend send = PrepareChatSend(u" a bad word ", {u"bad"});
  EXPECT_FALSE(send.tip);
  EXPECT_EQ(send.text, u" a *** word ");
}

TEST(ChatTargetList, AddRenameSelectAndRemove) {
  ChatTargetList list;
  using E = ChatTargetList::Entry;
  EXPECT_EQ(list.entries(), (std::vector<E>{{0, u"大家"}}));
  EXPECT_EQ(list.target_id(), 0u);

  list.SetChatGiftObject(0, u"nobody", true);  // id 0: nothing
  list.SetChatGiftObject(7, u"seven", false);  // unlisted, not adding: nothing
  list.SetChatGiftObject(7, u"", false);
  EXPECT_EQ(list.entries().size(), 1u);

  // Adding also selects the new entry, so the target moves to 7 and then to 9.
  list.SetChatGiftObject(7, u"seven", true);
  list.SetChatGiftObject(9, u"nine", true);
  EXPECT_EQ(list.target_id(), 9u);
  EXPECT_EQ(list.target_nick(), u"nine");
  // A listed user is renamed; without adding, the target stays.
  list.SetChatGiftObject(7, u"SEVEN", false);
  EXPECT_EQ(list.entries(), (std::vector<E>{{0, u"大家"}, {7, u"SEVEN"}, {9, u"nine"}}));
  EXPECT_EQ(list.target_id(), 9u);

  // Select takes a position in entries(), not a user id: position 0 is the everybody entry, so 1
  // is user 7.
  list.Select(1);
  EXPECT_EQ(list.target_id(), 7u);
  list.Select(3);  // out of range
  EXPECT_EQ(list.target_id(), 7u);

  // Removing another user keeps the target on the same person.
  list.Select(2);
  // User 9 moves from position 2 to 1 here, so the selected position has to move down with it;
  // left at 2 it would point past the two remaining entries.
  list.DeleteUser(7);
  EXPECT_EQ(list.target_id(), 9u);
  EXPECT_EQ(list.target_nick(), u"nine");
  // Removing the target falls back to everybody; the last one leaves "大家".
  list.DeleteUser(9);
  EXPECT_EQ(list.target_id(), 0u);
  EXPECT_EQ(list.target_nick(), u"大家");
  EXPECT_EQ(list.entries().size(), 1u);
  list.DeleteUser(42);  // unlisted
  EXPECT_EQ(list.entries().size(), 1u);

  list.SetChatGiftObject(5, u"five", true);
  list.Clear();
  EXPECT_EQ(list.entries(), (std::vector<E>{{0, u"大家"}}));
  EXPECT_EQ(list.selected(), 0u);
}

// LF, CR LF and a lone CR each end a line. A line end at the close of the text adds no further
// empty line, and empty text has no line at all.
TEST(JoinMemoLines, EachLineEndsWithCrLf) {
  EXPECT_EQ(JoinMemoLines(u""), u"");
  EXPECT_EQ(JoinMemoLines(u"a\nb"), u"a\r\nb\r\n");
  EXPECT_EQ(JoinMemoLines(u"a\r\nb\r\n"), u"a\r\nb\r\n");
  EXPECT_EQ(JoinMemoLines(u"a\r\rb"), u"a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinMemoLines(u"\n"), u"\r\n");
}

TEST(FontSizes, StoredSizeShowsItsItemOrMiddle) {
  EXPECT_EQ(FontSizeIndex(14), 0);
  EXPECT_EQ(FontSizeIndex(18), 1);
  EXPECT_EQ(FontSizeIndex(22), 2);
  EXPECT_EQ(FontSizeIndex(16), 1);
  EXPECT_EQ(FontSizeIndex(0), 1);
  EXPECT_EQ(kFontSizes[FontSizeIndex(22)], 22);
  EXPECT_EQ(kFontSizeNames[0], u"小");
}

TEST(FontSizes, AChatFontNeverChosenBecomesTheBarsDefault) {
  // The store zero-fills a font nobody chose; sent as it is, the line has
  // size 0 and no name and shows nothing.
  const common::TSysFontStyle unset{};
  const common::TSysFontStyle font = UsableChatFont(unset);
  EXPECT_EQ(font.FontName.str(), u"宋体");
  EXPECT_EQ(font.FontSize, 18);
  EXPECT_EQ(static_cast<int32_t>(font.FontColor), 0);
  EXPECT_FALSE(font.fsBold || font.fsItalic || font.fsUnderline);

  common::TSysFontStyle chosen{};
  chosen.FontName = u"黑体";
  chosen.FontSize = 22;
  chosen.FontColor = 255;
  chosen.fsBold = true;
  const common::TSysFontStyle kept = UsableChatFont(chosen);
  EXPECT_EQ(kept.FontName.str(), u"黑体");
  EXPECT_EQ(kept.FontSize, 22);
  EXPECT_EQ(static_cast<int32_t>(kept.FontColor), 255);
  EXPECT_TRUE(kept.fsBold);

  // Name and size are repaired separately: the missing name gets the default while the chosen 22
  // stays.
  common::TSysFontStyle nameless = chosen;
  nameless.FontName = u"";
  EXPECT_EQ(UsableChatFont(nameless).FontName.str(), u"宋体");
  EXPECT_EQ(UsableChatFont(nameless).FontSize, 22);
}

TEST(CleanInputText, ControlsPictureCharactersNonCharactersAndLoneSurrogatesGo) {
  const std::u16string high(1, char16_t(0xD83D));
  const std::u16string low(1, char16_t(0xDE00));
  struct Case {
    const char* what;
    std::u16string in;
    std::u16string out;
  };
  // In the line end case CR LF gives one LF, but LF followed by CR gives two. U+1FFFE and U+10FFFF
  // take two units each, so finding them means decoding the pair; U+1F600 next to them stays.
  const std::vector<Case> cases = {
      {"C0 but TAB and LF", u"\u0001a\tb\u001Fc\n", u"a\tbc\n"},
      {"line ends become LF", u"a\r\nb\rc\n\r", u"a\nb\nc\n\n"},
      {"DEL and C1", u"a\u007F\u0080\u009Fb\u00A0", u"ab\u00A0"},
      {"the picture character", u"a\uFFFCb", u"ab"},
      {"non-characters", u"\uFDD0\uFDEFx\uFFFE\uFFFF\U0001FFFE\U0010FFFF\U0001F600",
       u"x\U0001F600"},
      {"lone surrogates", high + u"a" + low + high, u"a"},
      {"a pair stays", high + low, high + low},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanInputText(c.in), c.out) << c.what;
}

TEST(FitUnits, NeverSplitsAPair) {
  // Five UTF-16 units: the emoji holds units 2 and 3. A limit of 3 would cut it in half, so the
  // fit drops to 2.
  const std::u16string text = u"ab\U0001F600c";
  EXPECT_EQ(FitUnits(text, 10), 5u);
  EXPECT_EQ(FitUnits(text, 4), 4u);
  EXPECT_EQ(FitUnits(text, 3), 2u);
  EXPECT_EQ(FitUnits(text, 0), 0u);
}

TEST(InputPointSize, TwoLessWithinSixToSeventyTwo) {
  EXPECT_EQ(InputPointSize(14), 12);
  EXPECT_EQ(InputPointSize(22), 20);
  EXPECT_EQ(InputPointSize(0), 6);
  EXPECT_EQ(InputPointSize(255), 72);
}

TEST(ChatLayout, SplitterKeepsThePublicViewAtLeastThirtyWide) {
  EXPECT_FALSE(SplitterAccepts(30, 500));
  EXPECT_TRUE(SplitterAccepts(31, 500));
  // The far side has a minimum as well: 470 of 500 leaves exactly 30, while 471 of 500 and 31 of
  // 60 leave 29.
  EXPECT_TRUE(SplitterAccepts(470, 500));
  EXPECT_FALSE(SplitterAccepts(471, 500));
  EXPECT_FALSE(SplitterAccepts(31, 60));
  EXPECT_DOUBLE_EQ(SplitterShare(100, 300), 0.33333);
  EXPECT_DOUBLE_EQ(SplitterShare(2, 3), 0.66667);
  // 300 * 0.33333 is 99.999, and the fraction is cut off, not rounded.
  EXPECT_EQ(PublicWidth(300, 0.33333), 99);
  EXPECT_EQ(PublicWidth(500, 0.5), 250);
  EXPECT_EQ(PublicWidth(40, 0.5), 30);  // never narrower than 30
  EXPECT_EQ(PublicWidth(0, 0.5), 30);
}

TEST(ChatLayout, AppPanelIsWholeRowsPlusItsBar) {
  // (700 - 100 - 60) / 2 = 270; 270 - 24 = 246 → 3 rows.
  EXPECT_EQ(AppPanelHeight(700, 100, 60, 24), 3 * 80 + 24);
  // Too little room still gives one row.
  EXPECT_EQ(AppPanelHeight(200, 100, 60, 24), 80 + 24);
  // Half the free height is (100 - 100 - 60) / 2 = -30, below zero even before the bar is taken
  // off, and the row count still stays at one.
  EXPECT_EQ(AppPanelHeight(100, 100, 60, 24), 80 + 24);
}

}  // namespace
}  // namespace client::room
