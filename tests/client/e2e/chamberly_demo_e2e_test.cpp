// The real client program and engine against the demo service, as a user
// would run them (offscreen): the account 1001 is remembered with
// auto-login in the data folder, so the login starts when the window shows.
// Every run here takes the user's one registry block, so the ctest runs
// them one at a time with the other runs of the program.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/InstanceRegistry.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"
#include "tests/client/e2e/RememberedLogin.h"
#include "tests/common/TempDir.h"
#include "tests/peer/Demo.h"
#include "tests/peer/DemoMedia.h"
#include "tests/support/ChildProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Record;

// WebEngine's first start on a busy machine takes a while.
constexpr auto kWait = 60s;
constexpr const char* kHash = "E10ADC3949BA59ABBE56E057F20F883E";  // "123456"

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The password or its hash in a text: the hash in either case, the password
// as a number of its own (not inside a longer run of digits).
bool holds_secret(const std::string& text) {
  if (lower(text).find(lower(kHash)) != std::string::npos) return true;
  for (size_t at = text.find("123456"); at != std::string::npos; at = text.find("123456", at + 1)) {
    const bool digit_before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
    const bool digit_after = at + 6 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 6]));
    if (!digit_before && !digit_after) return true;
  }
  return false;
}

class ChamberlyDemo : public ::testing::Test {
 protected:
  explicit ChamberlyDemo(uint8_t max_clients = 4, const char* data_file = "demo.json")
      : demo_(data(max_clients, data_file)) {
    const fs::path bin = platform::executable_folder();
    // An installation's resource folder: downloads make one level below it
    // (the gift folder).
    fs::create_directories(program_ / "Res");
    // The program folder is where libraries are loaded from: the build's own.
    for (const char* library : {"libLinkcore.so", "libPacketferry.so"}) {
      if (fs::exists(bin / library)) fs::create_symlink(bin / library, program_ / library);
    }
    const std::string site = "127.0.0.1:" + std::to_string(demo_.http_port());
    std::ofstream(dir_ / "chamberly.ini")
        << "[Login]\nBalancerHost1=127.0.0.1\nBalancerPort1=" << demo_.port(fakepeer::kBalancer)
        << "\n[Sites]\nMainSiteHost=" << site << "\nRoomSiteHost=" << site << "\nWorkSiteHost=" << site
        << "\nLoginSiteHost=" << site << "\nPaySiteHost=" << site << "\nUpdateSiteHost=" << site
        << "\n[Paths]\nProgramFolder=" << program_.string() << "\nDataFolder=" << data_.string()
        << "\n[Instances]\nRegistryName=" << registry_name_ << "\n";
    testsupport::RememberDemoLogin(data_);
  }
  ~ChamberlyDemo() override { platform::SharedMemory::remove(client::RegistryBlockName(registry_u16())); }

  // The registry block of this test's clients: never the user's own.
  static std::string own_registry_name() {
    static int serial = 0;
    return "chamberly-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  }
  std::u16string registry_u16() const { return std::u16string(registry_name_.begin(), registry_name_.end()); }

  static fakepeer::DemoData data(uint8_t max_clients, const char* data_file) {
    auto d = fakepeer::DemoData::from_file(fs::path(PEER_DEMO_DIR) / data_file);
    d.max_clients = max_clients;
    d.gift_pictures = DEMO_GIFT_PICTURES;
    return d;
  }

  std::unique_ptr<testsupport::ChildProgram> start() {
    return std::make_unique<testsupport::ChildProgram>(
        std::vector<std::string>{(platform::executable_folder() / "chamberly").string()},
        std::map<std::string, std::optional<std::string>>{
            {"CHAMBERLY_SETTINGS", (dir_ / "chamberly.ini").string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"XDG_DATA_HOME", (dir_ / "xdg-data").string()},
            {"XDG_CACHE_HOME", (dir_ / "xdg-cache").string()},
        });
  }

  // The commands that the n-th connection (from 0) of a role sent.
  std::vector<Record> commands(const std::string& role, size_t n) const {
    const auto ids = demo_.service().connections(role);
    return n < ids.size() ? demo_.service().recorder().commands(ids[n]) : std::vector<Record>{};
  }
  bool wait_commands(const std::string& role, size_t n, const std::vector<uint32_t>& wanted) const {
    return demo_.service().recorder().wait_for(
        [&](const std::vector<Record>&) {
          const auto got = commands(role, n);
          size_t matched = 0;
          for (const auto& r : got) {
            if (matched < wanted.size() && r.command() == wanted[matched]) ++matched;
          }
          return matched == wanted.size();
        },
        std::chrono::duration_cast<fakepeer::Millis>(kWait));
  }

  // Every file the program wrote in its folder, and what it printed.
  std::string logs(const testsupport::ChildProgram& child) const {
    std::string all = child.output();
    for (const auto& e : fs::recursive_directory_iterator(program_)) {
      if (e.is_regular_file() && !e.is_symlink()) all += read_all(e.path());
    }
    return all;
  }

  // The handles registered in the test's block.
  std::vector<uint32_t> registered() const {
    auto block = platform::SharedMemory::open(client::RegistryBlockName(registry_u16()), sizeof(client::TShareMem));
    if (!block) return {};
    auto lock = block->lock();
    const auto* shared = reinterpret_cast<const client::TShareMem*>(block->data());
    std::vector<uint32_t> out;
    for (int i = 0; i < client::kRegistrySlots; ++i)
      if (uint32_t(shared->AppHandle[i]) != 0) out.push_back(uint32_t(shared->AppHandle[i]));
    return out;
  }
  void expect_free_registry() const { EXPECT_EQ(registered(), std::vector<uint32_t>{}); }

  // Files under the browsers' data and cache folders that hold the
  // password or its hash.
  std::vector<std::string> browser_files_with_secret() const {
    std::vector<std::string> out;
    for (const char* folder : {"xdg-data", "xdg-cache"}) {
      if (!fs::is_directory(dir_ / folder)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir_ / folder)) {
        if (e.is_regular_file() && !e.is_symlink() && holds_secret(read_all(e.path()))) out.push_back(e.path().string());
      }
    }
    return out;
  }

