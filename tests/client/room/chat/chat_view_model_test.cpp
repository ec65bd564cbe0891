// The chat view's decisions: line count and automatic clear, what a link
// click fires and marks, the context menu and the web page filter.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "client/room/chat/ChatViewModel.h"
#include "client/room/RoomController.h"
#include "engine/html/HtmlFormat.h"
#include "engine/html/LinkIdSource.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace client::room {
namespace {

using Kind = LinkEvent::Kind;
using Mark = ChatViewModel::Mark;

// These tests drive ChatViewModel without a page. Append and Clear work on its state, the line
// count and the last few lines kept for replay; BatchWait, Click, ContextMenu and WebPageAllows
// are called without an object. Click takes a link's address and a bit mask of the kinds a view
// has bound, and returns the event to fire, the marks to put on links, and which of the two comes
// first. One test feeds it an address made by the real formatter, to prove that both sides agree
// on encoding and ids.
std::u16string line(int n) {
  const std::string s = "line" + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

TEST(ChatViewModel, The151stLineClearsAndShowsTheLastFiveThenItself) {
  ChatViewModel model;
  for (int i = 1; i <= 150; ++i) {
    EXPECT_FALSE(model.Append(line(i)).clear_first) << i;
  }
  const auto plan = model.Append(line(151));
  EXPECT_TRUE(plan.clear_first);
  EXPECT_EQ(plan.replay,
            (std::vector<std::u16string>{line(146), line(147), line(148), line(149), line(150)}));
  EXPECT_EQ(model.count(), 1);
  // The kept lines survive the automatic clear and move on.
  EXPECT_EQ(model.last_lines().back(), line(151));
  EXPECT_EQ(model.last_lines().size(), 5u);

  // After ClearView exactly 150 lines fit again.
  model.Clear();
  EXPECT_TRUE(model.last_lines().empty());
  for (int i = 1; i <= 150; ++i) EXPECT_FALSE(model.Append(line(i)).clear_first);
  const auto again = model.Append(line(151));
  EXPECT_TRUE(again.clear_first);

  // Without the automatic clear the view grows.
  ChatViewModel growing;
  growing.enable_clear = false;
  for (int i = 1; i <= 300; ++i) EXPECT_FALSE(growing.Append(line(i)).clear_first);
  EXPECT_EQ(growing.count(), 300);
}

// With every bit set all link kinds count as bound, so the role of a view plays no part in the
// tests that use it.
constexpr uint32_t kAll = ~0u;

// A batch goes at once after a quiet while (or as the first), else when
// the gap since the last batch has passed; a clock that went back waits for
// nothing.
TEST(ChatViewModel, BatchesKeepTheGapApart) {
  struct Case {
    std::optional<int64_t> since;
    int64_t wait;
  };
  // With a gap of 100, 40 gone leaves 60 to wait. A negative time gives 0, not the 103 of a plain
  // subtraction.
  const Case cases[] = {{std::nullopt, 0}, {0, 100}, {1, 99}, {40, 60}, {99, 1}, {100, 0}, {5000, 0}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since ? std::to_string(*c.since) : std::string("none"));
    EXPECT_EQ(ChatViewModel::BatchWait(c.since, 100), c.wait);
  }
}

TEST(ChatViewModel, AskMicFiresWithTheShortenedAddressAndGreysThePair) {
  const auto out = ChatViewModel::Click(u"http://param/AskMic/7/1/12345", kAll);
  ASSERT_TRUE(out.event);
  EXPECT_EQ(out.event->kind, Kind::AskAcceptMic);
  // The 7 is the link's own number: it is cut from the address and handed over as link_id.
  EXPECT_EQ(out.event->address, u"http://param/AskMic/1/12345");
  EXPECT_EQ(out.event->link_id, u"7");
  EXPECT_EQ(out.event->args, (std::vector<std::u16string>{u"1", u"12345"}));
  const std::u16string grey = u"#C6CACA";
  // Both neighbours are marked, so the other link of the pair is reached whether it is numbered 6
  // or 8; the clicked link comes last. No inner html means the text stays and only the colour
  // changes.
  EXPECT_EQ(out.marks, (std::vector<Mark>{{u"6AskMic", std::nullopt, grey},
                                          {u"8AskMic", std::nullopt, grey},
                                          {u"7AskMic", std::nullopt, grey}}));
  EXPECT_FALSE(out.marks_first);
}

TEST(ChatViewModel, EachActionWordFiresItsEventAndMarksItsLink) {
  struct Row {
    std::u16string href;
    Kind kind;
    std::vector<std::u16string> marks;
    std::u16string address;
    bool marks_first = false;
  };
  // The segment after the action word is the link's number, which goes into the mark's id and out
  // of the address; RoomID is different, its 7002 stays and nothing is marked. The mark's id need
  // not repeat the word: Welcome marks "13welcome", VTHONGBAO marks "17AskHongBao". Words are
  // case-sensitive, and an unknown one falls back to Select with the address unchanged. In the
  // encoded row the word is decoded but a%2Fb is not, so its slash cannot split the argument.
  const std::vector<Row> rows = {
      {u"http://param/ThanksGive/12/a%20b",
       Kind::TransGift,
       {u"12ThanksGive"},
       u"http://param/ThanksGive/a%20b"},
      {u"http://param/Welcome/13/x", Kind::TransLogin, {u"13welcome"}, u"http://param/Welcome/x"},
      {u"http://param/TranBouns/14/y", Kind::TransBouns, {u"14TranBouns"}, u"http://param/TranBouns/y"},
      {u"http://param/AskP2P/15/0/9",
       Kind::AskP2PMic,
       {u"15AskP2P", u"14AskP2P", u"16AskP2P"},
       u"http://param/AskP2P/0/9"},
      {u"http://param/PrivatekMic/16/5",
       Kind::ReqPrivateMic,
       {u"16PrivatekMic"},
       u"http://param/PrivatekMic/5"},
      {u"http://param/RoomID/7002/1/2", Kind::EnterRoom, {}, u"http://param/RoomID/7002/1/2"},
      {u"http://param/VTHONGBAO/17", Kind::GoHongBao, {u"17AskHongBao"}, u"http://param/VTHONGBAO", true},
      {u"http://param/OpenApp/18/3/4", Kind::OpenApp, {u"18OpenApp"}, u"http://param/OpenApp/3/4", true},
      {u"http://openfile/snapshot", Kind::OpenFile, {}, u"http://openfile/snapshot"},
      {u"http://paramuser/2002", Kind::Select, {}, u"http://paramuser/2002"},
      {u"http://param/Unknown/1", Kind::Select, {}, u"http://param/Unknown/1"},
      {u"http://example.com/", Kind::Select, {}, u"http://example.com/"},
      // The action word decides, not the first keyword found anywhere.
      {u"http://param/RoomID/1/Welcome/2", Kind::EnterRoom, {}, u"http://param/RoomID/1/Welcome/2"},
      {u"http://param/Welcome/20/RoomID", Kind::TransLogin, {u"20welcome"}, u"http://param/Welcome/RoomID"},
      {u"http://param/welcome/21/x", Kind::Select, {}, u"http://param/welcome/21/x"},
      // An action word written encoded is the same word.
      {u"http://param/%57elcome/22/a%2Fb", Kind::TransLogin, {u"22welcome"}, u"http://param/Welcome/a%2Fb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::to_utf8(row.href));
    const auto out = ChatViewModel::Click(row.href, kAll);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(out.event->kind, row.kind);
    EXPECT_EQ(out.event->address, row.address);
    std::vector<std::u16string> ids;
    for (const auto& m : out.marks) ids.push_back(m.id);
    EXPECT_EQ(ids, row.marks);
    EXPECT_EQ(out.marks_first, row.marks_first);
  }
  // The texts a done link shows.
  EXPECT_EQ(ChatViewModel::Click(u"http://param/Welcome/1/x", kAll).marks[0].inner_html, u"已欢迎");
  EXPECT_EQ(ChatViewModel::Click(u"http://param/TranBouns/1/x", kAll).marks[0].inner_html, u"已转播");
  EXPECT_EQ(ChatViewModel::Click(u"http://param/ThanksGive/1/x", kAll).marks[0].inner_html, u"[已答谢]");
  EXPECT_NE(ChatViewModel::Click(u"http://param/OpenApp/1/2/3", kAll).marks[0].inner_html->find(u"已查看"),
            std::u16string::npos);
}

TEST(ChatViewModel, NumbersOfRedEnvelopesAppsAndUsers) {
  // A segment that is no number gives 0, yet the mark still uses its text as it stands.
  EXPECT_EQ(ChatViewModel::Click(u"http://param/VTHONGBAO/x", kAll).event->number, 0);
  EXPECT_EQ(ChatViewModel::Click(u"http://param/VTHONGBAO/x", kAll).marks[0].id, u"xAskHongBao");
  EXPECT_EQ(ChatViewModel::Click(u"http://param/VTHONGBAO/345", kAll).event->number, 345);
  const auto app = ChatViewModel::Click(u"http://param/OpenApp/9/12/x", kAll).event;
  // In OpenApp/9/12/x the 9 is the link's number, 12 becomes the event's number, and x gives
  // item_id 0.
  EXPECT_EQ(app->number, 12);
  EXPECT_EQ(app->item_id, 0);
  EXPECT_EQ(ChatViewModel::Click(u"http://paramuser/2002", kAll).event->number, 2002);
}

class Levels final : public html::ILevelNames {
 public:
  // The ? would begin a query if the formatter put it into the address unencoded.
  std::u16string UserLevelName(int) const override { return u"a?b"; }
};

TEST(ChatViewModel, AFormattedGreetingComesBackExact) {
  platform::ManualClock clock(0);
  html::LinkIdSource ids(100);
  html::THtmlFormat fmt(clock, ids);
  fmt.SetUserManager(std::make_shared<Levels>());
  common::TUserInRoomInfo user{};
  user.UserID = 2002;
  // Space, #, / and % each matter in an address, and ThanksGive is an action word, so the name
  // comes back whole only if the formatter encodes it and Click splits before it decodes.
  user.NickName = u"小#明 ThanksGive/%";
  user.UserLevel.set_raw(5);
  const std::string html = platform::to_utf8(fmt.FormatUserEnterRoomHtml(&user).str());
  // The match points into html, so html has to be a named string that outlives it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, std::regex("href=\"(http://param/Welcome/[^\"]*)\"")));
  const auto out = ChatViewModel::Click(platform::from_utf8(m[1].str()), kAll);
  ASSERT_TRUE(out.event);
  EXPECT_EQ(out.event->kind, Kind::TransLogin);
  ASSERT_EQ(out.event->args.size(), 1u);
  EXPECT_EQ(out.event->args[0], u"欢迎 小#明 ThanksGive/% a?b 进入本房间！");
  EXPECT_EQ(out.marks[0].id, out.event->link_id + u"welcome");
  // The mark has to name the id the formatter wrote on the link, or the view would find nothing to
  // change.
  EXPECT_NE(html.find("id=" + platform::to_utf8(out.marks[0].id)), std::string::npos);
}

TEST(ChatViewModel, AViewWithoutTheHandlerNeitherFiresNorMarks) {
  const uint32_t to_me = BoundLinkKinds(ViewRole::ToMe);
  // This role binds none of the four kinds tried below. An unbound kind must not mark its link
  // either, or the link would look done when nothing had happened.
  for (const char16_t* href : {u"http://param/Welcome/1/x", u"http://param/AskMic/7/1/2",
                               u"http://paramuser/5", u"http://openfile/x"}) {
    const auto out = ChatViewModel::Click(href, to_me);
    EXPECT_FALSE(out.event);
    EXPECT_TRUE(out.marks.empty());
  }
  // The public view answers welcomes but not mic requests.
  const uint32_t pub = BoundLinkKinds(ViewRole::Public);
  EXPECT_TRUE(ChatViewModel::Click(u"http://param/Welcome/1/x", pub).event);
  EXPECT_FALSE(ChatViewModel::Click(u"http://param/AskMic/7/1/2", pub).event);
  EXPECT_TRUE(ChatViewModel::Click(u"http://param/AskMic/7/1/2", BoundLinkKinds(ViewRole::Private)).event);
}

TEST(ChatViewModel, ContextMenuChoosesTheUserMenuOrItsOwnItems) {
  const uint32_t pub = BoundLinkKinds(ViewRole::Public);
  EXPECT_EQ(ChatViewModel::ContextMenu(u"http://paramuser/2002", true, false, pub).user_menu_id, 2002u);
  struct Row {
    std::u16string link;
    bool lines, selection;
    uint32_t bound;
    bool select_all, copy, clear;
  };
  // Select all and clear follow whether lines are shown; copy follows the selection. The last row
  // has a real user but no bound kind, so the view's own items take the place of the user menu.
  for (const Row& r :
       {Row{u"http://paramuser/0", true, false, pub, true, false, true},
        Row{u"", false, false, pub, false, false, false}, Row{u"", true, true, pub, true, true, true},
        Row{u"http://paramuser/7", true, true, 0, true, true, true}}) {
    const auto c = ChatViewModel::ContextMenu(r.link, r.lines, r.selection, r.bound);
    EXPECT_FALSE(c.user_menu_id);
    EXPECT_EQ(c.select_all, r.select_all);
    EXPECT_EQ(c.copy, r.copy);
    EXPECT_EQ(c.clear, r.clear);
  }
}

TEST(ChatViewModel, AWebPageGoesOnlyToHttpAddresses) {
  // The scheme decides, in upper or lower case. The refused addresses hold http further on, where
  // a plain search for the word would find it.
  EXPECT_TRUE(ChatViewModel::WebPageAllows(u"http://host/rank"));
  EXPECT_TRUE(ChatViewModel::WebPageAllows(u"HTTPS://host/"));
  EXPECT_FALSE(ChatViewModel::WebPageAllows(u"file:///http"));
  EXPECT_FALSE(ChatViewModel::WebPageAllows(u"javascript:'http'"));
  EXPECT_FALSE(ChatViewModel::WebPageAllows(u"ftp://http/"));
}

}  // namespace
}  // namespace client::room
