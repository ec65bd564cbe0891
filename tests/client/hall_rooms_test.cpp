// The hall after login: page rules, rooms, kicks, downloads and the exit.
#include <gtest/gtest.h>

#include <fstream>

#include "client/shell/HallRooms.h"
#include "common/BitSet.h"
#include "common/GiftList.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/common/TempDir.h"
#include "tests/engine/support/FakeEngine.h"

namespace {

using engine::testing::FakeEngine;
using Kind = client::RoomListDecision::Kind;

// Turns UTF-16 text into UTF-8, so expectations can use plain literals and failures print readable
// text.
std::string u8(std::u16string_view t) { return platform::to_utf8(t); }

// The site settings are global to the process and the address functions under test read their
// hosts from them. The constructor therefore installs known hosts, and a test that builds or
// judges a site address needs this fixture or one derived from it.
class SitesTest : public ::testing::Test {
 protected:
  SitesTest() {
    platform::replace_settings(platform::Settings::from_string(
        "[Sites]\nMainSiteHost=main.test\nRoomSiteHost=room.test:8080\nWorkSiteHost=work.test\n"));
  }
  // Puts default settings back, not the ones that were there before the constructor ran.
  ~SitesTest() override { platform::replace_settings(platform::Settings()); }
};

// Writes each view call as one string, a short tag and then its UTF-8 argument, into a single
// list. The order across different calls is kept, so a test can compare the whole sequence or look
// for one entry.
struct ViewRecorder final : client::IHallView {
  std::vector<std::string> calls;
  void ShowMessage(std::u16string_view t) override { calls.push_back("message " + u8(t)); }
  void ShowHallAddress(std::u16string_view a) override { calls.push_back("hall " + u8(a)); }
  void ShowGameAddress(std::u16string_view a) override { calls.push_back("game " + u8(a)); }
  void ShowRoomListAddress(std::u16string_view a) override { calls.push_back("list " + u8(a)); }
  void ShowMyRoomsAddress(std::u16string_view a) override { calls.push_back("myrooms " + u8(a)); }
  void ActivateHallPage() override { calls.push_back("hall page"); }
  void ActivateRoomPage() override { calls.push_back("room page"); }
  void SetRoomButton(std::u16string_view n) override { calls.push_back("room button " + u8(n)); }
  void SetCaption(std::u16string_view c) override { calls.push_back("caption " + u8(c)); }
  void ShowEnteringTip(bool s) override { calls.push_back(s ? "tip on" : "tip off"); }
  void CloseHall() override { calls.push_back("close"); }
  // Matches a complete entry, not a prefix, and says nothing about its position or how often it
  // occurs.
  bool has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

struct DialogsFake final : client::IHallDialogs {
  // The answer handed to the hall. No value stands for a cancelled dialog, which differs from an
  // empty password.
  std::optional<std::u16string> password;
  // By the exit table below, 0 stays, 1 closes and 2 closes and restarts.
  int exit_state = 0;
  int exit_asked = 0;
  // Runs while the exit question is still open and after it was counted, so a test can call back
  // into the hall from inside the dialog.
  std::function<void()> during_exit;
  std::vector<std::u16string> system_messages;
  std::optional<std::u16string> AskRoomPassword() override { return password; }
  int AskExit(uint32_t) override {
    ++exit_asked;
    if (during_exit) during_exit();
    return exit_state;
  }
  void ShowSystemMessage(std::u16string_view t) override { system_messages.emplace_back(t); }
};

// The room window as the hall sees it: what it was told.
struct RoomWindowRecorder final : client::IRoomWindowPort {
  int gift_lists = 0;
  void EnsureCreated() override {}
  void InitAVForm() override {}
  void RoomShown(std::u16string_view) override {}
  void BeforeLeave() override {}
  void AfterLogout() override {}
  void LoadLectureImg() override {}
  void GiftListArrived() override { ++gift_lists; }
};

TEST_F(SitesTest, RoomListRules) {
  struct Case {
    std::u16string address;
    bool guest;
    client::RoomListDecision expected;
  };
  const std::u16string hash = u"E1DB6F0379E148A24BE84916D1457BD0";
  // The area key is matched in either case and its value ends at the next '&', so "areaid=5&x=1"
  // gives area 5. Zero or a non-number cancels, as does a trailing '#'. A page under /game/ on the
  // room host, port included, gets the user id and hash appended, unless the user is a guest, who
  // is refused.
  const Case cases[] = {
      {u"about:blank", false, {Kind::Load}},
      {u"http://room.test:8080/area.aspx", false, {Kind::Load}},
      {u"http://room.test:8080/indexuc.aspx", false, {Kind::Cancel}},
      {u"http://room.test:8080/area.aspx#", false, {Kind::Cancel}},
      {u"http://room.test:8080/rooms.aspx?areaid=5&x=1", false, {Kind::ShowArea, 5}},
      {u"http://room.test:8080/rooms.aspx?AreaID=7", false, {Kind::ShowArea, 7}},
      {u"http://room.test:8080/rooms.aspx?areaid=0", false, {Kind::Cancel}},
      {u"http://room.test:8080/rooms.aspx?areaid=x&", false, {Kind::Cancel}},
      {u"http://room.test:8080/news.aspx", false, {Kind::ShowPage, 0, u"http://room.test:8080/news.aspx"}},
      {u"http://room.test:8080/game/play.aspx", false,
       {Kind::ShowGame, 0, u"http://room.test:8080/game/play.aspx?UserID=1001&UserPass=" + hash}},
      {u"http://room.test:8080/game/play.aspx", true, {Kind::GuestRefused}},
      // A foreign host never gets the account.
      {u"http://elsewhere.test/game/play.aspx", false,
       {Kind::ShowPage, 0, u"http://elsewhere.test/game/play.aspx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.address) + (c.guest ? " guest" : ""));
    EXPECT_EQ(client::RoomListNavigation(c.address, c.guest, 1001, hash), c.expected);
  }
}

TEST(HallRooms, PageLinksEnterRooms) {
  struct Case {
    const char16_t* address;
    // The first member is true for an address to load as a normal page. For a room link it is
    // false, followed by the room number and the flag taken from the part after '&'.
    client::PageDecision expected;
  };
  // The flag is set by "1" alone: "123&x" still enters room 123, with the flag false. Room 0, a
  // number without '&' and an ordinary page with '&' in its query are not room links.
  const Case cases[] = {
      {u"http://123&1", {false, 123, true}},
      {u"http://123&0", {false, 123, false}},
      {u"http://123&x", {false, 123, false}},
      {u"http://7001&0", {false, 7001, false}},
      {u"http://0&1", {true}},
      {u"http://123", {true}},
      {u"about:blank", {true}},
      {u"http://room.test/a.aspx?b=1&c=2", {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.address));
    EXPECT_EQ(client::PageNavigation(c.address), c.expected);
  }
}

TEST_F(SitesTest, HallAndSearchAddresses) {
  // Area 0 means the index page with the account in the query. Any other area goes to rooms.aspx,
  // where the last argument becomes level 0 or 1.
  EXPECT_EQ(u8(client::HallPageAddress(0, 1001, u"H", false)), "http://room.test:8080/indexuc.aspx?UserName=1001&PWD=H");
  EXPECT_EQ(u8(client::HallPageAddress(5, 1001, u"H", false)),
            "http://room.test:8080/rooms.aspx?areaid=5&userid=1001&level=0");
  EXPECT_EQ(u8(client::HallPageAddress(5, 1001, u"H", true)),
            "http://room.test:8080/rooms.aspx?areaid=5&userid=1001&level=1");
  // The search text is trimmed before it is escaped, so " a&b#c " becomes "a%26b%23c" and cannot
  // break the query apart.
  EXPECT_EQ(u8(client::SearchAddress(u" a&b#c ", client::kSearchHint, false)),
            "http://room.test:8080/rooms.aspx?roomid=a%26b%23c&level=0");
  // Blank text, or the hint still standing in the box, gives an empty address.
  EXPECT_EQ(client::SearchAddress(u"  ", client::kSearchHint, false), u"");
  EXPECT_EQ(client::SearchAddress(client::kSearchHint, client::kSearchHint, false), u"");
}

TEST(HallRooms, KickTexts) {
  // Types 0 to 6 share one text, 10 has its own, and 7, 8 and 9 give an empty one.
  for (int t = 0; t <= 10; ++t) {
    const auto text = u8(client::KickText(static_cast<common::TKickType>(t)));
    if (t <= 6) {
      EXPECT_EQ(text, "您被踢出房间") << t;
    } else if (t == 10) {
      EXPECT_EQ(text, "您已被其他会员挤出房间，办理会员享受更多特权。");
    } else {
      EXPECT_EQ(text, "") << t;
    }
  }
}

// Wires a HallRooms to a fake engine and recording ports. A test sets the fakes, calls a method on
// rooms, then reads the engine record and the view's calls.
class HallRoomsTest : public SitesTest {
 protected:
  HallRoomsTest() {
    engine_slot.store(engine);
    common::TUserInHallInfo me{};
    me.UserID = 1001;
    me.UserLevel = common::TUserLevel{1};
    me.szPassword = u"E1DB6F0379E148A24BE84916D1457BD0";
    engine->set_me(me);
    config.store(std::make_shared<common::TUserConfigManager>(dir.path() / "users"));
    client::HallRoomsPorts p;
    p.engine = &engine_slot;
    p.config = &config;
    p.view = &view;
    p.dialogs = &dialogs;
    // Reads the member at call time, so a test can change the mission kind after the hall was
    // built. The mission id is ignored.
    p.mission_kind = [this](int32_t) { return mission_kind; };
    p.restart = [this] {
      ++restarts;
      return true;
    };
    p.user_data_folder = dir.path() / "user";
    p.gift_folder = dir.path() / "gift";
    p.room_window = &room_window;
    p.mac = u"MAC";
    // Both folders must exist before a test writes into them, since opening an output file does
    // not create its directory.
    std::filesystem::create_directories(p.user_data_folder);
    std::filesystem::create_directories(p.gift_folder);
    rooms = std::make_unique<client::HallRooms>(p);
  }
  size_t count(const std::string& name) { return engine->record.named(name).size(); }
  // Reads the room settings, changes one field and writes them back, so the other fields keep
  // their values.
  void set_exit_by_query(uint8_t v) {
    config.call([&](common::TUserConfigManager& s) {
      auto c = s.RoomConfig();
      c.ExitByQuery = v;
      s.SetRoomConfig(c);
    });
  }

  testing_support::TempDir dir;
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot;
  platform::Slot<common::TUserConfigManager> config;
  ViewRecorder view;
  DialogsFake dialogs;
  RoomWindowRecorder room_window;
  client::TResType mission_kind = client::TResType::rtNone;
  int restarts = 0;
  // Declared last and so destroyed first, while the slots and fakes whose addresses it was given
  // are still alive.
  std::unique_ptr<client::HallRooms> rooms;
};

TEST_F(HallRoomsTest, EnterRoomFirstSameAndOther) {
  rooms->EnterRoom(7001, false);
  EXPECT_EQ(engine->record.named("GetRoomInfo").at(0).args, "7001");
  EXPECT_TRUE(view.has("tip on"));
  // The test sets the in-room state by hand, since no room login is run here.
  rooms->SetIsInRoom(true);
  view.calls.clear();
  rooms->EnterRoom(7001, false);
  // Entering the room one is already in just brings its page forward: no second GetRoomInfo and no
  // logout.
  EXPECT_EQ(view.calls, std::vector<std::string>{"room page"});
  EXPECT_EQ(count("GetRoomInfo"), 1u);
  EXPECT_EQ(count("LogoutRoom"), 0u);
  // Another room logs out of the current one first. The user then counts as outside until the new
  // login succeeds.
  rooms->EnterRoom(7002, true);
  EXPECT_EQ(count("LogoutRoom"), 1u);
  EXPECT_EQ(engine->record.named("GetRoomInfo").at(1).args, "7002");
  EXPECT_FALSE(rooms->IsInRoom());
  EXPECT_TRUE(view.has("caption Ovra直播-1001"));
}

TEST_F(HallRoomsTest, RoomPasswordDialogOkAndCancel) {
  rooms->EnterRoom(7001, true);
  dialogs.password = u" secret ";
  rooms->OnRoomPassForm(true);
  // Hidden entry, trimmed password, gifts shown, devices present.
  EXPECT_EQ(engine->record.named("LoginRoom").at(0).args,
            "1001,E1DB6F0379E148A24BE84916D1457BD0,MAC,secret,0,0,3,1,1");
  // From here the dialog reports a cancel: the hall sends no second LoginRoom, drops the
  // connection and takes the tip away.
  dialogs.password.reset();
  view.calls.clear();
  rooms->OnRoomPassForm(true);
  EXPECT_EQ(count("LoginRoom"), 1u);
  EXPECT_EQ(count("DisconectTCP"), 1u);
  EXPECT_TRUE(view.has("tip off"));
  rooms->EnterRoom(7002, false);
  rooms->OnRoomPassForm(false);
  // The dialog fake still answers with a cancel, yet the login goes out with an empty password,
  // because this room asks for none. The seventh value is 0 for the visible entry, against 3 for
  // the hidden one above.
  EXPECT_EQ(engine->record.named("LoginRoom").at(1).args, "1001,E1DB6F0379E148A24BE84916D1457BD0,MAC,,0,0,0,1,1");
}

TEST_F(HallRoomsTest, RoomShownNamesTheRoom) {
  common::TRoomInfo room{};
  room.RoomID = 7001;
  room.RoomName = u" 股市直播 ";
  engine->set_room(room);
  rooms->OnRoomLoginSuccess();
  EXPECT_TRUE(view.has("tip off"));
  EXPECT_TRUE(view.has("room button 股市直播"));
  EXPECT_TRUE(view.has("room page"));
}

TEST_F(HallRoomsTest, KickLeavesTheRoom) {
  // One type from each group of kick texts: the shared text, the empty one and the special one.
  // Type 8 has no text, so no message box may appear, but the room is still left.
  for (int t : {0, 8, 10}) {
    view.calls.clear();
    rooms->SetIsInRoom(true);
    rooms->OnKick(static_cast<common::TKickType>(t));
    EXPECT_FALSE(rooms->IsInRoom());
    const bool boxed = std::any_of(view.calls.begin(), view.calls.end(),
                                   [](const std::string& c) { return c.starts_with("message "); });
    EXPECT_EQ(boxed, t != 8) << t;
  }
  EXPECT_EQ(count("LogoutRoom"), 3u);
}

TEST_F(HallRoomsTest, ExitByQueryAndDialogState) {
  struct Case {
    uint8_t by_query;
    int dialog_state;
    bool asked;
    bool closes;
    int restarts;
  };
  // Setting 1 closes and 2 closes and restarts, both without asking, so the dialog state in those
  // rows must have no effect. Settings 0 and 3 ask and follow the answer.
  const Case cases[] = {
      {0, 0, true, false, 0}, {0, 1, true, true, 0}, {0, 2, true, true, 1},
      {1, 0, false, true, 0}, {1, 2, false, true, 0}, {2, 0, false, true, 1},
      {2, 1, false, true, 1}, {3, 1, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.by_query) + " x " + std::to_string(c.dialog_state));
    // All rows use the same hall, so the records and counters start afresh for each one.
    engine->record.clear();
    view.calls.clear();
    restarts = 0;
    dialogs.exit_asked = 0;
    set_exit_by_query(c.by_query);
    dialogs.exit_state = c.dialog_state;
    rooms->Exit();
    EXPECT_EQ(dialogs.exit_asked, c.asked ? 1 : 0);
    EXPECT_EQ(view.has("close"), c.closes);
    EXPECT_EQ(count("LogOutIM"), c.closes ? 1u : 0u);
    EXPECT_EQ(restarts, c.restarts);
  }
}

TEST_F(HallRoomsTest, ExitInARoomLeavesItAndSecondClickDoesNothing) {
  set_exit_by_query(1);
  rooms->SetIsInRoom(true);
  rooms->Exit();
  // Inside a room, Exit leaves just the room. The hall stays open and the IM login is kept, even
  // with the setting that closes without asking.
  EXPECT_EQ(count("LogoutRoom"), 1u);
  EXPECT_EQ(count("LogOutIM"), 0u);
  EXPECT_FALSE(view.has("close"));

  set_exit_by_query(0);
  dialogs.exit_state = 1;
  // Stands for a second click while the question is open. The inner Exit must return before
  // asking, or the dialog would call itself again without end.
  dialogs.during_exit = [this] { rooms->Exit(); };
  rooms->Exit();
  EXPECT_EQ(dialogs.exit_asked, 1);
  EXPECT_EQ(count("LogOutIM"), 1u);
}

TEST_F(HallRoomsTest, FinishedGiftListReplacesTheGiftFolderCopyOnlyWhenValid) {
  mission_kind = client::TResType::rtGiftList;
  rooms->EnterRoom(7001, false);  // the room window is made at the first entry
  const auto source = dir.path() / "user" / "GiftList.txt";
  const auto target = dir.path() / "gift" / "GiftList.txt";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // hall reads it.
  std::ofstream(target) << "old";
  std::ofstream(source) << "not a gift list";
  rooms->OnDownloadFinished(1);
  EXPECT_EQ(testing_support::read_bytes(target), "old");
  EXPECT_EQ(room_window.gift_lists, 0) << "a list that failed its check is nothing new";
  const std::string valid = "<?xml version=\"1.0\" encoding=\"utf-8\"?><GiftList></GiftList>";
  std::ofstream(source, std::ios::trunc) << valid;
  // Checks the sample list on its own, so a parse failure is reported here and not as a missing
  // copy below.
  ASSERT_TRUE(common::TGiftManager::TestLoadGiftOnly((dir.path() / "user").u16string() + u"/"))
      << "the fixture's list must parse";
  rooms->OnDownloadFinished(1);
  EXPECT_EQ(testing_support::read_bytes(target), valid);
  // A list that comes after the room was entered (a slow line, a busy
  // service) is taken up there: else the room's gift lines, which name their
  // gifts from it, stay away until the next entry.
  EXPECT_EQ(room_window.gift_lists, 1);
}

}  // namespace

TEST_F(HallRoomsTest, AreaPagesAskForAllRoomsWithHallRightSix) {
  testing_support::TempDir level;
  // The mask with the bit of right 6, written to the file as a decimal number for item id 1, which
  // the rows below use as user level 1.
  const uint32_t right6 = common::flag_mask32(6);
  resource_test::write_encrypted(level / "Manager.xml",
                                 "<config><item><type>1</type><id>1</id><authority>" + std::to_string(right6) +
                                     "</authority></item></config>");
  platform::Slot<client::TAuthorityManager> rights;
  client::HallRoomsPorts p;
  p.engine = &engine_slot;
  p.view = &view;
  p.dialogs = &dialogs;
  // Bound to the slot while it is still empty. Rights stored later must be seen by the same hall,
  // which the second row proves.
  p.has_hall_right = client::HallRightsOf(rights);
  client::HallRooms hall(p);
  // The order matters: the slot is never emptied again, so the row without rights has to come
  // first.
  const struct {
    const char* what;
    bool load;
    uint8_t level;
    const char* expected;
  } rows[] = {
      {"no rights loaded", false, 1, "&level=0"},
      {"level 1 holds right 6", true, 1, "&level=1"},
      {"level 2 does not", true, 2, "&level=0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.load) {
      auto m = std::make_shared<client::TAuthorityManager>(level.path());
      m->LoadAuthority(u"Manager.xml", u"Sep.xml");
      rights.store(m);
    }
    common::TUserInHallInfo me = engine->GetMyInHallInfo();
    // Works on a copy of the user's data, so it takes effect once set_me hands it back to the
    // engine.
    me.UserLevel = common::TUserLevel{r.level};
    engine->set_me(me);
    view.calls.clear();
    hall.ShowHallPage(5);
    hall.Search(u"7001");
    // One address from the area page and one from the search. Without this count the loop below
    // would pass on an empty list.
    ASSERT_EQ(view.calls.size(), 2u);
    for (const auto& call : view.calls) EXPECT_TRUE(call.ends_with(r.expected)) << call;
  }
}