  testing_support::TempDir dir_;
  const std::string registry_name_ = own_registry_name();
  const fs::path program_ = dir_ / "program";
  const fs::path data_ = dir_ / "data";
  mutable fakepeer::DemoService demo_;
};

TEST_F(ChamberlyDemo, AutoLoginReachesTheHallPagesAndSigtermLogsOut) {
  auto client = start();
  ASSERT_TRUE(wait_commands(fakepeer::kBalancer, 0, {fakepeer::cmd::kGetImProxy})) << client->output();
  EXPECT_EQ(commands(fakepeer::kBalancer, 0).front().body.size(), 4u);
  ASSERT_TRUE(wait_commands(fakepeer::kIm, 0, {fakepeer::cmd::kLoginIm})) << client->output();
  const auto im = commands(fakepeer::kIm, 0);
  const BodyView login(im.front().body);
  EXPECT_EQ(login.u32(4), 1001u);
  EXPECT_EQ(login.utf16_as_utf8(110, 33), kHash);

  // The room list's areas and the hall's home page, which carries the
  // password hash of the login answer's record.
  ASSERT_TRUE(demo_.http().wait_count("/area.aspx", 1, kWait)) << client->output();
  ASSERT_TRUE(demo_.http().wait_count("/indexuc.aspx", 1, kWait)) << client->output();
  EXPECT_EQ(demo_.http().requests("/indexuc.aspx").front().target,
            std::string("/indexuc.aspx?UserName=1001&PWD=") + kHash);
  // The client took its slot in the block its settings name.
  EXPECT_EQ(registered(), std::vector<uint32_t>{uint32_t(client->pid())});
  // The updater started beside it asked the service for its list.
  EXPECT_TRUE(demo_.http().wait_count("/Version.txt", 1, kWait)) << client->output();

  client->terminate();
  ASSERT_TRUE(wait_commands(fakepeer::kIm, 0, {fakepeer::cmd::kLoginIm, fakepeer::cmd::kLogoutIm}))
      << client->output();
  const auto code = client->wait_exit(kWait);
  ASSERT_TRUE(code) << client->output();
  EXPECT_EQ(*code, 0) << client->output();
  expect_free_registry();
  EXPECT_FALSE(holds_secret(logs(*client))) << logs(*client);
  // The home page's address carried the hash: the browsers kept it in no file.
  EXPECT_EQ(browser_files_with_secret(), std::vector<std::string>{});
  // One start, one look for a new version.
  size_t gets = 0;
  for (const auto& r : demo_.http().requests("/Version.txt")) gets += r.method == "GET" ? 1 : 0;
  EXPECT_EQ(gets, 1u);
}

class ChamberlyDemoOneClient : public ChamberlyDemo {
 protected:
  ChamberlyDemoOneClient() : ChamberlyDemo(1) {}
};

