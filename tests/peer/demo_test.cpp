// The demo service against the committed demo data, driven by the raw
// client: what each listener answers, and that it answers any number of
// clients.
#include "tests/common/TempDir.h"
#include "tests/peer/Demo.h"
#include "tests/peer/EconomyBuilders.h"
#include "tests/peer/MediaBytes.h"
#include "platform/Settings.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace fakepeer {
namespace {

using test::kWait;
using test::RawClient;
using test::RawFrame;

// The service takes hex digits in either case, but the checks on the data file, the login record
// and the bound account compare this text exactly, so it has to stay in upper case and equal to
// what demo.json holds.
constexpr const char* kHash1001 = "E10ADC3949BA59ABBE56E057F20F883E";  // "123456"
constexpr const char* kHash1002 = kHash1001;  // a plain member, also "123456"
// This must equal the second account's qq_open_id in demo.json. The page test spells the same id
// out again inside its expected redirect target, so a change here has to be made there and in the
// data too.
constexpr const char* kOpenId1002 = "6D3A1F0C8B2E4A9D7C5B3E1F0A2D4C6B";

// Reads the file again on each call, so a test may change its copy without touching another's.
// PEER_DEMO_DIR has to be a string literal, because it is joined to the file name by literal
// concatenation.
DemoData demo_data() {
  return DemoData::from_file(PEER_DEMO_DIR "/demo.json");
}

// The hash field takes 33 two-byte units from 110 and so ends at 176, exactly where the next text
// begins. The offsets are fixed by the packet layout: moving one field shifts it into its
// neighbour without any error here.
Bytes login_im(uint32_t user_id, const std::string& hash) {
  Body b(284);
  b.u32(0, cmd::kLoginIm).i32(4, int32_t(user_id)).utf16(110, 33, hash).utf16(176, 13, "0A1B2C3D4E5F");
  return b.packet();
}

// Both texts have 32 units, one fewer than the hash in login_im: 8 + 64 = 72 and 72 + 64 = 136. A
// 32-digit hash therefore fills its field completely. The default empty password is what a room
// without one accepts.
Bytes login_room(uint32_t user_id, const std::string& hash, const std::string& room_password = "") {
  Body b(249);
  b.u32(0, cmd::kLoginRoom).u32(4, user_id).utf16(8, 32, hash).utf16(72, 32, room_password);
  return b.packet();
}

// Builds a packet out of four-byte values only; a request with a byte or text field needs its own
// Body. The size must cover the last offset plus 4, as in a 12-byte body with a value at 8.
Bytes small(uint32_t command, size_t size, std::initializer_list<std::pair<size_t, uint32_t>> fields = {}) {
  Body b(size);
  b.u32(0, command);
  for (const auto& [offset, value] : fields) b.u32(offset, value);
  return b.packet();
}

// The next frame carrying `command`, skipping anything else (chat lines).
std::optional<RawFrame> next_of(RawClient& c, uint32_t command) {
  // Frames passed over are lost to the caller, so a test that checks the order of frames, or that
  // nothing else came, has to use read_frame instead. Each read waits up to kWait afresh, so a
  // steady flow of other frames can stretch the whole wait beyond it.
  for (;;) {
    auto f = c.read_frame(kWait);
    // An empty result, for a timeout or an ended connection, is handed back as it is and stops the
    // loop. The size test must come first, since a body under four bytes holds no command to read.
    if (!f || (f->body.size() >= 4 && BodyView(f->body).command() == command)) return f;
  }
}

// Every group of the list, the last first (as a client is sent them).
bool whole_list(RawClient& c) {
  // The group that comes first has the highest index, and that index is also the number of groups
  // still to come: with 17 users it carries index 2 and two more reads follow.
  const auto first = next_of(c, cmd::kUserList);
  if (!first) return false;
  // Only the first group may have other frames before it. From there on a foreign frame between
  // two groups makes the result false, which is how a test notices that something broke into the
  // list.
  for (uint16_t left = BodyView(first->body).u16(8); left > 0; --left) {
    const auto f = c.read_frame(kWait);
    if (!f || BodyView(f->body).command() != cmd::kUserList) return false;
  }
  return true;
}

// Logged in to a room and listed: the list, the room's texts, then the horn
// prices (the last thing the room sends after the list).
bool in_room(RawClient& c, uint32_t user = 1001, const char* hash = kHash1001) {
  // Logging in does not put a client on the list; the acknowledgement does, and it makes the room
  // send everything up to the horn prices. Reading as far as those leaves the entry consumed, so
  // the next frame a test reads is one it caused itself. Tests that check the entry frames must
  // not use this helper, as next_of throws them away.
  if (!c.send(login_room(user, hash))) return false;
  const auto ans = next_of(c, cmd::kLoginRoomAns);
  // Byte 12 is the result, 0 for accepted. Without this test a refused login would go on to the
  // acknowledgement and fail later as a timeout, which tells less.
  if (!ans || BodyView(ans->body).u8(12) != 0) return false;
  if (!c.send(small(cmd::kLoginRoomAck, 8, {{4, user}}))) return false;
  return next_of(c, cmd::kHornMoney).has_value();
}

// The next frame, or nothing within `limit`.
std::optional<uint32_t> next_command(RawClient& c, std::chrono::milliseconds limit = kWait) {
  // Unlike next_of this skips nothing, so it tells what came next rather than whether something
  // came. An empty result compares equal to std::nullopt, which lets a test demand silence for a
  // given time.
  const auto f = c.read_frame(limit);
  if (!f) return std::nullopt;
  return BodyView(f->body).command();
}

// Nothing came before this point: a 52 asked now is answered next.
void expect_nothing_pending(RawClient& c) {
  // One connection is served in order, so a frame left unread would be read in place of the list
  // group and fail the check. The client must be logged in to the room, since a client that logged
  // out gets no answer. Where the data names users on private mics, the first such question also
  // makes those frames follow, so there it can't be repeated blindly.
  ASSERT_TRUE(c.send(small(cmd::kGetUserListGroup, 12, {{8, 0}})));
  EXPECT_EQ(next_command(c), cmd::kUserList);
}

TEST(Demo, TheDataFileHoldsTheDemoAccountsRoomsAndPages) {
  const DemoData d = demo_data();
  ASSERT_GE(d.accounts.size(), 2u);
  EXPECT_EQ(d.accounts[0].user_id, 1001u);
  // An exact text comparison, stricter than the login itself: a lower-case hash in the file would
  // still let the user in but fail here.
  EXPECT_EQ(d.accounts[0].password_md5, kHash1001);
  EXPECT_EQ(d.accounts[1].qq_open_id, kOpenId1002);
  ASSERT_EQ(d.rooms.size(), 3u);
  EXPECT_EQ(d.rooms[0].room.room_id, 7001u);
  // Room 7003 asks for its password.
  EXPECT_EQ(d.rooms[2].room.room_id, 7003u);
  EXPECT_EQ(d.rooms[2].password, u"8888");
  // A group holds eight users, so nine members are the fewest that pass. The list test depends on
  // it when it asks for group 1 and expects the ninth user at its head.
  EXPECT_GT(d.rooms[0].members.size(), kUsersPerGroup);  // its list needs two groups
  for (const auto& r : d.rooms) EXPECT_FALSE(r.chat.empty());
  // Room 7001: a line a period, every seventh private to the listener.
  ASSERT_EQ(d.rooms[0].chat.size(), 7u);
  EXPECT_TRUE(d.rooms[0].chat[6].to_me);
  // Its sender is marked as one whose lines the listener takes (flag 8):
  // else a client drops the private line.
  const auto& sender = *std::find_if(d.rooms[0].members.begin(), d.rooms[0].members.end(),
                                     [&](const RoomUser& m) { return m.user_id == d.rooms[0].chat[6].sender; });
  // The masked value is compared with the mask and not with zero, so the check would still demand
  // all the bits if more were added to the list.
  EXPECT_EQ(sender.state_data & state_bits({8}), state_bits({8}));
  EXPECT_EQ(d.chat_period, std::chrono::milliseconds(1000));
  // 1001 manages the rooms it enters; 1002 is a plain member.
  EXPECT_EQ(d.accounts[0].mng_level, 3);
  EXPECT_EQ(d.accounts[1].mng_level, 0);
  // Room 7001 answers what its visitors say, greets with a title and an
  // announcement, lets 小明 (level 4, so a welcome link) in every 30 s and
  // asks for the user's private mic 10 s after the list.
  const DemoRoom& r = d.rooms[0];
  // An assertion and not an expectation, because the three optionals are dereferenced right below;
  // going on with an empty one would be undefined behaviour instead of a failed test.
  ASSERT_TRUE(r.echo && r.arrival && r.mic_request);
  EXPECT_EQ(r.echo->sender, 9001u);
  EXPECT_EQ(r.echo->public_prefix, u"【复述】");
  EXPECT_EQ(r.echo->private_prefix, u"收到：");
  EXPECT_EQ(r.arrival->user.user_id, 9002u);
  EXPECT_EQ(r.arrival->user.nick, u"小明");
  EXPECT_EQ(r.arrival->user.level, 4);
  EXPECT_EQ(r.arrival->every, std::chrono::seconds(30));
  EXPECT_EQ(r.mic_request->after, std::chrono::seconds(10));
  EXPECT_FALSE(r.title.empty());
  EXPECT_FALSE(r.announcement.empty());
  // Every member takes private lines, so that its answers show.
  for (const auto& m : r.members) EXPECT_TRUE(state_bit(m.state_data, 8)) << m.user_id;
  for (const char* path : {"/area.aspx", "/indexuc.aspx", "/rooms.aspx", "/MyRoom.aspx",
                           "/giftupdate/GiftUpdateJSON.txt", "/qq/authorize", "/qq/success.aspx"}) {
    EXPECT_EQ(d.pages.count(path), 1u) << path;
  }
}

TEST(Demo, TheAutoEnterDataIsTheDemoWithAHomePageThatEntersRoom7001) {
  const DemoData base = demo_data();
  const DemoData d = DemoData::from_file(PEER_DEMO_DIR "/demo-autoenter.json");
  EXPECT_EQ(d.accounts.size(), base.accounts.size());
  ASSERT_EQ(d.rooms.size(), base.rooms.size());
  EXPECT_EQ(d.rooms[0].members.size(), base.rooms[0].members.size());
  EXPECT_EQ(d.chat_period, base.chat_period);
  // Equal sizes, together with the check below that each path of the base exists here, prove that
  // both files serve the same set of paths: no page was added and none was lost.
  ASSERT_EQ(d.pages.size(), base.pages.size());
  for (const auto& [path, page] : base.pages) {
    SCOPED_TRACE(path);
    ASSERT_EQ(d.pages.count(path), 1u);
    if (path == "/indexuc.aspx") {
      EXPECT_NE(d.pages.at(path).body, page.body);
      EXPECT_NE(d.pages.at(path).body.find("'room7001').click()"), std::string::npos);
      // The ampersand is looked for in its escaped form because this is the page's HTML source; a
      // browser turns it back into a plain one when it follows the link.
      EXPECT_NE(d.pages.at(path).body.find("href=\"http://7001&amp;0\""), std::string::npos);
    } else {
      EXPECT_EQ(d.pages.at(path).body, page.body);
    }
  }
}

TEST(Demo, ABaseFileIsMergedUnderTheFileAndACycleIsRefused) {
  const testing_support::TempDir dir;
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before from_file opens it. A named stream would still be open at that point and might
  // hold the text in its buffer.
  std::ofstream(dir.path() / "a.json") << R"({"chat_period_ms": 500, "version": 3, "rooms": [{"room": {"room_id": 1}}]})";
  std::ofstream(dir.path() / "b.json") << R"({"base": "a.json", "version": 4})";
  const DemoData b = DemoData::from_file(dir.path() / "b.json");
  // The value of the file itself wins over its base: a.json says 3 and b.json says 4. The period
  // and the rooms, which b.json leaves out, come through from a.json.
  EXPECT_EQ(b.version, 4u);
  EXPECT_EQ(b.chat_period, std::chrono::milliseconds(500));
  ASSERT_EQ(b.rooms.size(), 1u);
  // A file that is its own base is the shortest possible cycle. It is told apart from a base that
  // does not exist by the type of exception: invalid_argument here, runtime_error for the missing
  // file.
  std::ofstream(dir.path() / "c.json") << R"({"base": "c.json"})";
  EXPECT_THROW(DemoData::from_file(dir.path() / "c.json"), std::invalid_argument);
  std::ofstream(dir.path() / "d.json") << R"({"base": "missing.json"})";
  EXPECT_THROW(DemoData::from_file(dir.path() / "d.json"), std::runtime_error);
}

TEST(Demo, BadDataIsRefusedWithTheReason) {
  // Each case holds little beyond the one bad value, so that the loader gets as far as the check
  // meant. In these nested braces a list of pairs that start with a string becomes an object and
  // another list becomes an array, so one pair of braces more or less changes the document. The
  // trace prints what was really built.
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {{{"accounts", {{{"user_id", 1}, {"password_md5", "abc"}}}}}, "32 digits"},
      {{{"rooms", {{{"room", {{"name", "x"}}}}}}}, "room_id"},
      {{{"chat_period_ms", 0}}, "chat_period_ms"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"members", {{{"user_id", 5}}}},
                    {"horn", {{"every_ms", 10}, {"sender", 5}, {"room_id", 2}}}}}}},
       "room 2"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"members", {{{"user_id", 5}}}},
                    {"gift", {{"every_ms", 10}, {"sender", 6}, {"receiver", 5}}}}}}},
       "sender 6"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"members", {{{"user_id", 5}}}},
                    {"visit", {{"every_ms", 0}, {"member", 5}, {"visitor", {{"user_id", 7}}}}}}}}},
       "every_ms"},
      {{{"pages", {{"/x", "no-such-file.html"}}}}, "no-such-file.html"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"members", {{{"user_id", 5}}}},
                    {"echo", {{"sender", 6}}}}}}},
       "sender 6"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"members", {{{"user_id", 5}}}},
                    {"mic_request", {{"after_ms", -1}, {"sender", 5}}}}}}},
       "after_ms"},
      {{{"rooms", {{{"room", {{"room_id", 1}}}, {"arrival", {{"every_ms", 0}, {"user", {{"user_id", 7}}}}}}}}},
       "every_ms"},
      {{{"media", {{"video_every_ms", 0}}}}, "media:"},
      {{{"media", {{"key_every", 0}}}}, "media:"},
  };
  for (const auto& [j, reason] : cases) {
    SCOPED_TRACE(j.dump());
    try {
      DemoData::from_json(j, PEER_DEMO_DIR);
      // Adds a failure without leaving the loop, so one run shows all the cases that are wrongly
      // accepted. It throws nothing itself and can't be taken for a refusal by the handler below.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      // A part of the message is enough, so its wording may change as long as the key or the id at
      // fault stays in it. Other exceptions derived from std::exception count too; what matters is
      // the reason they give.
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST(Demo, ALoadSetsTheChatRateAndFillsEachCrowdedRoomToTheMemberCount) {
  const DemoData base = demo_data();
  DemoData d = base;
  // The load edits the data in place, so the original is kept in base for comparison. At 20 lines
  // a second the period becomes 1000 / 20 = 50 ms.
  apply_load(d, {.members = 5000, .lines_per_s = 20});
  EXPECT_EQ(d.chat_period, Millis(50));
  ASSERT_EQ(d.rooms.size(), base.rooms.size());
  for (size_t i = 0; i < d.rooms.size(); ++i) {
    SCOPED_TRACE(d.rooms[i].room.room_id);
    if (!base.rooms[i].crowd) {  // a room without a crowd keeps its own members only
      EXPECT_FALSE(d.rooms[i].crowd.has_value());
      EXPECT_EQ(d.rooms[i].members.size(), base.rooms[i].members.size());
      continue;
    }
    ASSERT_TRUE(d.rooms[i].crowd.has_value());
    // The wanted number counts the room's own members too, so the crowd gets what is left: with 12
    // members of its own a room would receive a crowd of 4988.
    EXPECT_EQ(d.rooms[i].members.size() + d.rooms[i].crowd->count, 5000u);
    // The share of members who come and go stays the file's, rounded up.
    const DemoCrowd& was = *base.rooms[i].crowd;
    // Integer division rounded up by adding the divisor less one. Say the file has 7 in reserve
    // for a crowd of 300 and the new crowd is 4990: (7 * 4990 + 299) / 300 = 35229 / 300 = 117,
    // where plain division would give 116.
    EXPECT_EQ(d.rooms[i].crowd->reserve, (was.reserve * d.rooms[i].crowd->count + was.count - 1) / was.count);
    // Managers are kept as a number, not as a share, so a larger crowd does not bring more of
    // them.
    EXPECT_EQ(d.rooms[i].crowd->managers, was.managers);
  }
  // The service lists that many when a client enters.
  DemoService service(d);
  EXPECT_EQ(service.room_members(7001).size(), 5000u);

  DemoData unchanged = base;
  // A load with nothing set is the neutral one: both the period and the crowd stay as the file has
  // them.
  apply_load(unchanged, {});
  EXPECT_EQ(unchanged.chat_period, base.chat_period);
  EXPECT_EQ(unchanged.rooms[0].crowd->count, base.rooms[0].crowd->count);
}

TEST(Demo, ALoadTheDataCannotTakeIsRefusedWithTheReason) {
  // The rates lie just outside the accepted range at both ends. Above 1000 lines a second a period
  // in whole milliseconds would come to 0, which the data loader refuses as well. The last case
  // asks for fewer users than room 7001 already needs.
  const std::vector<std::pair<DemoLoad, std::string>> cases = {
      {{.lines_per_s = 0}, "lines per second"},
      {{.lines_per_s = -1}, "lines per second"},
      {{.lines_per_s = 1001}, "lines per second"},
      {{.members = 20}, "room 7001 needs at least"},
  };
  for (const auto& [load, reason] : cases) {
    // Loaded anew for each case, since apply_load works on the object it is given and a refused
    // load might leave it half changed for the next case.
    DemoData d = demo_data();
    try {
      apply_load(d, load);
      ADD_FAILURE() << "accepted " << reason;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST(Demo, MediaCentreAndRelayServeAViewerTheStudioMic) {
  DemoData d = demo_data();
  ASSERT_TRUE(d.media.has_value());
  DemoService demo(std::move(d));
  ASSERT_NE(demo.media(), nullptr);
  // Listed before the TLS pages' https and http, which stays last.
  const auto ports = demo.ports();
  // Has to stop the test here: the indexes below subtract up to 4 from an unsigned size, and with
  // fewer entries that would wrap round to a huge index.
  ASSERT_GE(ports.size(), 4u);
  EXPECT_EQ(ports.back().first, "http");
  EXPECT_EQ(ports[ports.size() - 4], std::make_pair(std::string("media_centre"), demo.port("media_centre")));
  EXPECT_EQ(ports[ports.size() - 3], std::make_pair(std::string("relay"), demo.port("relay")));
  EXPECT_EQ(ports[ports.size() - 2], std::make_pair(std::string("https"), demo.port("https")));
  EXPECT_EQ(demo.port("relay"), demo.media()->relay_address().port);

  // A viewer registers (the token of the settings, 0 by default), is named
  // the relay, asks it for channels 1 and 2 and gets audio and video.
  std::mutex mutex;
  // The handler fills this while the test is polling it, hence the mutex on both sides. Both are
  // declared before the port that uses them and so are destroyed after it; the other way round a
  // late datagram could reach a vector that is gone.
  std::vector<Bytes> got;
  UdpPort viewer([&](const Endpoint&, std::span<const uint8_t> dgram) {
    std::lock_guard lock(mutex);
    got.emplace_back(dgram.begin(), dgram.end());
  });
  const uint32_t token = static_cast<uint32_t>(platform::settings()->integer("Media", "RegistrationToken", 0));
  viewer.send_to(demo.media()->centre_address(), viewer_register(0, token));
  // Polls everything received so far, so a packet that came before the question still counts and
  // the order of packets does not matter. The lock is released between rounds, or the handler
  // could not add anything. Each call starts its own deadline of kWait.
  const auto has = [&](auto pred) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex);
        if (std::any_of(got.begin(), got.end(), pred)) return true;
      }
      std::this_thread::yield();
    }
    return false;
  };
  ASSERT_TRUE(has([](const Bytes& b) { return command_of(b, 218) == 3517; }));
  {
    std::lock_guard lock(mutex);
    // The wait above found such a packet and nothing is removed from the vector, so the search
    // can't come back empty. The answer is copied out of the vector under the lock.
    const auto answer = *std::find_if(got.begin(), got.end(), [](const Bytes& b) { return command_of(b, 218) == 3517; });
    EXPECT_EQ(BodyView(answer).u16(16), demo.port("relay"));
  }
  // The mask has one bit a channel: 3 is 1 | 2, the bits of channels 1 and 2 that the loop below
  // waits for. This goes to the relay and not to the centre, which has merely named it.
  viewer.send_to(demo.media()->relay_address(), channel_mask(3));
  for (uint8_t channel : {uint8_t{1}, uint8_t{2}}) {
    EXPECT_TRUE(has([&](const Bytes& b) {
      const auto c = read_channel_packet(b);
      return c && c->channel == channel;
    })) << int(channel);
  }
}

TEST(Demo, UserListGroupsHoldEightRecordsAtMost) {
  struct Case {
    size_t users;
    std::vector<size_t> per_group;
  };
  // The sizes sit on the edges of a group of eight: exactly full, one over, and two full groups
  // with one left. An empty room still gives one group with no records, so a client gets an answer
  // to its entry even then.
  for (const auto& k : std::vector<Case>{{0, {0}}, {1, {1}}, {8, {8}}, {9, {8, 1}}, {17, {8, 8, 1}}}) {
    SCOPED_TRACE(k.users);
    std::vector<RoomUser> users(k.users);
    for (size_t i = 0; i < users.size(); ++i) users[i].user_id = uint32_t(100 + i);
    const auto groups = user_list_groups(users);
    ASSERT_EQ(groups.size(), k.per_group.size());
    uint32_t next_id = 100;
    for (size_t g = 0; g < groups.size(); ++g) {
      const BodyView v(groups[g].data());
      EXPECT_LE(v.size(), kMaxBody);
      // The head of a group holds the number of its records at 4, the number of groups at 6 and
      // its own index at 8. The records start at 10, kRoomUserSize apart.
      EXPECT_EQ(v.u16(4), k.per_group[g]);
      EXPECT_EQ(v.u16(6), groups.size());
      EXPECT_EQ(v.u16(8), g);
      // The id counter runs on from group to group and is not reset, which proves that nobody is
      // repeated or dropped where one group ends and the next begins. With 9 users the second
      // group must start at 108.
      for (size_t i = 0; i < k.per_group[g]; ++i) EXPECT_EQ(v.u32(10 + kRoomUserSize * i), next_id++);
    }
  }
}

TEST(Demo, BalancerAndImBothNameTheImListenerAndAnswerLogins) {
  DemoService demo(demo_data());
  for (const auto& role : {kBalancer, kIm}) {
    SCOPED_TRACE(role);
    RawClient c(demo.port(role));
    ASSERT_TRUE(c.send(small(cmd::kGetImProxy, 4)));
    const auto proxy = c.read_frame(kWait);
    ASSERT_TRUE(proxy);
    const BodyView v(proxy->body);
    ASSERT_EQ(v.command(), cmd::kGetImProxyAns);
    // Three addresses lie one behind the other, six bytes each: four for the IP and two for the
    // port. All three name the IM listener, also when the balancer was asked, so a client may take
    // whichever it likes.
    for (size_t at : {4, 10, 16}) {
      EXPECT_EQ(v.ip(at), "127.0.0.1");
      EXPECT_EQ(v.port(at + 4), demo.port(kIm));
    }
    // The login goes out on the connection that asked for the address. For the balancer this shows
    // that it takes logins itself and does not just point elsewhere.
    ASSERT_TRUE(c.send(login_im(1001, kHash1001)));
    const auto ans = c.read_frame(kWait);
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u8(4), 0);
  }
}

