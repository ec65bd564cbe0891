// The formatter's sources over the real lists, loaded from files in a
// temporary folder with the lists' own load functions.

#include "engine/html/ListAdapters.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/AES.h"
#include "common/CarList.h"
#include "common/GiftList.h"
#include "common/UserConfigStore.h"
#include "common/LevelList.h"
#include "engine/html/HtmlFormat.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/engine/html/Fixture.h"

namespace fs = std::filesystem;
using common::TCarManager;
using common::TGiftManager;
using common::TUserConfigManager;
using common::TUserLevelManager;
using html::CarListCatalog;
using html::GiftEntry;
using html::GiftListCatalog;
using html::LevelListNames;
using html::RoomConfigDisplayOptions;
using html::SafeHtml;
using html_test::MakeFont;
using html_test::MakeUser;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// Runs the real level, gift, car and room-settings stores behind the formatter's adapters and
// checks both the adapters' answers and the finished HTML. The fixture writes small list files
// into a temporary folder, loads them with the stores' own functions and shares those stores with
// the adapters, so a later load is visible without wiring again. Settings must be in place before
// an encrypted file is written or a picture address is built. The week-star base is the exception
// to live reading: it changes only when it is applied again.
constexpr std::uint32_t kAccount = 4242;

platform::Settings TestSettings(const std::string& room_host) {
  return platform::Settings()
      .with("Security", "AesKey", "adapter key")
      .with("Sites", "RoomSiteHost", room_host);
}

// An encrypted file with the settings' key, as the service's files come.
void WriteEncrypted(const fs::path& file, const std::string& xml) {
  // The account's settings file sits in a subfolder that does not exist at first; for a folder
  // that is already there this call does nothing.
  fs::create_directories(file.parent_path());
  EncryptBufferToFile(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), file, AESKeyText(),
                      kAESKey128, 0600);
}

bool Contains(const SafeHtml& fragment, std::u16string_view part) {
  return fragment.str().find(part) != std::u16string::npos;
}

