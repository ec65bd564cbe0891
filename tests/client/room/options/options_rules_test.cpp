// The room's pickers and options without widgets: the emoticon catalogue and
// where a pick goes, the options menu and clear menu, the lecturer panel's
// texts and photo.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "client/base/IniFile.h"
#include "client/room/options/EmotionPages.h"
#include "client/room/options/LecturePanelText.h"
#include "client/room/options/RoomOptionRules.h"
#include "common/UserConfigStore.h"
#include "tests/client/room/RecordingPorts.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room {
namespace {

using testing::RecordingPorts;
namespace fs = std::filesystem;

// Parses inline ini text with "/e" as the folder, so expected paths can be written as literals.
// Log lines go to log when one is given and are dropped otherwise; a caller's vector has to be
// alive while the text is parsed.
EmotionPages Pages(std::u16string_view ini, std::vector<std::string>* log = nullptr) {
  return EmotionPages::FromIni("/e", IniFile::Parse(ini), [log](const std::string& line) {
    if (log) log->push_back(line);
  });
}

// Load is pointed at an empty folder, so what comes back is the built-in fallback rather than an
// error.
TEST(EmotionPages, NoFileGivesOneUnnamedSystemPage) {
  testing_support::TempDir dir;
  const EmotionPages pages = EmotionPages::Load(dir.path());
  ASSERT_EQ(pages.Pages().size(), 1u);
  // The third field is the page id, group times ten plus index: group 1, index 1 gives 11. A
  // missing count reads as 1.
  EXPECT_EQ(pages.Pages()[0], (EmotionPage{1, 1, 11, u"", 1}));
  // The first tab takes its text from the system page's name, here empty, while the other two
  // captions are fixed and do not come from the ini.
  EXPECT_EQ(pages.GroupTabs(), (std::vector<std::u16string>{u"", u"VIP表情", u"贵族专用表情"}));
  // PageFile counts group and page from zero, but the page record counts both from one, so (0, 0)
  // is the page with id 11.
  EXPECT_EQ(pages.PageFile(0, 0), dir.path() / "11.html");
  // The VIP and noble tabs exist without pages: nothing new to show.
  EXPECT_TRUE(pages.PagesOf(1).empty());
  EXPECT_FALSE(pages.PageFile(1, 0).has_value());
  EXPECT_FALSE(pages.PageFile(2, 0).has_value());
}

// Covers the three ways a count is read. The system group has one page and Count is its number of
// pictures; in the VIP group Count is the number of pages, and each numbered section then gives
// the pictures of its page.
TEST(EmotionPages, PagesAreNamedByGroupAndIndex) {
  const EmotionPages pages = Pages(
      u"[SysEmotion]\nName=默认\nCount=40\n[VipEmotion]\nCount=2\n[VipEmotion1]\nName=V1\nCount=20\n"
      u"[VipEmotion2]\nName=V2\n[GzEmotion]\nCount=1\n[GzEmotion1]\nName=贵族\nCount=9\n");
  // V2 has no Count and so gets 1. The noble section says 9 but its page holds 0, which a reader
  // must not take for an empty page.
  EXPECT_EQ(pages.Pages(), (std::vector<EmotionPage>{{1, 1, 11, u"默认", 40},
                                                     {2, 1, 21, u"V1", 20},
                                                     {2, 2, 22, u"V2", 1},
                                                     {3, 1, 31, u"贵族", 0}}));  // a noble count is not read
  EXPECT_EQ(pages.GroupTabs()[0], u"默认");
  // Group 1 and page 1 from zero are group 2 and index 2 in the record: 2 * 10 + 2 = 22.
  EXPECT_EQ(pages.PageFile(1, 1), fs::path("/e/22.html"));
  EXPECT_EQ(pages.PageFile(2, 0), fs::path("/e/31.html"));
  EXPECT_FALSE(pages.PageRowVisible(0));  // one page: no page row
  EXPECT_TRUE(pages.PageRowVisible(1));   // two pages
  EXPECT_FALSE(pages.PageRowVisible(2));
  EXPECT_EQ(pages.EmotionFile(5), fs::path("/e/5.gif"));
}

// Ids are group * 10 + index, so a group may not run into the next one's numbers. Ten VIP pages
// take 21 to 30 and the noble pages start at 31; as the last group they may go on to 129 with 99
// pages.
TEST(EmotionPages, PageCountsAreBoundSoIdsNeverMeet) {
  struct Case {
    const char16_t* ini;
    size_t vip, noble;
    size_t log_lines;
  };
  // A count above its bound is cut and logged once. A negative or unreadable count gives no pages
  // and no log line. The huge count also shows that the bound is applied before pages are made.
  const Case cases[] = {
      {u"[VipEmotion]\nCount=10", 10, 0, 0},
      {u"[VipEmotion]\nCount=11", 10, 0, 1},  // the eleventh would be 31, the first noble page
      {u"[GzEmotion]\nCount=2147483647", 0, 99, 1},
      {u"[GzEmotion]\nCount=99", 0, 99, 0},
      {u"[VipEmotion]\nCount=-4\n[GzEmotion]\nCount=abc", 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    const EmotionPages pages = Pages(c.ini, &log);
    EXPECT_EQ(pages.PagesOf(1).size(), c.vip);
    EXPECT_EQ(pages.PagesOf(2).size(), c.noble);
    EXPECT_EQ(log.size(), c.log_lines);
    // insert reports false for an id already in the set, so a clash between two groups fails here
    // and prints the id.
    std::set<int32_t> ids;
    for (const auto& p : pages.Pages()) EXPECT_TRUE(ids.insert(p.PageId).second) << p.PageId;
  }
}

TEST(EmotionPages, ReadsAGbkFile) {
  testing_support::TempDir dir;
  // Binary mode keeps the line ends as written. The unnamed stream is closed at the end of this
  // statement, so the file is complete before Load opens it.
  std::ofstream(dir.path() / "EmConfig.Ini", std::ios::binary)
      << "[SysEmotion]\r\nName=\xC4\xAC\xC8\xCF\r\nCount=12\r\n[GzEmotion]\r\nCount=1\r\n[GzEmotion1]\r\nName=\xB9\xF3\xD7\xE5\r\n";
  const EmotionPages pages = EmotionPages::Load(dir.path());
  ASSERT_EQ(pages.Pages().size(), 2u);
  // The name must arrive converted to UTF-16 and without the carriage return that ended its line.
  EXPECT_EQ(pages.Pages()[0].PageName, u"默认");
  EXPECT_EQ(pages.Pages()[1].PageName, u"贵族");
}

// Route asks the level check first, then whether the picture exists. The result holds whether the
// picker closes, which input gets the picture, and the picture's path.
TEST(EmotionPages, PickRouting) {
  const EmotionPages pages = Pages(u"");
  // Only picture 9 is missing, which leaves 5 as the ordinary case.
  const auto exists = [](const fs::path& p) { return p != fs::path("/e/9.gif"); };
  std::vector<int> asked;
  // Accepts group 0 alone and notes the groups it was asked about, so the test sees that the check
  // gets the zero-based group and runs once for a pick.
  const auto level_ok = [&](int group) {
    asked.push_back(group);
    return group == 0;
  };
  using Pick = EmotionPages::Pick;
  // A refused group fires nothing and keeps the picker open.
  EXPECT_EQ(pages.Route(1, 5, EmotionWindow::Chat, level_ok, exists), Pick{});
  EXPECT_EQ(asked, std::vector<int>{1});
  // A missing picture closes without inserting.
  EXPECT_EQ(pages.Route(0, 9, EmotionWindow::Chat, level_ok, exists), (Pick{true, std::nullopt, {}}));
  // Each input gets only its own picks.
  for (EmotionWindow w : {EmotionWindow::Chat, EmotionWindow::Notice, EmotionWindow::Horn})
    EXPECT_EQ(pages.Route(0, 5, w, level_ok, exists), (Pick{true, w, "/e/5.gif"}));
  // No check set: every group is taken.
  EXPECT_EQ(pages.Route(2, 5, EmotionWindow::Horn, {}, exists), (Pick{true, EmotionWindow::Horn, "/e/5.gif"}));
}

// ---------------------------------------------------------------- options

struct OptionsFixture {
  // The slot has to hold the configuration before LoadMarks runs, because the rules read the
  // stored marks through it.
  OptionsFixture() {
    config_slot.store(config);
    rules.LoadMarks();
  }
  // Gives the engine calls as "name(args)" and empties the record, so the next check sees just the
  // calls made since this one.
  std::vector<std::string> engine_calls() {
    std::vector<std::string> out;
    for (const auto& c : engine->record.calls()) out.push_back(c.name + "(" + c.args + ")");
    engine->record.clear();
    return out;
  }

  // Members are built in the order written, and this order matters: config needs dir's path, and
  // rules comes last because its ports point at the slots and ports above it.
  RecordingPorts ports;
  platform::RefPtr<::engine::testing::FakeEngine> engine = ::engine::testing::FakeEngine::create();
  platform::Slot<::engine::IClientEngine> engine_slot{engine};
  testing_support::TempDir dir;
  std::shared_ptr<common::TUserConfigManager> config = std::make_shared<common::TUserConfigManager>(dir.path());
  platform::Slot<common::TUserConfigManager> config_slot;
  std::vector<std::pair<bool, bool>> public_auto;
  // Read through a callback when a clear happens, so a test may change it after the rules are
  // built.
  bool to_me = false;
  RoomOptionRules rules{RoomOptionRules::Ports{
      &engine_slot, &config_slot, &ports, &ports.horn_view,
      [this](bool scroll, bool clear) { public_auto.emplace_back(scroll, clear); }, [this] { return to_me; }}};
};

// Compares the two configurations on the flags that have a menu mark, leaving out except, and on
// three fields that no click should touch. Items without a flag give a null member pointer and are
// skipped, since reading through it would be undefined.
bool Same(const common::TRoomConfig& a, const common::TRoomConfig& b, ConfigFlag except) {
  for (const RoomOptionItem& item : RoomOptionItems()) {
    const ConfigFlag f = MarkField(item.option);
    if (f != nullptr && f != except && a.*f != b.*f) return false;
  }
  return a.AutoWelcome == b.AutoWelcome && a.AutoReply == b.AutoReply && a.GiftCount == b.GiftCount;
}

// Each item gets a fresh fixture, so its flag starts off: one click must turn it on and a second
// one off again, with the other fields unchanged.
TEST(RoomOptionRules, EachStoredItemChangesExactlyItsField) {
  for (const RoomOptionItem& item : RoomOptionItems()) {
    const ConfigFlag field = StoredField(item.option);
    // Items without a stored field, and hidden ones, behave differently and have their own tests
    // below.
    if (field == nullptr || !item.visible) continue;
    OptionsFixture f;
    const common::TRoomConfig before = f.config->RoomConfig();
    f.rules.Click(item.option);
    const common::TRoomConfig after = f.config->RoomConfig();
    EXPECT_TRUE(after.*field) << platform::to_utf8(item.caption);
    EXPECT_TRUE(f.rules.Checked(item.option));
    EXPECT_TRUE(Same(before, after, field)) << platform::to_utf8(item.caption);
    f.rules.Click(item.option);
    EXPECT_FALSE(f.config->RoomConfig().*field);
    // A stored item is a matter of configuration alone: no engine request and no change to the
    // public view.
    EXPECT_TRUE(f.engine_calls().empty());
    EXPECT_TRUE(f.public_auto.empty());
  }
}

// One hidden flag is stored as on and the others stay off, so a click that wrongly flipped either
// state would show.
TEST(RoomOptionRules, HiddenItemsKeepTheirStoredState) {
  OptionsFixture f;
  common::TRoomConfig stored = f.config->RoomConfig();
  stored.HideBouns = true;
  f.config->SetRoomConfig(stored);
  // The constructor already loaded the marks from the old configuration, so they are loaded again
  // after the change.
  f.rules.LoadMarks();
  size_t hidden = 0;
  for (const RoomOptionItem& item : RoomOptionItems()) {
    if (item.visible) continue;
    ++hidden;
    f.rules.Click(item.option);
  }
  // Without this count the test would also pass if no item were hidden and the loop clicked
  // nothing.
  EXPECT_EQ(hidden, 3u);  // 震动, 道具声音, 连中特效
  const common::TRoomConfig after = f.config->RoomConfig();
  EXPECT_TRUE(after.HideBouns);
  EXPECT_FALSE(after.HideSound);
  EXPECT_FALSE(after.HideFlash);
  EXPECT_TRUE(f.rules.Checked(RoomOption::HideBouns));
}

// Both switches travel in one request, public first. The second click therefore sends (1,1),
// because the public mark from the first click is still set.
TEST(RoomOptionRules, ReceivingSwitchesAskTheEngineAndAreNotStored) {
  OptionsFixture f;
  f.rules.Click(RoomOption::HidePublicChat);
  EXPECT_EQ(f.engine_calls(), std::vector<std::string>{"DisableRecvChat(1,0)"});
  f.rules.Click(RoomOption::HidePrivateChat);
  EXPECT_EQ(f.engine_calls(), std::vector<std::string>{"DisableRecvChat(1,1)"});
  EXPECT_FALSE(f.config->RoomConfig().HidePublicChat);
  EXPECT_FALSE(f.config->RoomConfig().HidePrivateChat);
  // Their marks come from the stored configuration when the room shows.
  common::TRoomConfig stored = f.config->RoomConfig();
  stored.HidePrivateChat = true;
  f.config->SetRoomConfig(stored);
  f.rules.LoadMarks();
  EXPECT_FALSE(f.rules.Checked(RoomOption::HidePublicChat));
  EXPECT_TRUE(f.rules.Checked(RoomOption::HidePrivateChat));
}

TEST(RoomOptionRules, AutomaticItemsChangeThePublicViewOnly) {
  OptionsFixture f;
  EXPECT_TRUE(f.rules.EnableScroll());
  EXPECT_TRUE(f.rules.EnableClear());
  f.rules.Click(RoomOption::AutoClear);
  f.rules.Click(RoomOption::AutoScroll);
  // Both marks start on. Switching clear off reports (true, false), then switching scroll off
  // reports (false, false): each report carries both current marks.
  EXPECT_EQ(f.public_auto, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
  EXPECT_FALSE(f.rules.EnableClear());
  EXPECT_TRUE(f.ports.log.calls().empty());
  EXPECT_TRUE(f.engine_calls().empty());
  // They start checked again at the next show, whatever was stored.
  f.rules.LoadMarks();
  EXPECT_TRUE(f.rules.EnableScroll() && f.rules.EnableClear());
}

// Clearing the private view goes to the to-me view when that one is in front. Clearing everything
// does not follow this switch: with to_me set it still clears the private view and leaves the
// to-me view alone.
TEST(RoomOptionRules, ClearItemsClearTheirViews) {
  struct Case {
    bool to_me;
    ClearItem item;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false, ClearItem::Public, {"public.clear"}},
      {false, ClearItem::Private, {"private.clear"}},
      {true, ClearItem::Private, {"tome.clear"}},
      {false, ClearItem::Horn, {"horn.clear"}},
      {true, ClearItem::All, {"public.clear", "private.clear", "horn.clear"}},
  };
  for (const auto& c : cases) {
    OptionsFixture f;
    f.to_me = c.to_me;
    f.rules.Clear(c.item);
    EXPECT_EQ(f.ports.log.calls(), c.calls);
  }
  OptionsFixture f;
  // The options menu has its own clear entries, and they must reach the same views as the clear
  // menu.
  for (RoomOption o : {RoomOption::ClearPublic, RoomOption::ClearPrivate, RoomOption::ClearHorn}) f.rules.Click(o);
  EXPECT_EQ(f.ports.log.calls(), (std::vector<std::string>{"public.clear", "private.clear", "horn.clear"}));
}

TEST(RoomOptionRules, MenuTexts) {
  std::vector<std::u16string> captions;
  for (const auto& item : RoomOptionItems()) captions.emplace_back(item.caption);
  // The table includes the 3 hidden items, so 14 of the 17 are seen in the menu. The two leading
  // blanks belong to the captions.
  ASSERT_EQ(captions.size(), 17u);
  EXPECT_EQ(captions.front(), u"  自动滚屏");
  EXPECT_EQ(captions.back(), u"  公聊显示对方账号");
  std::vector<std::u16string> clear;
  for (const auto& item : ClearItems()) clear.emplace_back(item.caption);
  EXPECT_EQ(clear, (std::vector<std::u16string>{u"清除公聊", u"清除私聊", u"清除喇叭", u"清除全部"}));
}

// ---------------------------------------------------------------- lecturer

TEST(LecturePanelText, Texts) {
  EXPECT_EQ(LecturePanelText::Cleared(), (LecturePanelText{u"麦序:", u"ID:", u"简介:暂无"}));
  EXPECT_EQ(LecturePanelText::Of(u"王老师", 8001, u"股票入门"), (LecturePanelText{u"王老师", u"ID:8001", u"简介:股票入门"}));
  // 4000000000 is above the signed 32-bit limit of 2147483647, so the id must be printed as
  // unsigned or it would turn negative.
  EXPECT_EQ(LecturePanelText::Of(u"李老师", 4000000000u, u""), (LecturePanelText{u"李老师", u"ID:4000000000", u"简介:暂无"}));
}

// The files are tried in order: the lecturer's own photo, then DefLecture.png in the mic folder,
// then nothing. The set stands in for the disk and grows step by step, so each stage is seen
// separately.
TEST(LecturePanelText, PhotoFallsBackToTheDefaultThenBlank) {
  std::set<fs::path> present;
  const auto exists = [&](const fs::path& p) { return present.count(p) > 0; };
  EXPECT_EQ(LecturePhotoFile("/l/8001.jpg", "/mic", exists), std::nullopt);
  present.insert("/mic/DefLecture.png");
  EXPECT_EQ(LecturePhotoFile("/l/8001.jpg", "/mic", exists), fs::path("/mic/DefLecture.png"));
  EXPECT_EQ(LecturePhotoFile("", "/mic", exists), fs::path("/mic/DefLecture.png"));
  // Both files are present now, which shows that the own photo wins over the default.
  present.insert("/l/8001.jpg");
  EXPECT_EQ(LecturePhotoFile("/l/8001.jpg", "/mic", exists), fs::path("/l/8001.jpg"));
}

}  // namespace
}  // namespace client::room