TEST(Demo, ImLoginChecksTheAccountTable) {
  DemoService demo(demo_data());
  struct Case {
    uint32_t user;
    std::string hash;
    uint8_t result;
  };
  const std::vector<Case> cases = {
      {1001, kHash1001, 0},
      {1001, "e10adc3949ba59abbe56e057f20f883e", 0},  // hex digits in either case
      {1001, "D495655882F9D46F63A4F23FEACB0C09", 1},  // the hash of an empty password
      {1001, "", 1},
      {1002, kHash1002, 0},
      {4242, kHash1001, 1},
      {0, "D495655882F9D46F63A4F23FEACB0C09", 1},
  };
  std::set<uint32_t> sessions;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.user) + " " + k.hash);
    // Each case has a connection of its own, so a login accepted earlier can't help a later one
    // that should be refused.
    RawClient c(demo.port(kIm));
    ASSERT_TRUE(c.send(login_im(k.user, k.hash)));
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kLoginImAns);
    ASSERT_EQ(v.u8(4), k.result);
    // Checked before the result is looked at, because refused logins carry the client limit and
    // the version field as well.
    EXPECT_EQ(v.u8(280), 4);  // the data's client limit
    EXPECT_EQ(v.u32(274), 0u);
    if (k.result != 0) {
      EXPECT_EQ(v.u32(5), 0u);  // no record for a refused login
      continue;
    }
    // The user's record starts at 5: the id first, the session at +8 and the password hash at +82.
    // The offsets are written as sums to keep the two levels of the layout apart.
    EXPECT_EQ(v.u32(5), k.user);
    sessions.insert(v.u32(5 + 8));
    // The record's password is the hash, as the service keeps it: pages ask for it.
    EXPECT_EQ(v.utf16_as_utf8(5 + 82, 33), k.user == 1001 ? kHash1001 : kHash1002);
  }
  // Three logins are accepted, two of them for 1001. Three different numbers therefore mean that
  // the session belongs to the login and not to the account.
  EXPECT_EQ(sessions.size(), 3u);  // one session per login
}

// The own profile's requests as the client sends them.
Bytes get_profile(uint32_t own, uint32_t wanted) {
  // The asker's own id and the wanted one are separate fields, so the same request serves for the
  // own profile, with both equal, and for a room member's card.
  Body b(20);
  b.u32(0, cmd::kGetUserPerfile).u32(4, own).u32(8, wanted).u32(16, 999999);
  return b.packet();
}
Bytes set_profile(uint32_t own, uint32_t face, const std::string& nick) {
  Body b(814);
  b.u32(0, cmd::kSetUserPerfile).u32(4, own).u32(12, face).utf16(18, 20, nick);
  return b.packet();
}
Bytes change_pass(uint32_t own, const std::string& old_hash, const std::string& new_hash) {
  // The two hashes fill the body to its end: 12 + 64 = 76 and 76 + 64 = 140. The room login has
  // the same 32-unit hash field.
  Body b(140);
  b.u32(0, cmd::kChangeUserPass).u32(4, own).utf16(12, 32, old_hash).utf16(76, 32, new_hash);
  return b.packet();
}