TEST_F(ChamberlyDemoOneClient, ASecondClientIsLoggedInThenLogsOut) {
  auto first = start();
  ASSERT_TRUE(demo_.http().wait_count("/indexuc.aspx", 1, kWait)) << first->output();
  auto second = start();
  // The service accepts the second login; the client's own limit of one
  // then logs it out again and it stays at its login window.
  ASSERT_TRUE(wait_commands(fakepeer::kIm, 1, {fakepeer::cmd::kLoginIm, fakepeer::cmd::kLogoutIm}))
      << second->output();
  EXPECT_EQ(demo_.http().count("/indexuc.aspx"), 1u);  // the second never reached the hall
  for (auto* client : {second.get(), first.get()}) {
    client->terminate();
    const auto code = client->wait_exit(kWait);
    ASSERT_TRUE(code) << client->output();
    EXPECT_EQ(*code, 0) << client->output();
  }
  expect_free_registry();
}

// The processes below this one that still run (zombies aside), as "pid
// name"; with this process a subreaper, a child's leftovers count too.
std::vector<std::string> living_descendants() {
  std::map<pid_t, std::vector<std::pair<pid_t, std::string>>> children;  // parent -> (pid, name)
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::string stat = read_all(e.path() / "stat");
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    const pid_t parent = pid_t(std::stol(stat.substr(close + 4)));
    const auto open = stat.find('(');
    children[parent].emplace_back(pid_t(std::stol(name)), stat.substr(open + 1, close - open - 1));
  }
  std::vector<std::string> found;
  std::vector<pid_t> todo{::getpid()};
  std::set<pid_t> seen;
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    for (const auto& [pid, name] : children[p]) {
      found.push_back(std::to_string(pid) + " " + name);
      todo.push_back(pid);
    }
  }
  return found;
}