// The lists as the engine holds them, each loaded from its file in `dir_`.
class ListAdapters : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so TearDown puts default ones back to keep this
  // host and key out of later tests.
  void SetUp() override { platform::replace_settings(TestSettings("room.test")); }
  void TearDown() override { platform::replace_settings(platform::Settings()); }

  std::u16string folder() const { return platform::from_utf8(dir_.path().string() + "/"); }

  // The encrypted level file with user levels given as (id, name).
  void LoadLevels(const std::vector<std::pair<int, std::string>>& names) {
    // Each call builds a complete file and overwrites the previous one, so a second call in a test
    // acts as a reload. Only the id and name vary; type and order are fixed.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><levels>";
    for (const auto& [id, name] : names)
      xml += "<level><type>1</type><id>" + std::to_string(id) +
             "</id><mainorder>1</mainorder><levelorder>1</levelorder><name>" + name + "</name></level>";
    xml += "</levels>";
    const fs::path file = dir_ / "level.xml";
    WriteEncrypted(file, xml);
    levels_->InitUserLevel(file);
  }

  // "GiftList.txt" with gifts given as attribute texts.
  void LoadGifts(const std::vector<std::string>& gifts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><GiftList>";
    for (const auto& g : gifts) xml += "<Gift " + g + " GroupID=\"1\" Notick=\"false\" CanFly=\"1\"/>";
    write_bytes(dir_ / "GiftList.txt", xml + "</GiftList>");
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
    // failed but runs on with whatever the list then holds.
    ASSERT_TRUE(gifts_->LoadGiftOnly(folder()));
  }

  // "CarList.xml" with cars given as (id, name).
  void LoadCars(const std::vector<std::pair<int, std::string>>& cars) {
    std::string xml = "<Cars>";
    for (const auto& [id, name] : cars)
      xml += "<Car CarID=\"" + std::to_string(id) + "\" CarPrice=\"100\" CarName=\"" + name +
             "\" ShowTime=\"5\"/>";
    write_bytes(dir_ / "CarList.xml", xml + "</Cars>");
    cars_->LoadCarList(folder());
  }

  // The account's encrypted settings file with the two show-id flags, loaded.
  void LoadRoomConfig(const std::string& public_id, const std::string& private_id) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><roomconfig><PublicChatShowID>" + public_id +
        "</PublicChatShowID><PrivateChatShowID>" + private_id + "</PrivateChatShowID></roomconfig></config>";
    // The store's own base path is used, so for this account the file ends in 4242/config.xml,
    // where LoadRoomConfig is expected to find it.
    const fs::path file = store_->FilePath() / std::to_string(kAccount) / "config.xml";
    WriteEncrypted(file, xml);
    ASSERT_TRUE(store_->LoadRoomConfig(kAccount));
  }

  // A formatter reading every source through the adapters.
  void WireAll(html::THtmlFormat& fmt) const {
    // The adapters receive the fixture's shared pointers, so the Load helpers may run before or
    // after this call. ApplyWeekStarBase reads the host at this moment, so the settings must
    // already be set.
    fmt.SetImgPath({"/res/level", "/res/tip", "/res/gift", "/res/seal", "/res/emotion"});
    fmt.SetUserManager(std::make_shared<LevelListNames>(levels_));
    fmt.SetGiftManager(std::make_shared<GiftListCatalog>(gifts_));
    fmt.SetCarManager(std::make_shared<CarListCatalog>(cars_));
    fmt.SetUserConfigManager(std::make_shared<RoomConfigDisplayOptions>(store_));
    html::ApplyWeekStarBase(fmt);
  }

  // Declared first because store_ is built from its path, and members are destroyed in reverse
  // order, so the folder outlives the stores that use it.
  TempDir dir_;
  std::shared_ptr<TUserLevelManager> levels_ = std::make_shared<TUserLevelManager>();
  std::shared_ptr<TGiftManager> gifts_ = std::make_shared<TGiftManager>();
  std::shared_ptr<TCarManager> cars_ = std::make_shared<TCarManager>();
  std::shared_ptr<TUserConfigManager> store_ = std::make_shared<TUserConfigManager>(dir_ / "Users");

  // The clock is set by hand and the ids start at a fixed number, so output does not depend on
  // when a test runs. Both belong to the fixture and so outlive the formatters that the tests
  // create as locals.
  platform::ManualClock clock_{0, html_test::LocalTime(12, 34, 56)};
  html::LinkIdSource ids_{1000};
};

// A gift answer as comparable values.
using GiftRow = std::optional<std::tuple<std::u16string, std::u16string, std::int64_t>>;
// An unlisted gift stays nullopt and so differs from a listed gift with an empty field, such as
// gift 12 with its empty unit. The tuple supplies the equality that the expectations need.
GiftRow Row(const std::optional<GiftEntry>& g) {
  if (!g) return std::nullopt;
  return std::make_tuple(g->name, g->unit, g->price);
}

}  // namespace

// The adapter is created before the first load and never replaced, so the later names can appear
// only if it asks the list at each call.
TEST_F(ListAdapters, LevelNamesComeFromTheLevelListAndFollowAReload) {
  const LevelListNames names(levels_);
  EXPECT_EQ(names.UserLevelName(5), u"");  // nothing loaded yet
  LoadLevels({{2, "麦手"}, {5, "VIP2"}, {15, "顶级"}});
  // The last four rows have no entry: 3 lies in a gap, 16 is just past the highest id, 200 is far
  // beyond it and -1 is below zero. Each must give an empty name rather than fail.
  const std::pair<int, std::u16string> rows[] = {
      {2, u"麦手"}, {5, u"VIP2"}, {15, u"顶级"}, {3, u""}, {16, u""}, {200, u""}, {-1, u""},
  };
  for (const auto& [level, name] : rows) EXPECT_EQ(names.UserLevelName(level), name) << level;

  LoadLevels({{5, "紫金"}, {3, "会员"}});
  EXPECT_EQ(names.UserLevelName(5), u"紫金");
  EXPECT_EQ(names.UserLevelName(3), u"会员");
  EXPECT_EQ(names.UserLevelName(2), u"");  // a reload replaces, it does not merge
}