TEST(Demo, TheLoggedInAccountReadsAndChangesItsProfileAndPasswordForTheRun) {
  DemoService demo(demo_data());
  constexpr const char* kNewHash = "C33367701511B4F6020EC61DED352059";  // "654321"
  {
    RawClient c(demo.port(kIm));
    // Before any login nothing is changed.
    ASSERT_TRUE(c.send(set_profile(1001, 7, "改过的名字")));
    auto f = next_of(c, cmd::kSetUserPerfileAns);
    ASSERT_TRUE(f);
    // Here 0 means refused and 1 means done, the reverse of the login answers, where 0 is success.
    // Both kinds occur in this test, so the expected value has to be read together with its
    // command.
    EXPECT_EQ(BodyView(f->body).u8(4), 0);
    ASSERT_TRUE(c.send(login_im(1001, kHash1001)));
    ASSERT_TRUE(next_of(c, cmd::kLoginImAns));

    ASSERT_TRUE(c.send(get_profile(1001, 1001)));
    f = next_of(c, cmd::kGetUserPerfileAns);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->body.size(), 832u);
    EXPECT_EQ(BodyView(f->body).u32(4), 1001u);
    EXPECT_EQ(BodyView(f->body).u32(8), 1001u);
    EXPECT_EQ(BodyView(f->body).utf16(36, 20), u"演示用户");
    // A room member's profile too (the profile card asks for those).
    ASSERT_TRUE(c.send(get_profile(1001, 8001)));
    f = next_of(c, cmd::kGetUserPerfileAns);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).u32(8), 8001u);
    EXPECT_EQ(BodyView(f->body).utf16(36, 20), u"王老师");

    // Another account's profile is not this connection's to change.
    ASSERT_TRUE(c.send(set_profile(1002, 7, "冒名")));
    f = next_of(c, cmd::kSetUserPerfileAns);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).u8(4), 0);
    ASSERT_TRUE(c.send(set_profile(1001, 7, "改过的名字")));
    f = next_of(c, cmd::kSetUserPerfileAns);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).u8(4), 1);

    // A wrong old password changes nothing; the right one does.
    ASSERT_TRUE(c.send(change_pass(1001, "D495655882F9D46F63A4F23FEACB0C09", kNewHash)));
    f = next_of(c, cmd::kChangeUserPassAns);
    ASSERT_TRUE(f);
    // The answer holds a 32-unit hash at 4, so the result follows at 4 + 64 = 68. As with the
    // profile, 1 stands for a change made.
    EXPECT_EQ(BodyView(f->body).u8(68), 0);
    ASSERT_TRUE(c.send(change_pass(1001, "e10adc3949ba59abbe56e057f20f883e", kNewHash)));
    f = next_of(c, cmd::kChangeUserPassAns);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).u8(68), 1);
    EXPECT_EQ(BodyView(f->body).utf16_as_utf8(4, 32), kNewHash);
  }
  // A later login sees the change: the old password is refused, the new
  // one brings the new nick and face; the room takes the new hash.
  RawClient again(demo.port(kIm));
  ASSERT_TRUE(again.send(login_im(1001, kHash1001)));
  auto f = next_of(again, cmd::kLoginImAns);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).u8(4), 1);
  ASSERT_TRUE(again.send(login_im(1001, kNewHash)));
  f = next_of(again, cmd::kLoginImAns);
  ASSERT_TRUE(f);
  ASSERT_EQ(BodyView(f->body).u8(4), 0);
  EXPECT_EQ(BodyView(f->body).utf16_as_utf8(5 + 82, 33), kNewHash);
  RawClient in7001(demo.port(room("7001")));
  EXPECT_TRUE(in_room(in7001, 1001, kNewHash));
}

TEST(Demo, ASystemMessageFollowsEachLoginAndAnOldAccountIsNamedTheInstaller) {
  nlohmann::json j = nlohmann::json::parse(std::ifstream(PEER_DEMO_DIR "/demo.json"));
  // Changed in the parsed JSON before the data is built from it, so the shorter delay goes through
  // the same checks as the file's own value and the test need not wait for the real one.
  j["system_message"]["after_ms"] = 10;
  DemoService demo(DemoData::from_json(j, PEER_DEMO_DIR));
  {
    RawClient c(demo.port(kIm));
    ASSERT_TRUE(c.send(login_im(1001, kHash1001)));
    const auto ans = next_of(c, cmd::kLoginImAns);
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u32(274), 0u);  // 1001 runs the current version
    const auto msg = next_of(c, cmd::kSystemMsg);
    ASSERT_TRUE(msg);
    // The message follows the login answer on the same connection. next_of passes over whatever
    // else the service sends in between, so only its arrival is tested here, not its place.
    EXPECT_NE(BodyView(msg->body).text32(4).find(u"系统消息"), std::u16string::npos);
  }
  // 1004 is told of a newer version and an installer on the TLS listener.
  ASSERT_FALSE(demo.tls_host().empty());
  RawClient c(demo.port(kIm));
  ASSERT_TRUE(c.send(login_im(1004, kHash1001)));
  const auto ans = next_of(c, cmd::kLoginImAns);
  ASSERT_TRUE(ans);
  const BodyView v(ans->body);
  ASSERT_EQ(v.u8(4), 0);
  EXPECT_GT(v.u32(274), 0u);
  // The address is a zero-terminated text at 281, right behind the one-byte client limit at 280.
  // Its host is the one the TLS listener goes by, so the test can fetch the installer from the
  // address the client was told.
  EXPECT_EQ(utf8_from_utf16(v.textz(281)), "https://" + demo.tls_host() + "/download/ZelSetup");
  // The installer is served there over TLS, with its length.
  httplib::SSLClient https("127.0.0.1", demo.port("https"));
  // The demo's own authority has to be given, since the system's store does not know it. With
  // verification switched on, a certificate that this authority did not sign, or that does not
  // cover the address used, fails the request.
  https.set_ca_cert_path(demo.tls_ca_file().c_str());
  https.enable_server_certificate_verification(true);
  const auto head = https.Head("/download/ZelSetup");
  ASSERT_TRUE(head) << httplib::to_string(head.error());
  EXPECT_EQ(head->status, 200);
  const auto get = https.Get("/download/ZelSetup");
  ASSERT_TRUE(get);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(get->body.rfind("#!/bin/sh", 0), 0u);
  // A HEAD answer has no body, so its length header is compared with the size of what GET
  // delivers. A downloader that plans by the header would otherwise wait for too much or stop too
  // early.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
}

TEST(Demo, ShakeHandsCountsTheLoginsThatStand) {
  DemoService demo(demo_data());
  RawClient first(demo.port(kIm));
  RawClient second(demo.port(kIm));
  for (RawClient* c : {&first, &second}) {
    ASSERT_TRUE(c->send(login_im(1001, kHash1001)));
    // The answer is read before going on, so both logins have been handled when the first count is
    // asked. Sending alone would leave open whether the second one stands yet.
    ASSERT_TRUE(c->read_frame(kWait));
  }
  // Returns a value, so it can't use the ASSERT macros, which need a void function. A missing
  // answer gives -1, a count the service can't have, and so fails the comparison at the caller.
  const auto count = [&](RawClient& c) {
    EXPECT_TRUE(c.send(small(cmd::kImShakeHands, 97, {{4, 1001}})));
    const auto f = next_of(c, cmd::kImShakeHandsAns);
    return f ? BodyView(f->body).i32(8) : -1;
  };
  EXPECT_EQ(count(first), 2);
  // No wait is needed after this logout, because the count is asked on the same connection and so
  // is handled after it. Two logins less one leaves 1.
  ASSERT_TRUE(second.send(small(cmd::kLogoutIm, 12, {{4, 1001}})));
  EXPECT_EQ(count(second), 1);  // after its own 7, on the same connection
  RawClient third(demo.port(kIm));
  ASSERT_TRUE(third.send(login_im(1001, kHash1001)));
  ASSERT_TRUE(third.read_frame(kWait));
  third.close();
  // Closing is noticed by the service in its own time, and the next question goes out on another
  // connection, so there is no order to rely on as with the logout. The test waits until the end
  // of the connection is on record. No other client has closed by then, so one such record is
  // enough.
  ASSERT_TRUE(demo.service().recorder().wait_for(
      [](const std::vector<Record>& records) {
        return std::count_if(records.begin(), records.end(),
                             [](const Record& r) { return r.kind == Record::Kind::Closed; }) >= 1;
      },
      kWait));
  EXPECT_EQ(count(first), 1);  // a closed connection's login is gone too
  EXPECT_EQ(demo.im_sessions(), 1u);
}

TEST(Demo, QqBindingAnswersTheBoundAccountOrZero) {
  DemoService demo(demo_data());
  // An unknown id and an empty one both give user 0 with an empty password; neither is an error or
  // left unanswered. The loop leaves those cases before the login, as there is nothing to log in
  // with.
  for (const auto& [open_id, user, pass] : std::vector<std::tuple<std::string, uint32_t, std::string>>{
           {kOpenId1002, 1002, kHash1002}, {"UNKNOWN", 0, ""}, {"", 0, ""}}) {
    SCOPED_TRACE(open_id);
    RawClient c(demo.port(kIm));
    Body bind(188);
    bind.u32(0, cmd::kBindQq).utf16(4, 41, open_id).utf16(86, 51, "张三");
    ASSERT_TRUE(c.send(bind.packet()));
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kBindQqAns);
    EXPECT_EQ(v.u32(4), user);
    EXPECT_EQ(v.utf16_as_utf8(8, 33), pass);
    if (user == 0) continue;
    // The answered password logs in unchanged.
    ASSERT_TRUE(c.send(login_im(user, pass)));
    const auto ans = c.read_frame(kWait);
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u8(4), 0);
  }
}

TEST(Demo, RoomInfoNamesTheRoomsListener) {
  DemoService demo(demo_data());
  RawClient c(demo.port(kIm));
  // One connection asks for all three rooms in turn. The id that has no room still gets an answer
  // with its own id in it, the open flag 0 and the port 0, so a client does not wait in vain.
  for (const auto& [id, open] : std::vector<std::pair<uint32_t, bool>>{{7001, true}, {7002, true}, {9999, false}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(c.send(small(cmd::kGetRoomInfo, 9, {{4, id}})));
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kGetRoomInfoAns);
    EXPECT_EQ(v.u32(4), id);
    EXPECT_EQ(v.u8(8), open ? 1 : 0);
    EXPECT_EQ(v.u8(9), 0);  // no demo room asks for a password
    EXPECT_EQ(v.port(14), open ? demo.port(room(std::to_string(id))) : 0);
    EXPECT_EQ(v.u32(22), 0u);  // one server only
  }
}

TEST(Demo, RoomLoginChecksTheAccountAndTheRoomPassword) {
  DemoData data = demo_data();
  // Room 7002 has no password in the file, so one is set before the service is built; the data is
  // moved into the service afterwards and can't be changed from here.
  data.rooms[1].password = u"暗号";
  DemoService demo(std::move(data));
  struct Case {
    uint32_t room_id;
    uint32_t user;
    std::string hash;
    std::string room_password;
    uint8_t result;
  };
  // The result tells the reasons apart: 1 for an account or a hash that does not fit, 4 for the
  // room's password, whether it is missing or wrong. The rows for 7002 use a good account, so the
  // 4 can come from the room alone.
  for (const auto& k : std::vector<Case>{{7001, 1001, kHash1001, "", 0},
                                         {7001, 1001, "00000000000000000000000000000000", "", 1},
                                         {7001, 5555, kHash1001, "", 1},
                                         {7002, 1001, kHash1001, "", 4},
                                         {7002, 1001, kHash1001, "错", 4},
                                         {7002, 1001, kHash1001, "暗号", 0}}) {
    SCOPED_TRACE(std::to_string(k.room_id) + " " + std::to_string(k.user) + " " + k.room_password);
    RawClient c(demo.port(room(std::to_string(k.room_id))));
    ASSERT_TRUE(c.send(login_room(k.user, k.hash, k.room_password)));
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kLoginRoomAns);
    // Asserted before the result is looked at: a refused login gets the full 504 bytes as well,
    // and the reads below depend on that length.
    ASSERT_EQ(v.size(), 504u);
    ASSERT_EQ(v.u8(12), k.result);
    if (k.result != 0) continue;
    // The user's record starts at 13, with the session at +4, the nick at +9 and the manager level
    // at +86. The room's part starts at 126 with its id, and its address follows at +4.
    EXPECT_EQ(v.u32(13), k.user);
    EXPECT_NE(v.u32(13 + 4), 0u);  // a room session
    EXPECT_EQ(v.u8(13 + 86), 3);   // 1001's manager level
    EXPECT_EQ(v.utf16_as_utf8(13 + 9, 21), "演示用户");
    EXPECT_EQ(v.u32(126), k.room_id);
    EXPECT_EQ(v.port(126 + 4), demo.port(room(std::to_string(k.room_id))));
  }
}