class ChamberlyDemoAutoEnter : public ChamberlyDemo {
 protected:
  ChamberlyDemoAutoEnter() : ChamberlyDemo(4, "demo-autoenter.json") {
    // Whatever the program leaves running when it ends comes to us.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
};

TEST_F(ChamberlyDemoAutoEnter, TheHallEntersTheRoomAndSigtermLeavesItAndTheService) {
  using namespace fakepeer::cmd;
  const std::string room = fakepeer::room("7001");
  auto client = start();
  ASSERT_TRUE(wait_commands(room, 0, {kLoginRoom, kLoginRoomAck, kGetUserListGroup})) << client->output();
  ASSERT_TRUE(demo_.wait_lines_sent(5, std::chrono::duration_cast<fakepeer::Millis>(kWait))) << client->output();

  client->terminate();
  EXPECT_TRUE(wait_commands(room, 0, {kLoginRoom, kLoginRoomAck, kGetUserListGroup, kLogoutRoom}))
      << client->output();
  EXPECT_TRUE(wait_commands(fakepeer::kIm, 0, {kLoginIm, kLogoutIm})) << client->output();
  const auto code = client->wait_exit(kWait);
  ASSERT_TRUE(code) << client->output();
  EXPECT_EQ(*code, 0) << client->output();
  // The browser's helper processes notice their parent's end on their own
  // and go a moment later: wait (bounded) until nothing below us runs.
  auto left = living_descendants();
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!left.empty() && std::chrono::steady_clock::now() < give_up) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::this_thread::sleep_for(50ms);
    left = living_descendants();
  }
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  for (const auto& p : left) ::kill(pid_t(std::stol(p)), SIGKILL);  // ours now, by pid
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  expect_free_registry();

  // At login the gift list and every gift's pictures came into the program
  // folder's Res/Gift, whole (the room's chat lines took seconds; the
  // pictures a few milliseconds).
  const fs::path gifts = program_ / "Res" / "Gift";
  EXPECT_GE(demo_.http().count("/GiftList.txt"), 1u);
  EXPECT_TRUE(fs::exists(gifts / "GiftList.txt"));
  const auto listed = fakepeer::gift_list_prices(read_all(fs::path(PEER_DEMO_DIR) / "pages" / "GiftList.txt"));
  EXPECT_FALSE(listed.empty());
  for (const auto& [id, price] : listed) {
    for (const char* ext : {".bmp", ".gif"}) EXPECT_TRUE(fs::exists(gifts / (std::to_string(id) + ext))) << id << ext;
  }
  if (fs::is_directory(gifts)) {
    for (const auto& e : fs::directory_iterator(gifts)) EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
  // No log holds the password's hash.
  std::string all = logs(*client);
  std::transform(all.begin(), all.end(), all.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(all.find("E10ADC3949BA59ABBE56E057F20F883E"), std::string::npos);
}

// The own mic, granted by the service 5 s after the member list: the program
// sends the capture library's test card and tone to the demo's centre, and
// receives them back through the relay in the loopback member's private
// view. The registration token is a setting of this run's own; the room
// names a publish address holding a stream key.
constexpr uint32_t kMicToken = 0x5A17C0DEu;
constexpr const char* kPublishKey = "live-key-7Qx9Zr";
const std::string kPublishAddress = std::string("rtmp://127.0.0.1:1935/room7001/") + kPublishKey;

class ChamberlyDemoOwnMic : public ChamberlyDemo {
 protected:
  ChamberlyDemoOwnMic() : ChamberlyDemo(4, "demo-automic.json") {
    const fs::path bin = platform::executable_folder();
    for (const char* library : {"libCamtapx.so", "libCodec.so", "libWavegate.so", "libPicshow.so", "libBoxwriter.so"}) {
      if (fs::exists(bin / library)) fs::create_symlink(bin / library, program_ / library);
    }
    std::ofstream(dir_ / "chamberly.ini", std::ios::app)
        << "[Camera]\nInput=pattern\n[Audio]\nInput=tone\nOutput=null\n[Media]\nRegistrationToken=" << kMicToken
        << "\n";
    auto knobs = demo_.media()->centre().knobs();
    knobs.token = kMicToken;
    demo_.media()->centre().set_knobs(knobs);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }

  // 277: the room's publish address, as the room would send it.
  static fakepeer::Body room_rtmp_url(const std::string& address) {
    fakepeer::Body b(214);
    b.u32(0, 277).u32(8, 7001).utf16(12, 101, address);
    return b;
  }
};

TEST_F(ChamberlyDemoOwnMic, TheGrantedMicReachesTheCentreAndComesBackThroughTheRelayUntilSigterm) {
  using namespace fakepeer::cmd;
  using Clock = std::chrono::steady_clock;
  ASSERT_NE(demo_.media(), nullptr);
  auto& centre = demo_.media()->centre();
  auto& relay = demo_.media()->relay();
  const std::string room = fakepeer::room("7001");
  auto client = start();
  ASSERT_TRUE(wait_commands(room, 0, {kLoginRoom, kLoginRoomAck})) << client->output();
  // The publish address arrives before the grant (5 s after the list).
  const auto connections = demo_.service().connections(room);
  ASSERT_FALSE(connections.empty());
  ASSERT_TRUE(demo_.service().inject(connections.front(), room_rtmp_url(kPublishAddress).packet()));

  // The grant, then 5015 with the settings' token.
  const auto deadline = Clock::now() + kWait;
  while (centre.senders_accepted() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_GE(centre.senders_accepted(), 1u) << client->output();
  const auto granted = Clock::now();
  size_t registrations = 0;
  for (const auto& m : centre.messages()) {
    if (fakepeer::command_of(m.bytes, 28) != 5015) continue;
    ++registrations;
    EXPECT_EQ(BodyView(m.bytes).u32(4), kMicToken);
  }
  EXPECT_GE(registrations, 1u);

  // Within 10 s: slices and audio frames at the centre, and the same sent on
  // by the relay to the loopback view (registered with mask 3).
  const auto enough = [&] {
    const auto receivers = relay.receivers();
    const bool mask3 = std::any_of(receivers.begin(), receivers.end(), [](const auto& r) { return r.second == 3; });
    return centre.data_packets(1) >= 20 && centre.data_packets(2) >= 50 && mask3 && relay.forwarded(1) >= 20 &&
           relay.forwarded(2) >= 50;
  };
  while (!enough() && Clock::now() < granted + 10s) std::this_thread::sleep_for(100ms);
  EXPECT_GE(centre.data_packets(1), 20u) << "slices at the centre";
  EXPECT_GE(centre.data_packets(2), 50u) << "audio frames at the centre";
  EXPECT_GE(relay.forwarded(1), 20u) << "slices at the relay's receiver";
  EXPECT_GE(relay.forwarded(2), 50u) << "audio frames at the relay's receiver";
  const auto receivers = relay.receivers();
  EXPECT_TRUE(std::any_of(receivers.begin(), receivers.end(), [](const auto& r) { return r.second == 3; }))
      << receivers.size() << " receivers";
  const auto counts = demo_.own_mic_counts();
  EXPECT_EQ(counts.slices, centre.data_packets(1));

  client->terminate();
  const auto code = client->wait_exit(kWait);
  ASSERT_TRUE(code) << client->output();
  EXPECT_EQ(*code, 0) << client->output();
  // The program has ended (its capture and send threads with it), so its
  // datagrams have stopped: no wait for a silence is needed.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  expect_free_registry();
  // Neither the token (in decimal or hex) nor the publish address or its key
  // is in any log or output.
  const std::string all = lower(logs(*client));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", kMicToken);
  for (const std::string& secret : {std::to_string(kMicToken), std::string(hex), lower(kPublishAddress),
                                    lower(kPublishKey)}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