TEST_F(ListAdapters, GiftsComeFromTheGiftListAndFollowAReload) {
  const GiftListCatalog catalog(gifts_);
  EXPECT_EQ(Row(catalog.Gift(10)), std::nullopt);  // nothing loaded yet
  LoadGifts({"GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\"",
             "GiftID=\"401\" GiftPrice=\"300000\" GiftName=\"大烟花\" GiftUnit=\"个\"",
             "GiftID=\"12\" GiftPrice=\"7\" GiftName=\"a &amp; b\""});
  // Gift 12 was written without a unit and with an escaped ampersand in its name, so it comes back
  // with an empty unit and the plain character. Ids 11 and 0 are not listed and give no entry at
  // all.
  const std::pair<int, GiftRow> rows[] = {
      {10, GiftRow({u"玫瑰", u"朵", 100})},
      {401, GiftRow({u"大烟花", u"个", 300000})},
      {12, GiftRow({u"a & b", u"", 7})},
      {11, std::nullopt},
      {0, std::nullopt},
  };
  for (const auto& [id, entry] : rows) EXPECT_EQ(Row(catalog.Gift(id)), entry) << id;

  // The second file changes gift 10, adds 11 and omits 401, which covers an update, an insertion
  // and a removal in one reload.
  LoadGifts({"GiftID=\"10\" GiftPrice=\"120\" GiftName=\"红玫瑰\" GiftUnit=\"束\"",
             "GiftID=\"11\" GiftPrice=\"5\" GiftName=\"糖\" GiftUnit=\"颗\""});
  EXPECT_EQ(Row(catalog.Gift(10)), GiftRow({u"红玫瑰", u"束", 120}));
  EXPECT_EQ(Row(catalog.Gift(11)), GiftRow({u"糖", u"颗", 5}));
  EXPECT_EQ(Row(catalog.Gift(401)), std::nullopt);
}

TEST_F(ListAdapters, CarsComeFromTheCarListAndTheirPicturesFromTheSettingsNow) {
  const CarListCatalog catalog(cars_);
  LoadCars({{15, "跑车"}, {3, "宝马"}});
  const std::pair<int, std::u16string> rows[] = {{15, u"跑车"}, {3, u"宝马"}, {16, u""}, {0, u""}};
  for (const auto& [id, name] : rows) EXPECT_EQ(catalog.CarName(id), name) << id;
  EXPECT_EQ(catalog.CarURL(15), u"http://room.test/images/car/15_s.gif");
  // The address is built from the id and the host alone, so an unlisted car still gets one
  // although its name is empty.
  EXPECT_EQ(catalog.CarURL(16), u"http://room.test/images/car/16_s.gif");  // listed or not

  LoadCars({{15, "超跑"}});
  EXPECT_EQ(catalog.CarName(15), u"超跑");
  EXPECT_EQ(catalog.CarName(3), u"");
  // Only the settings change here, with no car reload and no new adapter. The port is part of the
  // host text and is carried into the address.
  platform::replace_settings(TestSettings("cdn.test:8080"));
  EXPECT_EQ(catalog.CarURL(15), u"http://cdn.test:8080/images/car/15_s.gif");
}