// Chat periods are driven by hand: the period is longer than any test.
DemoData without_timed_chat() {
  // Puts each timer off by an hour so that a scene happens when a test calls chat_tick or
  // event_tick, and the next frame is known beforehand. A timer added to the data has to be put
  // off here too, or its frames will turn up in tests that expect silence.
  DemoData data = demo_data();
  data.chat_period = std::chrono::hours(1);
  // The scenes are optional and differ from room to room, so each is tested before it is touched.
  // The churn period below is a plain value that all rooms have.
  for (auto& r : data.rooms) {
    if (r.horn) r.horn->every = std::chrono::hours(1);
    if (r.gift) r.gift->every = std::chrono::hours(1);
    if (r.hongbao) r.hongbao->every = std::chrono::hours(1);
    if (r.fire) r.fire->every = std::chrono::hours(1);
    if (r.gift_to_me) r.gift_to_me->every = std::chrono::hours(1);
    if (r.app) r.app->every = std::chrono::hours(1);
    if (r.visit) r.visit->every = std::chrono::hours(1);
    if (r.arrival) r.arrival->every = std::chrono::hours(1);
    if (r.mic_request) r.mic_request->after = std::chrono::hours(1);
    if (r.mics) {
      // Scenes on timers wait; the users on private mics and the
      // invitation, named after the list's first group is asked for, only
      // where a test keeps them (mic_scene_data).
      r.mics->alternate_every = std::chrono::hours(1);
      r.mics->video_off_every = std::chrono::hours(1);
      r.mics->p2p_after = std::chrono::hours(1);
      // These users would be named after the first request for group 0, which is also what
      // expect_nothing_pending sends. Left in, they would put unasked frames behind its answer and
      // break the next check.
      r.mics->private_users.clear();
      r.mics->p2p_inviting = 0;
    }
    r.churn_every = std::chrono::hours(1);
  }
  return data;
}

TEST(Demo, AfterTheAckTheRoomSendsItsListAnswers52AndChats) {
  DemoData data = without_timed_chat();
  // Copied before the data is moved into the service; afterwards the original may no longer be
  // read.
  const DemoRoom room_data = data.rooms[0];
  DemoService demo(std::move(data));
  RawClient c(demo.port(room("7001")));
  // The entry is spelled out instead of using in_room, which would skip the very frames whose
  // content and order are checked here.
  ASSERT_TRUE(c.send(login_room(1001, kHash1001)));
  ASSERT_TRUE(next_of(c, cmd::kLoginRoomAns));
  ASSERT_TRUE(c.send(small(cmd::kLoginRoomAck, 8, {{4, 1001}})));

  // The data's members, then the crowd, then the user.
  std::vector<uint32_t> expected;
  // room_members gives the data's members and the crowd but not the connected client, so the user
  // is added at the end by hand, which is where the list shows him.
  for (const auto& m : demo.room_members(7001)) expected.push_back(m.user_id);
  ASSERT_EQ(expected.size(), room_data.members.size() + room_data.crowd->count);
  EXPECT_EQ(expected[0], room_data.members[0].user_id);
  expected.push_back(1001);  // the user is in the room's list too
  // The number of groups is rounded up: 9 users make (9 + 7) / 8 = 2 groups and 8 make 15 / 8 = 1.
  const uint16_t groups = uint16_t((expected.size() + kUsersPerGroup - 1) / kUsersPerGroup);
  // The last group comes first, so that a client asks for the one before.
  std::vector<uint32_t> listed;
  // The value is tested before it is lowered, so the body sees groups - 1 down to 0 and the
  // unsigned counter ends the loop without running below zero first.
  for (uint16_t g = groups; g-- > 0;) {
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kUserList);
    EXPECT_EQ(v.u16(6), groups);
    EXPECT_EQ(v.u16(8), g);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < v.u16(4); ++i) ids.push_back(v.u32(10 + kRoomUserSize * i));
    // Groups come last first, so each one goes in front of those already read. Within a group the
    // order is kept, and the result can be compared with the expected list as a whole, order
    // included.
    listed.insert(listed.begin(), ids.begin(), ids.end());
  }
  EXPECT_EQ(listed, expected);
  // Then mic 1's holder, its media at the demo's centre.
  if (room_data.public_mic != 0) {
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kPublicMicInfo);
    EXPECT_EQ(v.u8(4), 1);                       // mic id
    EXPECT_EQ(v.u32(5), room_data.public_mic);   // its user
  }
  // Then the room's title and announcement.
  for (const auto& [type, text] : {std::pair{1, room_data.title}, std::pair{2, room_data.announcement}}) {
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kRoomMsg);
    EXPECT_EQ(v.u8(4), type);
    EXPECT_EQ(v.text32(5), text);
  }
  // Then the horn prices.
  {
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kHornMoney);
    EXPECT_EQ(v.i32(4), kSmallHornPrice);
    EXPECT_EQ(v.i32(8), kLargeHornPrice);
  }

  ASSERT_TRUE(c.send(small(cmd::kGetUserListGroup, 12, {{8, 1}})));
  const auto again = c.read_frame(kWait);
  ASSERT_TRUE(again);
  ASSERT_EQ(BodyView(again->body).command(), cmd::kUserList);
  EXPECT_EQ(BodyView(again->body).u16(8), 1);
  // Group 1 starts behind the eight users of group 0, so its first record is the user at index 8.
  EXPECT_EQ(BodyView(again->body).u32(10), expected[8]);
  // Indexes end at groups - 1, so this asks for one past the last. That nothing comes back is
  // proved by the loop below: its first read must already be a chat line.
  ASSERT_TRUE(c.send(small(cmd::kGetUserListGroup, 12, {{8, groups}})));  // no such group: no answer

  // One member's line per period, in the data's order, round and round.
  for (size_t i = 0; i < room_data.chat.size() + 1; ++i) {
    demo.chat_tick();
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), cmd::kChatMessage);
    const auto& line = room_data.chat[i % room_data.chat.size()];
    // The private line carries this listener's id as its receiver, a public one carries 0. Both
    // the type and the receiver follow from the same flag, so a line that is marked private but
    // addressed to nobody would be noticed.
    EXPECT_EQ(v.u8(4), line.to_me ? 3 : 2);  // private to the listener, or public to all
    EXPECT_EQ(v.u32(5), line.sender);
    EXPECT_EQ(v.u32(9), line.to_me ? 1001u : 0u);
    EXPECT_EQ(v.text16(63), line.text);
  }
}

TEST(Demo, EveryCommandARoomReadsIsTold) {
  DemoService demo(without_timed_chat());
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> told;
  // Called by the service while the test is running, so the list is guarded here and again where
  // it is compared.
  demo.on_room_command([&](uint32_t room_id, uint32_t command) {
    std::lock_guard lock(mutex);
    told.emplace_back(room_id, command);
  });
  RawClient c(demo.port(room("7002")));
  ASSERT_TRUE(c.send(login_room(1001, kHash1001)));
  ASSERT_TRUE(next_of(c, cmd::kLoginRoomAns));
  ASSERT_TRUE(c.send(small(cmd::kLoginRoomAck, 8, {{4, 1001}})));
  ASSERT_TRUE(whole_list(c));
  ASSERT_TRUE(c.send(small(cmd::kLogoutRoom, 12, {{4, 1001}})));
  // One connection's frames are handled in order: once the next login is
  // answered, the logout was told.
  ASSERT_TRUE(c.send(login_room(1001, kHash1001)));
  ASSERT_TRUE(next_of(c, cmd::kLoginRoomAns));
  std::lock_guard lock(mutex);
  // Compared as a whole list: a command told twice, out of order or under another room's id fails
  // as well as a missing one.
  EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{7002, cmd::kLoginRoom},
                                                              {7002, cmd::kLoginRoomAck},
                                                              {7002, cmd::kLogoutRoom},
                                                              {7002, cmd::kLoginRoom}}));
}

TEST(Demo, ChatGoesToThoseWithTheListUntilTheyLogOut) {
  DemoService demo(without_timed_chat());
  std::vector<size_t> told;
  demo.on_lines_sent([&](size_t total) { told.push_back(total); });
  // Reads the very next frame and does not search for the answer. That strictness is needed near
  // the end of the test, where a chat line sent to the logged-out client would come first and make
  // this false.
  const auto logged_in = [&](RawClient& c) {
    EXPECT_TRUE(c.send(login_room(1001, kHash1001)));
    const auto f = c.read_frame(kWait);
    return f && BodyView(f->body).command() == cmd::kLoginRoomAns && BodyView(f->body).u8(12) == 0;
  };
  RawClient listed(demo.port(room("7002")));
  RawClient unlisted(demo.port(room("7002")));
  ASSERT_TRUE(logged_in(listed));
  ASSERT_TRUE(logged_in(unlisted));
  // Of two clients that are logged in, one acknowledges and gets the list; the other stops after
  // the login. That is the whole difference between them when the tick comes.
  ASSERT_TRUE(listed.send(small(cmd::kLoginRoomAck, 8, {{4, 1001}})));
  ASSERT_TRUE(whole_list(listed));  // room 7002 has no title: the list and the horn prices are all
  const auto prices = listed.read_frame(kWait);
  ASSERT_TRUE(prices);
  EXPECT_EQ(BodyView(prices->body).command(), cmd::kHornMoney);

  demo.chat_tick();
  const auto line = listed.read_frame(kWait);
  ASSERT_TRUE(line);
  EXPECT_EQ(BodyView(line->body).command(), cmd::kChatMessage);
  EXPECT_EQ(demo.lines_sent(), 1u);  // the unlisted client got none
  EXPECT_TRUE(demo.wait_lines_sent(1, kWait));
  // A wait of zero just looks: the total is 1, so 2 is not reached and the call returns at once.
  EXPECT_FALSE(demo.wait_lines_sent(2, std::chrono::milliseconds(0)));
  // The tick wrote before it returned, so a line for the client without its
  // list would come before this answer.
  ASSERT_TRUE(unlisted.send(small(cmd::kGetUserListGroup, 12, {{8, 0}})));
  const auto answer = unlisted.read_frame(kWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ(BodyView(answer->body).command(), cmd::kUserList);

  // After 64 the room forgets the client: no line, and a 52 is not answered;
  // a new login is.
  ASSERT_TRUE(listed.send(small(cmd::kLogoutRoom, 12, {{4, 1001}})));
  ASSERT_TRUE(listed.send(small(cmd::kGetUserListGroup, 12, {{8, 0}})));
  ASSERT_TRUE(demo.service().recorder().wait_for(
      [](const std::vector<Record>& records) {
        // The unlisted client's 52 and this one: the 64 before it is handled.
        return std::count_if(records.begin(), records.end(),
                             [](const Record& r) { return r.command() == cmd::kGetUserListGroup; }) >= 2;
      },
      kWait));
  demo.chat_tick();
  ASSERT_TRUE(logged_in(listed));
  EXPECT_EQ(demo.lines_sent(), 1u);  // a tick that wrote nothing tells nothing
  EXPECT_EQ(told, std::vector<size_t>{1});
}

TEST(Demo, Room7001HornsGiftsAndVisitsToThoseWithTheList) {
  DemoData data = without_timed_chat();
  const DemoRoom room_data = data.rooms[0];
  ASSERT_TRUE(room_data.horn && room_data.gift && room_data.visit);
  EXPECT_EQ(room_data.horn->every, std::chrono::hours(1));  // the test's own
  const DemoData committed = demo_data();
  EXPECT_EQ(committed.rooms[0].horn->every, std::chrono::seconds(20));
  EXPECT_EQ(committed.rooms[0].gift->every, std::chrono::seconds(15));
  EXPECT_EQ(committed.rooms[0].visit->every, std::chrono::seconds(30));
  DemoService demo(std::move(data));
  RawClient c(demo.port(room("7001")));
  // The client is connected but not on the list, so this horn must leave no trace. It must not
  // count as a delivered one either: the first horn read below is the one caused there.
  demo.event_tick(7001, DemoEvent::Horn);  // nobody listed yet: nothing
  ASSERT_TRUE(c.send(login_room(1001, kHash1001)));
  ASSERT_TRUE(next_of(c, cmd::kLoginRoomAns));
  ASSERT_TRUE(c.send(small(cmd::kLoginRoomAck, 8, {{4, 1001}})));
  // Enters a second time on the same connection. Its search for the login answer runs past the
  // list, the texts and the prices of the first entry, and it then reads those of the second, so
  // that the next frame is the horn.
  ASSERT_TRUE(in_room(c));

  demo.event_tick(7001, DemoEvent::Horn);
  auto f = c.read_frame(kWait);
  ASSERT_TRUE(f);
  BodyView v(f->body);
  ASSERT_EQ(v.command(), cmd::kHorn);
  EXPECT_EQ(v.u8(4), 7);  // small
  EXPECT_EQ(v.u32(5), room_data.horn->sender);
  EXPECT_EQ(v.u32(53), 7002u);
  EXPECT_EQ(v.u16(103), demo.port(room("7002")));  // the named room's own listener
  EXPECT_EQ(v.text16(214), room_data.horn->text);

  // Two ticks show that the total is carried on from gift to gift; one alone could not tell a
  // running total from the number given.
  for (int32_t total : {1, 2}) {
    demo.event_tick(7001, DemoEvent::Gift);
    f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    v = BodyView(f->body);
    ASSERT_EQ(v.command(), cmd::kGiftNotify);
    EXPECT_EQ(v.u32(4), room_data.gift->sender);
    EXPECT_EQ(v.u32(8), room_data.gift->receiver);
    EXPECT_EQ(v.i32(21), total);  // the count so far
  }

  // The visitor comes as the member goes, then the other way round.
  const uint32_t visitor = room_data.visit->visitor.user_id;
  const uint32_t member = room_data.visit->member;
  // One tick sends two frames, the arrival before the departure. The next tick swaps the roles, so
  // member and visitor take turns in the room and the scene can go on without end.
  for (const auto& [arriving, leaving] : {std::pair{visitor, member}, std::pair{member, visitor}}) {
    demo.event_tick(7001, DemoEvent::Visit);
    f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).command(), cmd::kUserEnterRoom);
    EXPECT_EQ(BodyView(f->body).u32(4), arriving);
    f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    EXPECT_EQ(BodyView(f->body).command(), cmd::kUserExitRoom);
    EXPECT_EQ(BodyView(f->body).u32(4), leaving);
  }

  // 小明 comes in; a period later he leaves and comes in again, so that
  // each period shows an arrival.
  for (bool first : {true, false}) {
    demo.event_tick(7001, DemoEvent::Arrival);
    if (!first) {
      f = c.read_frame(kWait);
      ASSERT_TRUE(f);
      EXPECT_EQ(BodyView(f->body).command(), cmd::kUserExitRoom);
      EXPECT_EQ(BodyView(f->body).u32(4), 9002u);
    }
    f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    v = BodyView(f->body);
    EXPECT_EQ(v.command(), cmd::kUserEnterRoom);
    EXPECT_EQ(v.u32(4), 9002u);
    EXPECT_EQ(v.u8(4 + 8), 4);  // level 4: a welcome link in the client
  }

  // Room 7002 has no timed events: nothing reaches anyone.
  demo.event_tick(7002, DemoEvent::Gift);
  // A chat tick makes a frame that is sure to come. That it is the next one read shows that
  // nothing arrived before it.
  demo.chat_tick();
  f = c.read_frame(kWait);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).command(), cmd::kChatMessage);
}