TEST_F(ListAdapters, ShowIdFlagsComeFromTheRoomSettings) {
  const RoomConfigDisplayOptions options(store_);
  // The two mixed rows matter most: they would fail if the adapter swapped the flags or read one
  // of them for both.
  const struct {
    const char* public_id;
    const char* private_id;
    bool expect_public, expect_private;
  } rows[] = {
      {"true", "true", true, true},
      {"false", "true", false, true},
      {"true", "false", true, false},
      {"false", "false", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.public_id) + "/" + r.private_id);
    LoadRoomConfig(r.public_id, r.private_id);
    EXPECT_EQ(options.PublicChatShowID(), r.expect_public);
    EXPECT_EQ(options.PrivateChatShowID(), r.expect_private);
  }
  // A change made through the store is seen at the next call.
  common::TRoomConfig rc = store_->RoomConfig();
  // The last row left both flags false, so raising only the public one also shows that the private
  // answer does not follow it. The change is made on a local copy and reaches the store through
  // SetRoomConfig.
  rc.PublicChatShowID = true;
  store_->SetRoomConfig(rc);
  EXPECT_TRUE(options.PublicChatShowID());
  EXPECT_FALSE(options.PrivateChatShowID());
}

// The constructors throw on a null list, so a wiring mistake shows up when the adapter is created
// and not at some later formatting call.
TEST_F(ListAdapters, AnAdapterWithoutItsListIsRefused) {
  EXPECT_THROW(LevelListNames(nullptr), std::invalid_argument);
  EXPECT_THROW(GiftListCatalog(nullptr), std::invalid_argument);
  EXPECT_THROW(CarListCatalog(nullptr), std::invalid_argument);
  EXPECT_THROW(RoomConfigDisplayOptions(nullptr), std::invalid_argument);
}

TEST_F(ListAdapters, FormatterLinesShowTheRealListsAndTheirReloads) {
  LoadLevels({{5, "VIP2"}, {9, "紫金"}});
  LoadGifts({"GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\""});
  LoadCars({{15, "跑车"}});
  LoadRoomConfig("true", "false");
  html::THtmlFormat fmt(clock_, ids_);
  WireAll(fmt);

  // Each user takes a different path through the entry line: vip the plain line with a level name,
  // star the week-star banner, driver the car line. Level 2 is not among the loaded levels, yet
  // the banner and the car line must still appear.
  const auto vip = MakeUser({.id = 2000, .nick = u"甲", .level = 5});
  const auto star = MakeUser({.id = 2001, .nick = u"乙", .level = 2, .week_star = 1, .week_gift = 10});
  const auto driver = MakeUser({.id = 2002, .nick = u"丙", .level = 2, .car = 15});
  const auto other = MakeUser({.id = 2003, .nick = u"丁", .level = 2});
  const auto font = MakeFont(u"宋体", 12, 0);
  const SafeHtml hello = SafeHtml::FromEscaped(u"hi");

  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&vip), u"\">[VIP2][<img "));
  const SafeHtml banner = fmt.FormatUserEnterRoomHtml(&star);
  // The picture name joins the gift and the star count: week_gift 10 and week_star 1 give
  // 10_1.gif.
  EXPECT_TRUE(Contains(banner, u"url(http://room.test/images/weekstar/10_1.gif)"))
      << platform::to_utf8(banner.str());
  EXPECT_TRUE(Contains(banner, u"玫瑰一周星华丽登场"));
  const SafeHtml car = fmt.FormatUserEnterRoomHtml(&driver);
  EXPECT_TRUE(Contains(car, u"url(http://room.test/images/car/15_s.gif)")) << platform::to_utf8(car.str());
  EXPECT_TRUE(Contains(car, u"驾着<span style=\"FONT-SIZE: 14px;\">跑车</span>"));
  // PublicChatShowID on: the sender is shown as "name(id)".
  EXPECT_TRUE(Contains(fmt.FormatPublicChat(&vip, &other, hello, font, 1), u"甲(2000)"));

  // Reloads and setting changes reach the next line formatted.
  LoadLevels({{5, "钻石"}});
  LoadGifts({"GiftID=\"10\" GiftPrice=\"100\" GiftName=\"百合 & 兰\" GiftUnit=\"朵\""});
  LoadCars({{15, "飞船"}});
  // The formatter is not wired again from here on; the next lines must pick up the changes through
  // the adapters it already holds.
  common::TRoomConfig rc = store_->RoomConfig();
  rc.PublicChatShowID = false;
  store_->SetRoomConfig(rc);
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&vip), u"\">[钻石][<img "));
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&star), u"百合 &amp; 兰一周星华丽登场"));
  EXPECT_TRUE(
      Contains(fmt.FormatUserEnterRoomHtml(&driver), u"<span style=\"FONT-SIZE: 14px;\">飞船</span>"));
  const SafeHtml chat = fmt.FormatPublicChat(&vip, &other, hello, font, 1);
  // An empty fragment would also lack the id and pass the next check, so this first makes sure
  // that a chat line was produced.
  EXPECT_FALSE(chat.empty());
  EXPECT_FALSE(Contains(chat, u"(2000)"));
}