// The font takes the 50 bytes from 13 to 63 and the text starts behind it. The room notice has the
// same block at 20, with its text at 70, which is why the font helpers are given an offset.
Bytes chat(uint8_t type, uint32_t sender, uint32_t receiver, const FontStyle& font, std::u16string_view text) {
  Body b(65);
  b.u32(0, cmd::kChatMessage).u8(4, type).u32(5, sender).u32(9, receiver);
  write_font(b, 13, font);
  b.text16(63, text);
  return b.packet();
}

TEST(Demo, Room7001AnswersWhatItsVisitorsSay) {
  DemoService demo(without_timed_chat());
  RawClient asker(demo.port(room("7001")));
  RawClient other(demo.port(room("7001")));
  ASSERT_TRUE(in_room(asker, 1001, kHash1001));
  ASSERT_TRUE(in_room(other, 1002, kHash1002));
  // Values chosen to stand out, so that an answer in some default style instead of the asker's own
  // is noticed.
  const FontStyle font{.name = u"黑体", .size = 22, .color = 0x0000FF, .bold = true};

  struct Case {
    std::string what;
    Bytes said;
    bool asker_hears;
    bool other_hears;
    // May be empty where nobody is to hear anything; the loop calls it only for a listener that
    // the case marks as hearing.
    std::function<void(const BodyView&)> check;
  };
  const auto same_font = [&](const BodyView& v, size_t at) {
    const FontStyle f = read_font(v, at);
    EXPECT_EQ(f.name, font.name);
    EXPECT_EQ(f.size, font.size);
    EXPECT_EQ(f.color, font.color);
    EXPECT_EQ(f.bold, font.bold);
  };
  // The answer each listener reads: a chat line in the asker's font.
  const auto chat_answer = [&](uint8_t type, uint32_t sender, uint32_t receiver, std::u16string text) {
    // The inner function outlives this call, so the values are captured by copy. same_font is
    // captured by reference, which works because it stays in scope for as long as the table is
    // used.
    return [&same_font, type, sender, receiver, text](const BodyView& v) {
      EXPECT_EQ(v.command(), cmd::kChatMessage);
      EXPECT_EQ(v.u8(4), type);
      EXPECT_EQ(v.u32(5), sender);
      EXPECT_EQ(v.u32(9), receiver);
      EXPECT_EQ(v.text16(63), text);
      same_font(v, 13);
    };
  };
  Body title(17);
  title.u32(0, cmd::kSetRoomMsg).u32(4, 1001).u8(12, 1).text32(13, u"新公告\r\n");
  Body advert(17);
  advert.u32(0, cmd::kSetRoomMsg).u32(4, 1001).u8(12, 3).text32(13, u"广告");
  // The same notice with another type at byte 4: the room sends 4 back to everyone and drops 5.
  // All else is equal, so the type alone makes the difference between those two cases.
  const auto notice_of = [&](uint8_t type) {
    Body b(70);
    b.u32(0, cmd::kNotice).u8(4, type).u32(5, 1001).u32(10, 7001);
    write_font(b, 20, font);
    b.text16(70, u"欢迎 小明 进入本房间！");
    return b.packet();
  };
  // Each case states who hears the answer as well as what it says. A private line is answered by
  // the member it went to, with sender and receiver swapped; a line to all is answered by the
  // assistant 9001 with receiver 0. A type that gets no answer is covered by silence on both
  // connections.
  const std::vector<Case> cases = {
      {"public to all: the assistant repeats it, codes kept, to everyone",
       chat(2, 1001, 0, font, u"你好[3.gif] 世界"), true, true, chat_answer(2, 9001, 0, u"【复述】你好[3.gif] 世界")},
      {"private to a member: that member answers the asker alone", chat(3, 1001, 8003, font, u"老师好"), true,
       false, chat_answer(3, 8003, 1001, u"收到：老师好")},
      {"public to a member: answered in kind, for everyone to see", chat(1, 1001, 9001, font, u"[5.gif]"), true,
       true, chat_answer(1, 9001, 1001, u"收到：[5.gif]")},
      {"to someone not in the room: no answer", chat(3, 1001, 5555, font, u"在吗"), false, false, nullptr},
      {"an automatic reply: no answer", chat(6, 1001, 8003, font, u"我不在"), false, false, nullptr},
      {"the title: back to everyone", title.packet(), true, true,
       [&](const BodyView& v) {
         EXPECT_EQ(v.command(), cmd::kRoomMsg);
         EXPECT_EQ(v.u8(4), 1);
         EXPECT_EQ(v.text32(5), u"新公告\r\n");
       }},
      {"an advert: not answered", advert.packet(), false, false, nullptr},
      {"a room notice: back to everyone from its sender", notice_of(4), true, true,
       [&](const BodyView& v) {
         EXPECT_EQ(v.command(), cmd::kNotice);
         EXPECT_EQ(v.u8(4), 4);
         EXPECT_EQ(v.u32(5), 1001u);
         EXPECT_EQ(v.u32(10), 7001u);
         EXPECT_EQ(v.port(18), demo.port(room("7001")));
         same_font(v, 20);
         EXPECT_EQ(v.text16(70), u"欢迎 小明 进入本房间！");
       }},
      {"a system notice: not the user's to send", notice_of(5), false, false, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(asker.send(k.said));
    for (auto [client, hears] : {std::pair{&asker, k.asker_hears}, std::pair{&other, k.other_hears}}) {
      if (hears) {
        const auto f = client->read_frame(kWait);
        ASSERT_TRUE(f);
        k.check(BodyView(f->body));
      }
    }
    // The service handles one connection's frames in order, so a 52 sent
    // after the line is answered after whatever the line caused.
    expect_nothing_pending(asker);
    expect_nothing_pending(other);
  }
}

TEST(Demo, AClientNotInTheRoomGetsNoAnswer) {
  DemoService demo(without_timed_chat());
  RawClient listed(demo.port(room("7001")));
  ASSERT_TRUE(in_room(listed));
  RawClient stranger(demo.port(room("7001")));
  ASSERT_TRUE(stranger.send(login_room(1002, kHash1002)));
  ASSERT_TRUE(next_of(stranger, cmd::kLoginRoomAns));  // logged in, no 206: not listed
  ASSERT_TRUE(stranger.send(chat(2, 1002, 0, {}, u"你好")));
  // The two clients have separate connections, so the order of their frames is not fixed. Without
  // this wait the listed client's question might be answered before the stranger's line was even
  // read, and the test would pass without testing anything.
  ASSERT_TRUE(demo.service().recorder().wait_for(
      [](const std::vector<Record>& records) {
        return std::any_of(records.begin(), records.end(),
                           [](const Record& r) { return r.command() == cmd::kChatMessage; });
      },
      kWait));
  expect_nothing_pending(listed);
}

// The demo without timed events, its mic scenes whole (their timers wait).
DemoData mic_scene_data() {
  // Takes back two of the changes made there: the users on private mics and the one who invites.
  // The delay of the invitation stays at an hour, so a test that wants to see it has to shorten
  // that itself.
  DemoData data = without_timed_chat();
  const DemoData full = demo_data();
  data.rooms[0].mics->private_users = full.rooms[0].mics->private_users;
  data.rooms[0].mics->p2p_inviting = full.rooms[0].mics->p2p_inviting;
  return data;
}

// The mic scenes of 股市直播间, each step read by a listener as it comes.
namespace mic_scenes {

// Fits commands that carry a user at +4. One of the mic notices has the user at +9 instead and
// must be read by hand, as the management test does.
struct Read {
  uint32_t command;
  uint32_t user;  // +4
};

std::optional<Read> read(RawClient& c) {
  const auto f = c.read_frame(kWait);
  if (!f) return std::nullopt;
  const BodyView v(f->body);
  return Read{v.command(), v.u32(4)};
}

// The user 1001 and mic 1 are fixed; a caller chooses the type and whether the mic is to be open,
// in byte 14.
Bytes set_public_mic(uint8_t type, bool open) {
  Body b(16);
  b.u32(0, cmd::kSetUserPublicMic).u8(4, type).u32(5, 1001).u8(9, 1).u8(14, open);
  return b.packet();
}

}  // namespace mic_scenes

// The users on private mics are named once the client has asked for the
// list's first group (they are in it), and only the first time.
TEST(DemoMics, PrivateMicsFollowTheWholeList) {
  const DemoData data = mic_scene_data();
  const std::vector<uint32_t> users = data.rooms[0].mics->private_users;
  DemoService demo(data);
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  // The first round expects the list group and then the users in the data's order, the second the
  // list group alone. The check after the loop asks a third time and shows that nothing trailed
  // behind the second answer.
  for (int ask = 0; ask < 2; ++ask) {
    ASSERT_TRUE(c.send(small(cmd::kGetUserListGroup, 12, {{8, 0}})));
    EXPECT_EQ(next_command(c), cmd::kUserList);
    // The conditional yields a fresh vector, a copy of users or an empty one, which the loop keeps
    // alive until it ends.
    for (const uint32_t id : ask == 0 ? users : std::vector<uint32_t>{}) {
      const auto f = c.read_frame(kWait);
      ASSERT_TRUE(f);
      const BodyView v(f->body);
      ASSERT_EQ(v.command(), cmd::kUserPrivateMic);
      EXPECT_EQ(v.u32(4), id);
      EXPECT_EQ(v.u8(8), 3);  // a VIP mic
    }
  }
  expect_nothing_pending(c);
}

TEST(DemoMics, MicOneChangesHandsAndLosesItsVideoForAWhile) {
  DemoService demo(mic_scene_data());
  const uint16_t centre = demo.media()->centre_address().port;
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  struct Step {
    DemoEvent event;
    uint32_t command;
    uint32_t user;
  };
  // The steps build on one another: video can go off and on only while someone holds the mic, and
  // each turn starts with the mic given up. After the last step the first holder is back, so the
  // scene has closed its circle.
  const Step steps[] = {
      {DemoEvent::VideoOff, cmd::kAVStateNotify, 8001}, {DemoEvent::VideoOn, cmd::kAVStateNotify, 8001},
      {DemoEvent::MicDown, cmd::kUserDownMic, 8001},    {DemoEvent::MicUp, cmd::kUserUpPublicMic, 8014},
      {DemoEvent::MicDown, cmd::kUserDownMic, 8014},    {DemoEvent::MicUp, cmd::kUserUpPublicMic, 8001},
  };
  bool video = true;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    demo.event_tick(7001, s.event);
    const auto f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), s.command);
    EXPECT_EQ(v.u32(4), s.user);
    if (s.command == cmd::kAVStateNotify) {
      // The test follows the state itself. The first notice flips it to false, so 0 is expected;
      // the second flips it back and expects 1.
      video = !video;
      EXPECT_EQ(v.u8(9), 1);   // mic 1
      EXPECT_EQ(v.u8(10), 1);  // audio goes on
      EXPECT_EQ(v.u8(11), video ? 1 : 0);
    }
    if (s.command == cmd::kUserUpPublicMic) {
      EXPECT_EQ(v.u8(8), 1);
      // 王老师 on the studio's stream, 李老师 on one of his own (his tone).
      EXPECT_EQ(v.u16(21), s.user == 8001 ? centre : demo.user_stream(8014)->centre_address().port);
      EXPECT_NE(demo.user_stream(8014)->centre_address().port, centre);
    }
    if (s.command == cmd::kUserDownMic) {
      EXPECT_EQ(v.u8(8), 1);
      // Between the turns a client coming in finds mic 1 empty.
      RawClient late(demo.port(room("7001")));
      ASSERT_TRUE(late.send(login_room(1002, kHash1001)));
      ASSERT_TRUE(next_of(late, cmd::kLoginRoomAns));
      ASSERT_TRUE(late.send(small(cmd::kLoginRoomAck, 8, {{4, 1002}})));
      const auto mic = next_of(late, cmd::kPublicMicInfo);
      ASSERT_TRUE(mic);
      EXPECT_EQ(BodyView(mic->body).u32(5), 0u);
    }
  }
  // An empty mic loses no video; a second switch on sends nothing.
  demo.event_tick(7001, DemoEvent::VideoOn);
  expect_nothing_pending(c);
}

TEST(DemoMics, PrivateMicsAnswerWithStreamsOfTheirOwn) {
  DemoService demo(mic_scene_data());
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  // Starts with the studio's port in it, so an insertion fails both for a stream shared with the
  // studio and for one shared between two private mics.
  std::set<uint16_t> ports{demo.media()->centre_address().port};
  for (const uint32_t asked : {8016u, 8017u, 8002u}) {
    SCOPED_TRACE(asked);
    ASSERT_TRUE(c.send(small(cmd::kRecvPrivateMicReq, 16, {{4, 1001}, {12, asked}})));
    const auto f = next_of(c, cmd::kRecvPrivateMicAns);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    EXPECT_EQ(v.size(), 36u);
    const bool on_private = asked != 8002;  // 李明 is on no private mic
    // A refusal has the same 36 bytes with 0 in the result, and the record behind it is then not
    // looked at. When accepted, the record starts at 17, with the user at 18 and the address from
    // 22.
    EXPECT_EQ(v.u8(16), on_private ? 1 : 0);
    if (on_private) {
      EXPECT_EQ(v.u32(18), asked);
      EXPECT_EQ(v.ip(22), "127.0.0.1");
      EXPECT_TRUE(ports.insert(v.u16(30)).second) << "a stream of its own";
    }
  }
}

TEST(DemoMics, TheOneToOneInvitationAndItsAcceptance) {
  DemoData data = mic_scene_data();
  // The delay runs from the request for the first group, not from the entry, so even 1 ms brings
  // nothing until the test asks below.
  data.rooms[0].mics->p2p_after = std::chrono::milliseconds(1);
  DemoService demo(std::move(data));
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  ASSERT_TRUE(c.send(small(cmd::kGetUserListGroup, 12, {{8, 0}})));  // the whole list now
  // Searches instead of reading the next frame, because the list group and the users on private
  // mics come before the invitation.
  const auto ask = next_of(c, cmd::kP2PMicReq);
  ASSERT_TRUE(ask);
  EXPECT_EQ(BodyView(ask->body).u32(4), 8015u);
  EXPECT_EQ(BodyView(ask->body).u32(12), 1001u);
  // Refused: nothing; accepted: both users' state, then the peer's record.
  Body no(14);
  no.u32(0, cmd::kP2PMicAns).u32(4, 8015).u32(8, 1001).u8(12, 0);
  ASSERT_TRUE(c.send(no.packet()));
  expect_nothing_pending(c);
  Body yes(14);
  yes.u32(0, cmd::kP2PMicAns).u32(4, 8015).u32(8, 1001).u8(12, 1);
  ASSERT_TRUE(c.send(yes.packet()));
  const auto open = mic_scenes::read(c);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->command, cmd::kP2PMicOpen);
  EXPECT_EQ(open->user, 8015u);
  const auto record = c.read_frame(kWait);
  ASSERT_TRUE(record);
  const BodyView v(record->body);
  ASSERT_EQ(v.command(), cmd::kMyP2PMicInfo);
  EXPECT_EQ(v.u32(4), 1001u);
  EXPECT_EQ(v.u32(9), 8015u);
  // The two users get a stream of their own and not the studio's.
  EXPECT_NE(v.u16(17), demo.media()->centre_address().port);
}

TEST(DemoMics, QueueAndManagementAnswers) {
  using mic_scenes::read;
  using mic_scenes::set_public_mic;
  DemoService demo(mic_scene_data());
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  Body up(18);
  up.u32(0, cmd::kUpMicRequest).u32(4, 1001).u8(12, 1);
  // Mic 1 is taken by its holder, so the request is answered with a place in the queue and not
  // with the mic.
  ASSERT_TRUE(c.send(up.packet()));
  auto r = read(c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->command, cmd::kWaitMicOrder);
  EXPECT_EQ(r->user, 1001u);
  Body down(9);
  down.u32(0, cmd::kDownMicRequest).u32(4, 1001).u8(8, 2);
  ASSERT_TRUE(c.send(down.packet()));
  r = read(c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->command, cmd::kMyDownMic);
  // Closing mic 1 takes its holder down first; reopening brings him back.
  struct Case {
    Bytes sent;
    std::vector<std::pair<uint32_t, uint32_t>> answers;  // command, user at +4 (217: at +9)
  };
  // The order matters, for each case starts from what the one before left. The mic is closed while
  // held, so its holder goes first; it opens again and he returns; then it changes while he stays;
  // at last he is taken down, which leaves it empty for the turn after the loop.
  const Case cases[] = {
      {set_public_mic(2, false), {{cmd::kUserDownMic, 8001}, {cmd::kSetUserPublicMicNotify, 8001}}},
      {set_public_mic(2, true), {{cmd::kSetUserPublicMicNotify, 0}, {cmd::kUserUpPublicMic, 8001}}},
      {set_public_mic(1, false), {{cmd::kSetUserPublicMicNotify, 8001}}},
      {set_public_mic(0, false), {{cmd::kUserDownMic, 8001}}},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.send(k.sent));
    for (const auto& [command, user] : k.answers) {
      SCOPED_TRACE(command);
      const auto f = c.read_frame(kWait);
      ASSERT_TRUE(f);
      const BodyView v(f->body);
      ASSERT_EQ(v.command(), command);
      // One command keeps the user at +9, the others at +4. When the mic is opened again the
      // notice carries 0, since nobody holds it until the next frame brings the holder back.
      EXPECT_EQ(command == cmd::kSetUserPublicMicNotify ? v.u32(9) : v.u32(4), user);
    }
  }
  // Taken back: the next turn brings 李老师.
  demo.event_tick(7001, DemoEvent::MicUp);
  r = read(c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->command, cmd::kUserUpPublicMic);
  EXPECT_EQ(r->user, 8014u);
}

// The own mic ("own_mic"): the grant right after the list (213 for the
// lecturer, 207 for the user); once the centre accepted the user's sender,
// the loopback member joins the list on a private mic of the same centre
// (73, 211, 105 accepted); the relay sends the sender's packets on to the
// member's viewer; the user's switches come back as his (238 -> 239) and
// leaving the mic takes him down too (212 -> 240, 213, 208).
TEST(DemoOwnMic, TheLoopbackMemberFollowsTheAcceptedSender) {
  DemoData data = without_timed_chat();
  // Zero lets the grant follow the list at once. The other timers are an hour away, so the frames
  // below have no other cause.
  data.own_mic_after = Millis(0);
  DemoService demo(std::move(data));
  std::mutex mutex;
  std::vector<DemoService::OwnMicCounts> counts;
  demo.on_own_mic_counts([&](const DemoService::OwnMicCounts& c) {
    std::lock_guard lock(mutex);
    counts.push_back(c);
  });
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  // The holder must leave before the user gets the mic. The two searches prove the order: if the
  // grant came first, this one would skip it and the next would time out.
  auto f = next_of(c, cmd::kUserDownMic);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).u32(4), 8001u);
  f = next_of(c, cmd::kMyUpMic);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).u32(4), 1001u);
  // Nothing of the loopback before the centre accepted a sender.
  EXPECT_EQ(next_command(c, std::chrono::milliseconds(300)), std::nullopt);

  const uint32_t token = static_cast<uint32_t>(platform::settings()->integer("Media", "RegistrationToken", 0));
  std::atomic<int> viewer_packets{0};
  UdpPort sender([](const Endpoint&, std::span<const uint8_t>) {});
  UdpPort viewer([&](const Endpoint&, std::span<const uint8_t> d) {
    if (read_channel_packet(d)) ++viewer_packets;
  });
  sender.send_to(demo.media()->centre_address(), sender_register(token));
  f = next_of(c, cmd::kUserEnterRoom);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).u32(4), DemoService::kLoopbackUser);
  // He sends audio and video.
  for (const int bit : {10, 11}) EXPECT_TRUE(state_bit(BodyView(f->body).u32(4 + 88), bit)) << bit;
  f = next_of(c, cmd::kUserPrivateMic);
  ASSERT_TRUE(f);
  EXPECT_EQ(BodyView(f->body).u32(4), DemoService::kLoopbackUser);
  EXPECT_EQ(BodyView(f->body).u8(8), 4);
  f = next_of(c, cmd::kRecvPrivateMicAns);
  ASSERT_TRUE(f);
  {
    const BodyView v(f->body);
    EXPECT_EQ(v.u32(12), 1001u);
    EXPECT_EQ(v.u8(16), 1);                                   // accepted
    EXPECT_EQ(v.u32(17 + 1), DemoService::kLoopbackUser);     // the record's user
    // The record starts at 17: the user at +1 and the port at +13. The port is the studio
    // centre's, the one the user's own sender registered with, so the member is heard on the same
    // stream.
    EXPECT_EQ(v.u16(17 + 13), demo.media()->centre_address().port);
  }

  // The member's viewer at the relay gets what the sender sends.
  viewer.send_to(demo.media()->relay_address(), channel_mask(3));
  // One deadline for all the waits that follow, so together they take at most kWait. The relay
  // passes packets on to the receivers it knows, hence the wait for the viewer to be listed;
  // packets sent earlier would not be counted as relayed.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (demo.media()->relay().receivers().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // The sequence number runs on over both channels and does not start again for the audio.
  uint32_t seq = 1;
  for (const Bytes& slice : video_slices(0, 100, true, 1801))
    sender.send_to(demo.media()->centre_address(), channel_packet(seq++, 1, slice));
  for (int i = 0; i < 2; ++i)
    sender.send_to(demo.media()->centre_address(), channel_packet(seq++, 2, audio_frame(i, 200 + i, 300)));
  DemoService::OwnMicCounts now;
  while (std::chrono::steady_clock::now() < deadline) {
    now = demo.own_mic_counts();
    // Waits for at least the expected numbers and compares them exactly afterwards, so one packet
    // too many is seen as well. Three slices and two audio frames make 5 relayed for a single
    // receiver; with two receivers the sum would differ.
    if (now.slices >= 3 && now.audio >= 2 && now.relayed >= 5) break;
    std::this_thread::yield();
  }
  EXPECT_EQ(now.slices, 3u);
  EXPECT_EQ(now.audio, 2u);
  EXPECT_EQ(now.relayed, 5u);
  EXPECT_EQ(now.receivers, 1u);
  // The counts go out each second.
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex);
      // The published counts lag behind the ones asked for directly, so the last entry is awaited
      // until it has caught up with the three slices.
      if (!counts.empty() && counts.back().slices == 3) break;
    }
    std::this_thread::yield();
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().slices, 3u);
  }

  // Video off on the user's mic: the member follows.
  Body state(12);
  // The last byte is the video switch, here off, while audio stays on in the byte before. The
  // answer keeps the same two places, so the member's frame can be compared with what was sent.
  state.u32(0, cmd::kSendAVState).u32(4, 1001).u8(8, 1).u8(9, 1).u8(10, 1).u8(11, 0);
  ASSERT_TRUE(c.send(state.packet()));
  f = next_of(c, cmd::kAVStateNotify);
  ASSERT_TRUE(f);
  {
    const BodyView v(f->body);
    EXPECT_EQ(v.u32(4), DemoService::kLoopbackUser);
    EXPECT_EQ(v.u8(8), 4);
    EXPECT_EQ(v.u8(9), 0);
    EXPECT_EQ(v.u8(10), 1);
    EXPECT_EQ(v.u8(11), 0);
  }
  // Leaving the mic.
  Body down(9);
  down.u32(0, cmd::kDownMicRequest).u32(4, 1001).u8(8, 1);
  ASSERT_TRUE(c.send(down.packet()));
  struct Want {
    uint32_t command, user;
    uint8_t which;  // +8, for 240 and 213
  };
  // The order counts: the user's own mic first, then the member, then the holder who was displaced
  // returns. A 0 in the last column means that byte 8 is not checked for that frame.
  for (const Want w : {Want{cmd::kMyDownMic, 1001, 1}, Want{cmd::kUserDownMic, DemoService::kLoopbackUser, 4},
                       Want{cmd::kUserUpPublicMic, 8001, 0}}) {
    f = c.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    ASSERT_EQ(v.command(), w.command);
    EXPECT_EQ(v.u32(4), w.user);
    if (w.which != 0) {
      EXPECT_EQ(v.u8(8), w.which);
    }
  }
  // A second switch after it: no loopback to follow.
  ASSERT_TRUE(c.send(state.packet()));
  expect_nothing_pending(c);
}

TEST(Demo, ThePrivateMicRequestComesAfterTheList) {
  DemoData data = without_timed_chat();
  // With no delay at all the request must still wait for the list. Had it come earlier, in_room
  // would have skipped it and the read below would time out.
  data.rooms[0].mic_request->after = std::chrono::milliseconds(0);
  DemoService demo(std::move(data));
  RawClient c(demo.port(room("7001")));
  ASSERT_TRUE(in_room(c));
  const auto f = c.read_frame(kWait);
  ASSERT_TRUE(f);
  const BodyView v(f->body);
  ASSERT_EQ(v.command(), cmd::kRecvPrivateMicReq);
  EXPECT_EQ(v.size(), 16u);
  EXPECT_EQ(v.u32(4), 8001u);   // 王老师 asks
  EXPECT_EQ(v.u32(12), 1001u);  // for the user's mic
  expect_nothing_pending(c);
}