// Unlike car pictures, which follow the settings at each call, the week-star base is held by the
// formatter. Code that changes the host must call ApplyWeekStarBase again, or banners keep the old
// address.
TEST_F(ListAdapters, WeekStarBaseIsReadWhenApplied) {
  LoadLevels({{2, "麦手"}});
  LoadGifts({"GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\""});
  html::THtmlFormat fmt(clock_, ids_);
  WireAll(fmt);
  const auto star = MakeUser({.id = 2001, .nick = u"乙", .level = 2, .week_star = 2, .week_gift = 10});
  const std::u16string old_url = u"url(http://room.test/images/weekstar/10_2.gif)";
  const std::u16string new_url = u"url(http://cdn.test/images/weekstar/10_2.gif)";

  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&star), old_url));
  platform::replace_settings(TestSettings("cdn.test"));
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&star), old_url));  // kept until applied again
  html::ApplyWeekStarBase(fmt);
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&star), new_url));
  // No room-site host: no base, so no banner.
  platform::replace_settings(TestSettings(""));
  html::ApplyWeekStarBase(fmt);
  EXPECT_EQ(fmt.FormatUserEnterRoomHtml(&star).str(), u"");
}

TEST_F(ListAdapters, UnsetListsGiveTheEmptyTextAndEmptyListsTheirEmptyAnswers) {
  const auto vip = MakeUser({.id = 2000, .nick = u"甲", .level = 5});
  const auto star = MakeUser({.id = 2001, .nick = u"乙", .level = 5, .week_star = 1, .week_gift = 10});
  const auto driver = MakeUser({.id = 2002, .nick = u"丙", .level = 5, .car = 15});
  const auto font = MakeFont(u"宋体", 12, 0);
  const SafeHtml hello = SafeHtml::FromEscaped(u"hi");

  // Only the level list wired: each line that needs another list is the empty
  // text; with no list at all, the lines needing level names are empty too.
  html::THtmlFormat bare(clock_, ids_);
  // The base is set so that the missing gift list, and not a missing base, is what leaves the
  // week-star line empty.
  html::ApplyWeekStarBase(bare);
  bare.SetUserManager(std::make_shared<LevelListNames>(levels_));
  const struct {
    const char* name;
    SafeHtml fragment;
  } unset[] = {
      {"week star without the gift list", bare.FormatUserEnterRoomHtml(&star)},
      {"car without the car list", bare.FormatUserEnterRoomHtml(&driver)},
      {"public chat without the room settings", bare.FormatPublicChat(&vip, &driver, hello, font, 1)},
  };
  // The fragments were already built while the table was initialised, in the order of its rows;
  // this loop only compares them.
  for (const auto& row : unset) EXPECT_EQ(row.fragment.str(), u"") << row.name;
  html::THtmlFormat no_levels(clock_, ids_);
  EXPECT_EQ(no_levels.FormatUserInRoomHtml(&vip).str(), u"");
  EXPECT_EQ(no_levels.FormatUserEnterRoomHtml(&vip).str(), u"");

  // Wired but never loaded: the week-star gift is unknown, so no banner; the
  // level has no name and the car no name, as the lists answer.
  html::THtmlFormat fmt(clock_, ids_);
  WireAll(fmt);
  // An unknown gift suppresses the whole line, while an unknown level or car keeps its line and
  // leaves the name blank, as the next two checks show.
  EXPECT_EQ(fmt.FormatUserEnterRoomHtml(&star).str(), u"");
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&vip), u"\">[][<img "));
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&driver), u"<span style=\"FONT-SIZE: 14px;\"></span>"));
}