TEST(DemoCrowd, TheSameSeedMakesTheSameCrowdOfEveryKind) {
  const DemoData d = demo_data();
  ASSERT_TRUE(d.rooms[0].crowd);
  const DemoCrowd c = *d.rooms[0].crowd;
  EXPECT_EQ(c.count, 300u);
  const auto crowd = make_crowd(c);
  // The result holds more people than the room shows: the first count of them are present at the
  // start, and the rest stand by to come in as others leave.
  ASSERT_EQ(crowd.size(), c.count + c.reserve);
  const auto again = make_crowd(c);
  DemoCrowd other = c;
  other.seed += 1;
  const auto different = make_crowd(other);
  size_t same_nicks = 0;
  size_t other_nicks = 0;
  for (size_t i = 0; i < crowd.size(); ++i) {
    // The comparison yields 0 or 1, so adding it counts the matches. The same seed must match in
    // full; for the next seed fewer than half the nicks may agree by chance.
    same_nicks += crowd[i].nick == again[i].nick && crowd[i].level == again[i].level;
    other_nicks += crowd[i].nick == different[i].nick;
  }
  EXPECT_EQ(same_nicks, crowd.size());
  EXPECT_LT(other_nicks, crowd.size() / 2);

  std::set<uint32_t> ids;
  std::set<int> levels;
  size_t managers = 0, hidden = 0, queued = 0, seals = 0, zhang = 0, ascii = 0, special = 0, stars = 0;
  // Stops at count because the numbers of managers, hidden and queued users hold for those
  // present; the reserve behind them is left out.
  for (size_t i = 0; i < c.count; ++i) {
    const RoomUser& u = crowd[i];
    ids.insert(u.user_id);
    levels.insert(u.level);
    managers += u.mng_level != 0;
    hidden += u.online_state == kOnlineHidden;
    queued += u.mic_state == kMicWaitPublic;
    seals += u.seal_id != 0;
    zhang += u.nick.find(u'张') != std::u16string::npos;
    ascii += !u.nick.empty() && u.nick[0] < 0x80;
    special += u.special_level != 0;
    stars += u.week_star != 0;
    EXPECT_TRUE(state_bit(u.state_data, 8));
    EXPECT_FALSE(u.nick.empty());
    EXPECT_LE(u.nick.size(), 20u);
    if (u.mic_state == kMicWaitPublic) {
      // Someone waiting for the mic needs a place in the queue, and places start at 1.
      EXPECT_GT(u.mic_order, 0);
    }
  }
  // A set drops duplicates, so its size equals count only if all the ids differ. Its first element
  // is the smallest, which must be the configured first id.
  EXPECT_EQ(ids.size(), c.count);
  EXPECT_EQ(*ids.begin(), c.first_id);
  EXPECT_EQ(levels.size(), 16u);  // every user level
  EXPECT_EQ(managers, c.managers);
  EXPECT_EQ(hidden, c.hidden);
  EXPECT_EQ(queued, c.queued);
  EXPECT_GE(zhang, 5u);
  EXPECT_GE(ascii, 30u);
  EXPECT_GT(seals, 10u);
  EXPECT_GT(special, 5u);
  EXPECT_GT(stars, 5u);
  // The members' ids stay clear of the data's members and accounts.
  for (const auto& m : d.rooms[0].members) EXPECT_EQ(ids.count(m.user_id), 0u);
  EXPECT_EQ(ids.count(1001), 0u);
  // Two managers and two hidden users do not fit into three places. The call refuses that instead
  // of giving one person both roles.
  EXPECT_THROW(make_crowd({.count = 3, .managers = 2, .hidden = 2}), std::invalid_argument);
}

TEST(DemoCrowd, ChurnSendsOneChangeAStepAndTheListFollowsIt) {
  DemoData data = without_timed_chat();
  // Copied before the move, as the id range is needed for the checks in the loop.
  const DemoCrowd c = *data.rooms[0].crowd;
  DemoService demo(std::move(data));
  RawClient first(demo.port(room("7001")));
  ASSERT_TRUE(in_room(first));

  std::map<uint32_t, size_t> kinds;  // command -> count
  // The test keeps its own picture of the room, who is in it and who is hidden, and changes it by
  // the frames alone. If that picture equals the service's in the end, a client that follows the
  // frames shows the true list.
  std::set<uint32_t> present;
  for (const auto& m : demo.room_members(7001)) present.insert(m.user_id);
  std::map<uint32_t, uint8_t> online;
  for (const auto& m : demo.room_members(7001)) online[m.user_id] = m.online_state;
  for (int step = 0; step < 200; ++step) {
    demo.event_tick(7001, DemoEvent::Churn);
    const auto f = first.read_frame(kWait);
    ASSERT_TRUE(f);
    const BodyView v(f->body);
    const uint32_t user = v.u32(4);
    ++kinds[v.command()];
    SCOPED_TRACE(std::to_string(step) + ": " + std::to_string(v.command()) + " " + std::to_string(user));
    ASSERT_GE(user, c.first_id);  // only the crowd churns
    // The reserve belongs to the range, since its members come in during the churn. The end is
    // exclusive: the last id is first_id + count + reserve - 1.
    ASSERT_LT(user, c.first_id + c.count + c.reserve);
    switch (v.command()) {
      case cmd::kUserEnterRoom:
        EXPECT_TRUE(present.insert(user).second) << "came in twice";
        // Somebody coming in may already be hidden, so the state is taken from the record, at +96,
        // and replaces what was known from an earlier stay.
        online[user] = v.u8(4 + 96);
        break;
      case cmd::kUserExitRoom:
        EXPECT_EQ(present.erase(user), 1u) << "left without being in";
        break;
      case cmd::kUserInfoUpdate:
        EXPECT_EQ(present.count(user), 1u);
        break;
      case cmd::kChangeOnlineState:
        EXPECT_EQ(present.count(user), 1u);
        // Hidden and back, never hidden twice.
        EXPECT_NE(online[user], v.u8(8));
        online[user] = v.u8(8);
        break;
      default:
        ADD_FAILURE() << "not a churn change";
    }
  }
  for (const uint32_t command :
       {cmd::kUserEnterRoom, cmd::kUserExitRoom, cmd::kUserInfoUpdate, cmd::kChangeOnlineState}) {
    // Two hundred steps are spread over four kinds of change. Asking for more than ten of each
    // shows that none is starved, without fixing the exact mix.
    EXPECT_GT(kinds[command], 10u) << command;
  }
  // A client entering now is listed the room as the churn left it.
  std::set<uint32_t> now;
  for (const auto& m : demo.room_members(7001)) now.insert(m.user_id);
  const DemoData committed = demo_data();
  for (const auto& m : committed.rooms[0].members) present.insert(m.user_id);
  EXPECT_EQ(now, present);
  for (const auto& m : demo.room_members(7001)) {
    // The map also keeps the states of those who left, which does no harm: it is looked up by the
    // members who are there now.
    if (online.count(m.user_id)) {
      EXPECT_EQ(m.online_state, online[m.user_id]) << m.user_id;
    }
  }
  RawClient second(demo.port(room("7001")));
  ASSERT_TRUE(second.send(login_room(1002, kHash1002)));
  ASSERT_TRUE(next_of(second, cmd::kLoginRoomAns));
  ASSERT_TRUE(second.send(small(cmd::kLoginRoomAck, 8, {{4, 1002}})));
  std::set<uint32_t> listed;
  const auto last = next_of(second, cmd::kUserList);
  ASSERT_TRUE(last);
  // Groups come last first, but a set has no use for the order, so they can be added as they
  // arrive.
  const auto take = [&](const BodyView& v) {
    for (size_t i = 0; i < v.u16(4); ++i) listed.insert(v.u32(10 + kRoomUserSize * i));
  };
  take(BodyView(last->body));
  for (uint16_t left = BodyView(last->body).u16(8); left > 0; --left) {
    const auto f = second.read_frame(kWait);
    ASSERT_TRUE(f);
    take(BodyView(f->body));
  }
  // The new client finds itself in its list, while room_members does not count it. The first
  // client's user must not appear either, or the sets would differ.
  listed.erase(1002);
  EXPECT_EQ(listed, present);
}

TEST(Demo, PagesAnswerByPathWhateverTheQuery) {
  DemoService demo(demo_data());
  httplib::Client http("127.0.0.1", demo.http_port());
  http.set_connection_timeout(5);
  http.set_read_timeout(10);
  struct Case {
    std::string target;
    int status;
    std::string contains;
    std::string type;
  };
  // The port is picked when the service starts, so the text is built here. It shows that the page
  // served carries the real address of the picture folder.
  const std::string pictures = "\"GiftURL\": \"http://127.0.0.1:" + std::to_string(demo.http_port()) + "/giftpics/\"";
  for (const auto& k : std::vector<Case>{
           {"/area.aspx", 200, "rooms.aspx?areaid=1", "text/html"},
           {"/GiftList.txt", 200, "GiftID=\"401\"", "text/plain"},
           {"/indexuc.aspx?UserName=1001&PWD=E10ADC3949BA59ABBE56E057F20F883E", 200, "http://7001&amp;0",
            "text/html"},
           {"/rooms.aspx?areaid=1&userid=1001&level=0", 200, "http://7002&amp;0", "text/html"},
           {"/MyRoom.aspx?UserID=1001", 200, "http://7001&amp;0", "text/html"},
           {"/giftupdate/GiftUpdateJSON.txt", 200, pictures, "text/plain"},
           {"/qq/authorize?response_type=token&client_id=demo&scope=all", 200,
            "/qq/success.aspx?openId=6D3A1F0C8B2E4A9D7C5B3E1F0A2D4C6B&amp;accessToken=", "text/html"},
           {"/qq/success.aspx?openId=x", 200, "", "text/html"},
           {"/Version.txt", 200, "<version>0</version>", "text/plain"},
           {"/ch_showstar.aspx", 200, "演示站点", "text/html"},
           {"/nothing.aspx", 404, "", ""},
       }) {
    SCOPED_TRACE(k.target);
    const auto res = http.Get(k.target);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, k.status);
    // An empty text is found at position 0, so a case without an expected content passes here. The
    // same holds for an empty type below, where a prefix is enough because a charset may follow.
    EXPECT_NE(res->body.find(k.contains), std::string::npos);
    EXPECT_EQ(res->get_header_value("Content-Type").rfind(k.type, 0), 0u);
  }
  // Looked up by the bare path, yet the recorded target keeps its query. Exactly one request must
  // be there, since one row of the table asked for that page.
  const auto requests = demo.http().requests("/indexuc.aspx");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/indexuc.aspx?UserName=1001&PWD=E10ADC3949BA59ABBE56E057F20F883E");
}

TEST(Demo, Room7001ChargesGiftsAndKeepsEnvelopes) {
  DemoService demo(without_timed_chat());
  RawClient giver(demo.port(room("7001")));
  RawClient other(demo.port(room("7001")));
  ASSERT_TRUE(in_room(giver, 1001, kHash1001));
  ASSERT_TRUE(in_room(other, 1002, kHash1002));
  const auto gift = [](uint32_t to, int32_t id, int32_t count) {
    Body b(27);
    b.u32(0, cmd::kSendGift).u32(12, to).i32(17, id).i32(21, count);
    return b.packet();
  };
  // 1001 holds 50,000,000; gift 2 costs 100.
  ASSERT_TRUE(giver.send(gift(8001, 2, 9)));
  auto ans = next_of(giver, cmd::kSendGiftAns);
  ASSERT_TRUE(ans);
  // Nine gifts at 100 take 900 from the balance, which leaves 49,999,100.
  EXPECT_EQ(BodyView(ans->body).i64(20), 50'000'000 - 900);
  EXPECT_EQ(BodyView(ans->body).u8(36), 0);
  for (RawClient* c : {&giver, &other}) {
    const auto notice = next_of(*c, cmd::kGiftNotify);
    ASSERT_TRUE(notice);
    EXPECT_EQ(BodyView(notice->body).u32(4), 1001u);
    EXPECT_EQ(BodyView(notice->body).u32(8), 8001u);
  }
  // Too dear, an unknown gift, a count below 1: error 1, nothing taken. The
  // giver, listed in the room, was told of the first gift once: nothing but
  // the answer comes before it.
  for (const auto& [id, count] : {std::pair{2, 1'000'000}, std::pair{77, 1}, std::pair{2, -5}}) {
    // The first costs 1,000,000 * 100 = 100,000,000, twice what the giver holds. The negative
    // count is the telling one: multiplied without a check it would add 500 to the balance.
    ASSERT_TRUE(giver.send(gift(8001, id, count)));
    // Written out instead of calling next_of, because that would silently drop a second notice,
    // the very thing to be found. The loop also ends on an empty read, which the assertion behind
    // it reports.
    for (ans = giver.read_frame(kWait); ans && BodyView(ans->body).command() != cmd::kSendGiftAns;
         ans = giver.read_frame(kWait)) {
      EXPECT_NE(BodyView(ans->body).command(), cmd::kGiftNotify) << "the giver was told of the gift twice";
    }
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u8(36), 1);
    EXPECT_EQ(BodyView(ans->body).i64(20), 50'000'000 - 900);
  }

  // An envelope of 1,000,000 in 10 shares: the balance falls, a member grabs.
  Body envelope(228);
  // The body ends with the number of shares: 224 + 4 = 228. The amount at 216 is a 64-bit value
  // and fills the eight bytes before it.
  envelope.u32(0, cmd::kSendHongbao).u32(8, 1001).u8(215, 0).i64(216, 1'000'000).i32(224, 10);
  ASSERT_TRUE(giver.send(envelope.packet()));
  const auto sent = next_of(giver, cmd::kSendHongbaoAns);
  ASSERT_TRUE(sent);
  const BodyView s(sent->body);
  EXPECT_EQ(s.u8(s.size() - 1), 0);  // sent
  const auto grabbed = next_of(giver, cmd::kReciveHongbaoNotify);
  ASSERT_TRUE(grabbed);
  // The other user grabs once; the second time is refused.
  const int32_t id = s.i32(16);
  // The result is the last byte of the answer, 0 for a share and 1 for none. The second request is
  // identical to the first, so what refuses it is that this user already had a share.
  for (uint8_t expected : {0, 1}) {
    Body grab(12);
    grab.u32(0, cmd::kReciveHongbao).i32(4, id).u32(8, 1002);
    ASSERT_TRUE(other.send(grab.packet()));
    const auto got = next_of(other, cmd::kReciveHongbaoAns);
    ASSERT_TRUE(got);
    const BodyView g(got->body);
    EXPECT_EQ(g.u8(g.size() - 1), expected);
  }
}

TEST(Demo, TheGiftListPricesGiftsAndItsPicturesAreServed) {
  DemoData data = without_timed_chat();
  // The list: ~16 gifts in four groups and two hidden ones, every one priced
  // and announced for download with a picture.
  const std::string list = data.pages.at("/GiftList.txt").body;
  const auto prices = gift_list_prices(list);
  EXPECT_GE(prices.size(), 14u);
  for (const auto& [id, price] : std::map<int32_t, int64_t>{{1, 10}, {401, 10000}, {413, 5000}, {102, 0}, {103, 1000}}) {
    ASSERT_EQ(prices.count(id), 1u) << id;
    EXPECT_EQ(prices.at(id), price) << id;
    EXPECT_EQ(data.gift_prices.at(id), price) << id;
  }
  for (const char* hidden : {"GiftID=\"777\"", "GiftID=\"888\""}) {
    const size_t at = list.find(hidden);
    ASSERT_NE(at, std::string::npos);
    // The search starts at the gift's id, so it finds a group that comes after it in the text.
    EXPECT_NE(list.find("GroupID=\"0\"", at), std::string::npos);
  }
  const auto updates = nlohmann::json::parse(data.pages.at("/giftupdate/GiftUpdateJSON.txt").body);
  ASSERT_EQ(updates.size(), prices.size());
  for (const auto& u : updates) {
    EXPECT_EQ(prices.count(std::stoi(u.at("GiftID").get<std::string>())), 1u) << u.dump();
    EXPECT_EQ(u.at("UpdateType"), 1);
  }
  // The attributes may stand in either order and a negative id is kept. A gift without a price is
  // left out, not entered with 0; gift 102 above shows that 0 is a real price.
  EXPECT_EQ(gift_list_prices("<GiftList><Gift GiftPrice=\"5\" GiftID=\"-3\"/><Gift GiftID=\"4\"/></GiftList>"),
            (std::map<int32_t, int64_t>{{-3, 5}}));

  testing_support::TempDir folder;
  // The stream is a temporary and the file is complete when the statement ends. The few bytes are
  // enough, as the answer is compared with them and the type is expected to be image/gif.
  std::ofstream(folder / "401.gif", std::ios::binary) << "GIF89a";
  data.gift_pictures = folder.path();
  DemoService demo(std::move(data));
  httplib::Client http("127.0.0.1", demo.http_port());
  http.set_connection_timeout(5);
  http.set_read_timeout(10);
  const auto got = http.Get("/giftpics/401.gif");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "GIF89a");
  EXPECT_EQ(got->get_header_value("Content-Type"), "image/gif");
  // A picture that is missing, the folder itself and two ways of stepping out of it, one with an
  // encoded slash, all get the same 404. An answer must still come, so the assertion keeps a
  // dropped connection apart from a refusal.
  for (const char* refused : {"/giftpics/402.gif", "/giftpics/", "/giftpics/..%2Fdemo.json", "/giftpics/../401.gif"}) {
    const auto r = http.Get(refused);
    ASSERT_TRUE(r) << refused;
    EXPECT_EQ(r->status, 404) << refused;
  }
}

TEST(Demo, Room7001FireworksGiftsToMeAndApps) {
  const DemoData committed = demo_data();
  ASSERT_TRUE(committed.rooms[0].gift_to_me && committed.rooms[0].app);
  EXPECT_EQ(committed.rooms[0].gift_to_me->every, std::chrono::seconds(40));
  EXPECT_EQ(committed.rooms[0].app->every, std::chrono::seconds(60));
  EXPECT_EQ(committed.rooms[0].app->app, 201);
  EXPECT_EQ(committed.rooms[0].app->item, 5);
  DemoService demo(without_timed_chat());
  RawClient giver(demo.port(room("7001")));
  RawClient other(demo.port(room("7001")));
  ASSERT_TRUE(in_room(giver, 1001, kHash1001));
  ASSERT_TRUE(in_room(other, 1002, kHash1002));
  const auto fire = [](uint8_t type, int32_t count) {
    Body b(267);
    b.u32(0, cmd::kSendFire).u32(4, 1001).u8(54, type).u8(55, type == 1 ? 145 : 157).i32(263, count);
    return b.packet();
  };
  // Three large fireworks at 10,000: the balance falls, the room sees them.
  ASSERT_TRUE(giver.send(fire(1, 3)));
  auto ans = next_of(giver, cmd::kSendFireAns);
  ASSERT_TRUE(ans);
  EXPECT_EQ(BodyView(ans->body).u32(4), 1001u);
  // Three at 10,000 take 30,000, and the refusals below must leave exactly that balance behind.
  EXPECT_EQ(BodyView(ans->body).i64(8), 50'000'000 - 30'000);
  EXPECT_EQ(BodyView(ans->body).u8(16), 0);
  for (RawClient* c : {&giver, &other}) {
    const auto notice = next_of(*c, cmd::kFireNotify);
    ASSERT_TRUE(notice);
    const BodyView n(notice->body);
    EXPECT_EQ(n.u32(4), 1001u);
    EXPECT_EQ(n.u8(269), 1);
    EXPECT_EQ(n.i32(279), 3);
    EXPECT_EQ(n.u8(278), 1);  // nobody credited
  }
  // Too many, none: result 1, nothing taken.
  for (const int32_t count : {100'000, 0}) {
    ASSERT_TRUE(giver.send(fire(0, count)));
    ans = next_of(giver, cmd::kSendFireAns);
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u8(16), 1) << count;
    EXPECT_EQ(BodyView(ans->body).i64(8), 50'000'000 - 30'000) << count;
  }

  // The timed gift to each client, with its own balance; the app's item.
  demo.event_tick(7001, DemoEvent::GiftToMe);
  const auto gift = next_of(giver, cmd::kReceiveGift);
  ASSERT_TRUE(gift);
  EXPECT_EQ(BodyView(gift->body).u32(4), committed.rooms[0].gift_to_me->sender);
  EXPECT_EQ(BodyView(gift->body).i32(8), committed.rooms[0].gift_to_me->gift);
  // The same tick tells each client its own balance: the giver still has what the fireworks left,
  // and 1002 has 0. One packet written once for everybody could not pass both checks.
  EXPECT_EQ(BodyView(gift->body).i64(16), 50'000'000 - 30'000);
  const auto theirs = next_of(other, cmd::kReceiveGift);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(BodyView(theirs->body).i64(16), 0);
  demo.event_tick(7001, DemoEvent::App);
  const auto app = next_of(giver, cmd::kRoomAppNotify);
  ASSERT_TRUE(app);
  const BodyView a(app->body);
  EXPECT_EQ(a.u32(4), 8001u);
  EXPECT_EQ(a.u32(8), 7001u);
  EXPECT_EQ(a.i32(13), 201);
  EXPECT_EQ(a.i32(17), 5);
}

// Every firework notice, the room's own and a client's, tells each receiver
// its own balance and credits nobody: a client keeps showing what it holds.
TEST(Demo, Room7001FireworkNoticesKeepEachReceiversBalance) {
  DemoData data = without_timed_chat();
  // Turns the repeated firework off, so one tick makes one notice. A second one would be read in
  // place of the giver's in the next case.
  for (auto& r : data.rooms)
    if (r.fire) r.fire->twice_every = 0;
  DemoService demo(data);
  RawClient giver(demo.port(room("7001")));
  RawClient other(demo.port(room("7001")));
  ASSERT_TRUE(in_room(giver, 1001, kHash1001));
  ASSERT_TRUE(in_room(other, 1002, kHash1002));
  Body fire(267);
  fire.u32(0, cmd::kSendFire).u32(4, 1001).u8(54, 0).u8(55, 157).i32(263, 2);
  struct Case {
    const char* what;
    // Whatever makes the firework go off is kept as a function and run inside the loop, so the
    // second case does not start before the first has been read.
    std::function<void()> cause;
    uint32_t sender;
    int64_t giver_balance;
  };
  const Case cases[] = {
      {"the room's", [&] { demo.event_tick(7001, DemoEvent::Fire); }, 8001, 50'000'000},
      {"the giver's", [&] { ASSERT_TRUE(giver.send(fire.packet())); }, 1001, 50'000'000 - 10'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.cause();
    // The room's own firework costs the giver nothing, so the first case expects the full
    // 50,000,000. The giver's two cost 5,000 each and the notice already shows the balance after
    // the charge.
    for (const auto& [client, balance] : {std::pair{&giver, c.giver_balance}, std::pair{&other, int64_t{0}}}) {
      const auto notice = next_of(*client, cmd::kFireNotify);
      ASSERT_TRUE(notice);
      const BodyView n(notice->body);
      EXPECT_EQ(n.u32(4), c.sender);
      EXPECT_EQ(n.i64(54), balance);
      EXPECT_EQ(n.u8(278), 1);  // nobody's share credited
    }
  }
}

TEST(Demo, Room7001AnswersTheBagAndTheBatchWindow) {
  DemoService demo(without_timed_chat());
  RawClient giver(demo.port(room("7001")));
  RawClient other(demo.port(room("7001")));
  ASSERT_TRUE(in_room(giver, 1001, kHash1001));
  ASSERT_TRUE(in_room(other, 1002, kHash1002));
  Body ask(12);
  ask.u32(0, cmd::kGetVoiceCount).u32(4, 1001);
  ASSERT_TRUE(giver.send(ask.packet()));
  const auto count = next_of(giver, cmd::kGetVoiceCountAns);
  ASSERT_TRUE(count);
  EXPECT_EQ(BodyView(count->body).i32(8), 20);
  // Nine votes to 8001: 11 left, the room sees the notice; 12 more are refused.
  for (const auto& [n, result, left] : {std::tuple{9, 0, 11}, std::tuple{12, 1, 11}}) {
    Body voice(20);
    voice.u32(0, cmd::kSendVoice).u32(4, 1001).u32(8, 8001).i32(12, 777).i32(16, n);
    ASSERT_TRUE(giver.send(voice.packet()));
    const auto ans = next_of(giver, cmd::kSendVoiceAns);
    ASSERT_TRUE(ans);
    EXPECT_EQ(BodyView(ans->body).u8(8), result);
    EXPECT_EQ(BodyView(ans->body).i32(9), left);
  }
  const auto voiced = next_of(other, cmd::kGiveVoiceNotify);
  ASSERT_TRUE(voiced);
  EXPECT_EQ(BodyView(voiced->body).u32(4), 8001u);
  EXPECT_EQ(BodyView(voiced->body).i32(8), 9);
  // Gift 2 (100) five each to two users: 1,000 taken.
  Body batch(825);
  // The gift is at 12, the number for each user at 16 and the number of users at 20. Their ids
  // start at 25, four bytes apart, so the 825 bytes have room for 200: 25 + 200 * 4.
  batch.u32(0, cmd::kBatchSendGift).u32(4, 1001).i32(12, 2).i32(16, 5).i32(20, 2).u32(25, 8001).u32(29, 1002);
  ASSERT_TRUE(giver.send(batch.packet()));
  const auto batch_ans = next_of(giver, cmd::kBatchSendGiftAns);
  ASSERT_TRUE(batch_ans);
  EXPECT_EQ(BodyView(batch_ans->body).u8(8), 0);
  // Five for each of two users makes ten gifts at 100, so 1,000 is taken. The votes before cost
  // nothing.
  EXPECT_EQ(BodyView(batch_ans->body).i64(9), 50'000'000 - 1000);
  const auto batch_notice = next_of(other, cmd::kBatchSendGiftNotify);
  ASSERT_TRUE(batch_notice);
  EXPECT_EQ(BodyView(batch_notice->body).i32(8), 2);
}

TEST(Demo, Room7001FireworksNowAndThenTwice) {
  DemoData data = without_timed_chat();
  // Points into the vector, which is not resized while the pointer is in use. The service is built
  // from the data after the changes, so it gets them.
  DemoRoom* room7001 = nullptr;
  for (auto& r : data.rooms)
    if (r.room.room_id == 7001) room7001 = &r;
  ASSERT_NE(room7001, nullptr);
  ASSERT_TRUE(room7001->fire.has_value());
  EXPECT_EQ(room7001->fire->count, 3);
  EXPECT_EQ(room7001->fire->type, 1);
  // Two means that every second firework is followed by another one; the short delay lets the test
  // wait for it. Both replace the file's values before the service reads them.
  room7001->fire->twice_every = 2;
  room7001->fire->second_after = std::chrono::milliseconds(50);
  DemoService demo(data);
  RawClient client(demo.port(room("7001")));
  ASSERT_TRUE(in_room(client, 1001, kHash1001));
  // The first: once; the second: again within the run (50 ms later here).
  for (const size_t expected : {1u, 3u}) {
    demo.event_tick(7001, DemoEvent::Fire);
    for (size_t k = 0; k < (expected == 1u ? 1u : 2u); ++k) {
      const auto fire = next_of(client, cmd::kFireNotify);
      ASSERT_TRUE(fire);
      EXPECT_EQ(BodyView(fire->body).u32(4), 8001u);
      EXPECT_EQ(BodyView(fire->body).u8(269), 1);
      EXPECT_EQ(BodyView(fire->body).i32(279), 3);
    }
  }
}

}  // namespace
}  // namespace fakepeer