// One thread formats week-star lines while another reloads the gift list
// between two catalogues: every line is whole and shows one of the two names.
TEST_F(ListAdapters, FormattingWhileTheGiftListReloads) {
  constexpr int kLines = 1500;
  constexpr int kReloads = 150;
  LoadLevels({{2, "麦手"}});
  // Loaded before the threads start, so the reader finds gift 10 even if it runs before the first
  // reload; without the gift its line would be empty and fail the checks below.
  LoadGifts({"GiftID=\"10\" GiftPrice=\"100\" GiftName=\"玫瑰\" GiftUnit=\"朵\""});
  html::THtmlFormat fmt(clock_, ids_);
  WireAll(fmt);
  const auto star = MakeUser({.id = 2001, .nick = u"乙", .level = 2, .week_star = 3, .week_gift = 10});

  // Two catalogues in two folders; the reloader loads them in turn.
  TempDir other;
  const auto catalogue = [](const char* name) {
    return std::string("<GiftList><Gift GiftID=\"10\" GiftPrice=\"1\" GiftName=\"") + name +
           "\" GiftUnit=\"朵\" GroupID=\"1\" Notick=\"false\" CanFly=\"1\"/></GiftList>";
  };
  write_bytes(dir_ / "GiftList.txt", catalogue("玫瑰"));
  write_bytes(other / "GiftList.txt", catalogue("郁金香"));
  // Even passes load the first folder and odd passes the second. With 150 reloads the last index
  // is 149, so the second catalogue remains; an odd kReloads would leave the first one and break
  // the final expectation.
  const std::u16string folders[] = {folder(), platform::from_utf8(other.path().string() + "/")};

  // Both threads wait here until the other arrives, so that neither gets through much of its work
  // before the other has started.
  std::latch start(2);
  std::vector<std::u16string> lines;
  lines.reserve(kLines);
  // The reader alone writes lines and the reloader alone writes this counter. The main thread
  // reads them after both joins, so neither needs a lock.
  int failed_loads = 0;
  std::thread reader([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kLines; ++i) lines.push_back(fmt.FormatUserEnterRoomHtml(&star).str());
  });
  std::thread reloader([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kReloads; ++i)
      if (!gifts_->LoadGiftOnly(folders[i % 2])) ++failed_loads;
  });
  reader.join();
  reloader.join();

  EXPECT_EQ(failed_loads, 0);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  for (const std::u16string& line : lines) {
    const bool rose = line.find(u"玫瑰三周星华丽登场") != std::u16string::npos;
    const bool tulip = line.find(u"郁金香三周星华丽登场") != std::u16string::npos;
    // Exactly one name must match. Two false values mean an empty or damaged line, for example one
    // formatted while the gift was missing, and two true values mean a mixture of both catalogues.
    ASSERT_NE(rose, tulip) << platform::to_utf8(line);
    // The name comes before the end of the markup, so the closing tags are checked as well to
    // catch a line that was cut short.
    ASSERT_TRUE(line.ends_with(u"</td></tr></table>")) << platform::to_utf8(line);
  }
  // The last reload is seen by the next line.
  EXPECT_TRUE(Contains(fmt.FormatUserEnterRoomHtml(&star), u"郁金香三周星"));
}
