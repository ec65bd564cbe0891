// The enginecli program (a child process, argv vector, no shell) against
// the fake service in this process: the room entry script end to end, and
// the exit code of each way a run can fail.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/support/ChildProgram.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/ScriptFile.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Bounds the wait for one child. A run that yields no exit code is recorded as -1, which matches
// none of the codes the tests expect, so a hang shows up as a plain mismatch.
constexpr auto kRunLimit = 60s;

// Sets an environment variable for the children of one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied into a string before setenv runs, because the pointer getenv returns may go stale
    // once the environment changes. A variable that was not set leaves saved_ empty.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back exactly what was there: the old value if there was one, even an empty one, otherwise
  // no variable at all. Without this a setting would leak into the tests that run later in this
  // process.
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, and the destructor uses it again, so the name has to outlive the
  // object. The callers here pass string literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// What one run left behind, with its output split by whether a line parses as a JSON object. The
// order of the lines is kept within each list, but not between the two.
struct CliRun {
  int code = -1;
  std::vector<json> calls;       // the JSON lines
  std::vector<std::string> text;  // every other line
  // Returns copies in output order, so the position in the result is the order in which the
  // program made the calls. An object without a "name" counts as having an empty one and is
  // skipped instead of throwing.
  std::vector<json> named(const std::string& name) const {
    std::vector<json> out;
    for (const auto& c : calls) {
      if (c.value("name", "") == name) out.push_back(c);
    }
    return out;
  }
};

// Gives each test its own settings file, environment and fake service. The usual order is serve(),
// then balancer() for the address, then run(). Members are destroyed in reverse order, so the
// service goes first, then the environment is restored, and the folder with the settings file goes
// last.
class EngineCli : public ::testing::Test {
 protected:
  EngineCli() {
    const auto settings = dir_.path() / "chamberly.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any child can read it.
    std::ofstream(settings) << "[Paths]\nProgramFolder=" << dir_.path().string()
                            << "\n[Timing]\nDispatchTickMs=10\nHeartbeatPeriodMs=1000\nConnectTimeoutMs=1000\n"
                               "StallMs=3600000\n";
    settings_env_.emplace("CHAMBERLY_SETTINGS", settings.string());
  }

  // Starts the roles of the document and installs its scripts.
  void serve(const json& doc) {
    // Roles are added before the scripts are installed, because the lookup passed to
    // install_scripts asks the service for the port of a role. The role name "closed" is special:
    // it is answered by closed_port() and needs no role.
    for (const auto& role : fakepeer::script_roles(doc)) service_.add_role(role);
    fakepeer::install_scripts(service_, doc, [&](const std::string& role) -> uint16_t {
      return role == "closed" ? service_.closed_port() : service_.port(role);
    });
  }
  std::string balancer() { return "127.0.0.1:" + std::to_string(service_.port(fakepeer::kBalancer)); }

  // Blocks until the child is done, then sorts its output. The arguments are taken by value so
  // that the program path can be put in front of them as argv[0].
  CliRun run(std::vector<std::string> args) {
    args.insert(args.begin(), ENGINECLI_PATH);
    testsupport::ChildProgram child(args);
    CliRun r;
    const auto code = child.wait_exit(kRunLimit);
    r.code = code.value_or(-1);
    std::istringstream in(child.output());
    for (std::string line; std::getline(in, line);) {
      // With exceptions turned off, a line that is no JSON gives a discarded value instead of
      // throwing, and is_object() is false for it. A bare number or an array does parse, but it is
      // no call either and lands in text as well.
      json j = json::parse(line, nullptr, false);
      if (j.is_object()) {
        r.calls.push_back(std::move(j));
      } else {
        r.text.push_back(line);
      }
    }
    return r;
  }

  testing_support::TempDir dir_;
  // Optional because the value, the path of the settings file, is known only in the constructor
  // body, after the file has been written.
  std::optional<ScopedEnv> settings_env_;
  // The password travels in the environment. On the command line it would be refused: UsageErrors
  // expects exit code 2 for --password.
  ScopedEnv password_{"ENGINECLI_PASSWORD", "123456"};
  ScopedEnv room_password_{"ENGINECLI_ROOM_PASSWORD", ""};
  fakepeer::FakeService service_;
};

// Loads the script anew on each call, so a test may cut and change its document without touching
// what another test sees.
json load_room_entry() { return fakepeer::load_script_file(ROOM_ENTRY_SCRIPT); }

TEST_F(EngineCli, RoomEntryScriptEndToEnd) {
  serve(load_room_entry());
  const CliRun r = run({"--balancer", balancer(), "--user", "1001", "--room", "7001", "--say", "hi", "--stay", "4"});
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.text);
  // The child has ended by now, but the service may still be finishing its side. The step results
  // are read only after it has settled, within 20 seconds.
  ASSERT_TRUE(service_.wait_settled(fakepeer::Millis(20000)));
  for (const auto& result : service_.results()) EXPECT_TRUE(result.ok) << result;

  // Every line names its sink, slot and call.
  for (const auto& c : r.calls) {
    EXPECT_TRUE(c.contains("sink") && c.contains("slot") && c.contains("name") && c.at("args").is_array()) << c;
  }
  ASSERT_EQ(r.named("IMLoginSuccess").size(), 1u);
  ASSERT_EQ(r.named("ShowRoomPassForm").size(), 1u);
  EXPECT_EQ(r.named("ShowRoomPassForm")[0].at("args"), json::array({false}));
  EXPECT_EQ(r.named("SetIsInRoom")[0].at("slot"), 10);
  EXPECT_EQ(r.named("RoomLoginSuccess").size(), 1u);
  const auto self = r.named("ShowSelfInfo");
  ASSERT_EQ(self.size(), 1u);
  EXPECT_EQ(self[0].at("slot"), 19);
  EXPECT_EQ(self[0].at("args")[2], "tester");
  // Each listed user enters once, in list order.
  std::vector<int> entered;
  for (const auto& c : r.named("UserEnterRoom")) entered.push_back(c.at("args")[0].get<int>());
  // Own user 1001 first, then 2002 to 2020, which makes 1 + 19 = 20 entries. The size is asserted
  // before front(), [1] and back() are used, since these are undefined on a vector that is too
  // short.
  ASSERT_EQ(entered.size(), 20u);
  EXPECT_EQ(entered.front(), 1001);
  EXPECT_EQ(entered[1], 2002);
  EXPECT_EQ(entered.back(), 2020);
  EXPECT_EQ(r.named("UserListFinished").size(), 1u);
  // X's five lines, before and after the move, once each and in order.
  std::vector<std::string> lines;
  for (const auto& c : r.named("AddInfoToView")) {
    const std::string html = c.at("args")[0];
    if (const auto at = html.find("line "); at != std::string::npos && c.at("args")[1] == 2) {
      lines.push_back(html.substr(at, 6));
    }
  }
  // Comparing the whole vector checks the number, the order and the absence of repeats at once: a
  // line sent again after the move would make it longer.
  EXPECT_EQ(lines, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5"}));
  EXPECT_TRUE(r.named("ClearView").empty());
  // The connection loss moved the session: no second login, no second list.
  EXPECT_EQ(r.named("ShowRoomPassForm").size(), 1u);
}

// One row of the failure table. The name does two jobs: it becomes the suffix of the test name, so
// it must be unique and made of letters, digits or underscores, and the test body picks the
// scenario by it.
struct FailureCase {
  const char* name;
  int code;
  const char* message;  // a part of the line on stderr
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The room entry script with one step of it changed.
json failing(const std::string& what) {
  json doc = load_room_entry();
  // These are references into doc. Erasing "room:R" leaves room dangling, so the branches that do
  // so touch only im afterwards.
  auto& im = doc["roles"]["im"]["in_order"][0]["steps"];
  auto& room = doc["roles"]["room:R"]["in_order"][0]["steps"];
  if (what == "im refuses") {
    im[1]["send"]["args"]["result"] = 3;
    im.erase(im.begin() + 2, im.end());
    doc["roles"].erase("room:R");
  } else if (what == "room refuses") {
    // The room connection keeps its first two steps, the second now carrying result 4. The second
    // room script goes, and im loses its step 4, after which its later steps move down by one.
    room[1]["send"]["args"]["result"] = 4;
    room.erase(room.begin() + 2, room.end());
    doc["roles"]["room:R"]["in_order"].erase(1);
    im.erase(im.begin() + 4);
  } else if (what == "no room answer") {
    im.erase(im.begin() + 3, im.end());
    doc["roles"].erase("room:R");
  }
  return doc;
}

class EngineCliFailures : public EngineCli, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EngineCliFailures, ExitCodeAndWhy) {
  const FailureCase& c = GetParam();
  std::string balancer_address;
  // The name is a plain char pointer, so one side is made a std::string to compare the text and
  // not the addresses. This case never calls serve(), since the run is meant to fail before any
  // role is reached.
  if (std::string(c.name) == "BalancerPortClosed") {
    balancer_address = "127.0.0.1:" + std::to_string(service_.closed_port());
  } else {
    // Every name other than these two falls through to "no room answer", so a new row in the table
    // needs its own branch here.
    serve(failing(c.name == std::string("ImRefuses")        ? "im refuses"
                  : c.name == std::string("RoomRefuses")    ? "room refuses"
                                                            : "no room answer"));
    balancer_address = balancer();
  }
  const CliRun r = run({"--balancer", balancer_address, "--user", "1001", "--room", "7001", "--timeout", "20"});
  EXPECT_EQ(r.code, c.code);
  std::string text;
  // Joined so that the message may stand on any line of the output, not just on the last.
  for (const auto& t : r.text) text += t + "\n";
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

// Code 3 is a failed connection, 4 a refusal and 5 a missing answer. Both refusals share code 4,
// so only the message tells whether the IM login or the room turned the user away.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineCliFailures,
    ::testing::Values(FailureCase{"BalancerPortClosed", 3, "cannot connect to the balancer"},
                      FailureCase{"ImRefuses", 4, "IM login refused: 已达到最大人数！"},
                      FailureCase{"RoomRefuses", 4, "room login failed: 房间密码错误"},
                      FailureCase{"NoRoomAnswer", 5, "room login failed: 获取房间信息超时！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineCli, UsageErrors) {
  // In turn: no room, a user that is no number, an option without its value, the refused
  // --password, and a balancer without a port. The first row spells out its type because the
  // element type of the list is deduced from it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--user", "1"}, {"--user", "x", "--room", "1"}, {"--room", "1", "--user"},
        {"--user", "1", "--room", "1", "--password", "p"}, {"--balancer", "nowhere", "--user", "1", "--room", "1"}}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
    ASSERT_FALSE(r.text.empty());
    EXPECT_NE(r.text.back().find("usage: enginecli"), std::string::npos);
  }
}

}  // namespace

// ---- gifts and money, mics, administration

// The room entry script up to the user list, then the service removes the
// own user from the room: the program ends as ended by the service.
TEST_F(EngineCli, OwnKickEndsTheRun) {
  json doc = load_room_entry();
  auto& im = doc["roles"]["im"]["in_order"][0]["steps"];
  // Keeps im steps 0 to 3 and room steps 0 to 5 and drops the second room connection, so the kick
  // appended below is the last thing the room sends.
  im.erase(im.begin() + 4, im.end());
  auto& rooms = doc["roles"]["room:R"]["in_order"];
  rooms.erase(1);
  auto& room = rooms[0]["steps"];
  room.erase(room.begin() + 6, room.end());
  room.push_back({{"send", {{"builder", "kick_user_notify"}, {"args", {{"type", 1}, {"manager", 2002}, {"user", 1001}}}}},
                  {"room_id", 7001}});
  serve(doc);
  // The long stay keeps the program in the room when the kick arrives, so code 6 comes from the
  // kick and not from the stay running out.
  const CliRun r = run({"--balancer", balancer(), "--user", "1001", "--room", "7001", "--stay", "20"});
  EXPECT_EQ(r.code, 6) << ::testing::PrintToString(r.text);
  const auto kicks = r.named("CloseRoomByKick");
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_EQ(kicks[0].at("args"), json::array({1}));
  EXPECT_TRUE(r.named("UserExitRoom").empty());
}

// The room entry script up to the user list, then a gift from X (2002) to
// 2003 of the demo's first gift: with the demo's gift list the gift roll
// shows the gift line, with the gift's picture from the list's folder;
// without it the gift is unknown and nothing shows.
TEST_F(EngineCli, WithTheDemoGiftListAGiftNoticePrintsTheGiftLine) {
  for (const bool with_list : {true, false}) {
    SCOPED_TRACE(with_list ? "with the gift list" : "without");
    json doc = load_room_entry();
    auto& rooms = doc["roles"]["room:R"]["in_order"];
    rooms.erase(1);
    auto& room = rooms[0]["steps"];
    room.erase(room.begin() + 6, room.end());
    room.push_back({{"send",
                     {{"builder", "gift_notify"},
                      {"args", {{"sender", 2002}, {"receiver", 2003}, {"gift", 1}, {"this_count", 3}, {"all_count", 9}}}}},
                    {"room_id", 7001}});
    room.push_back({{"expect", 64}, {"limit_ms", 30000}});
    // A service for each round, in place of the fixture's, so that the second round starts with
    // fresh roles and unused scripts. The lookup below captures it by reference.
    fakepeer::FakeService service;
    for (const auto& role : fakepeer::script_roles(doc)) service.add_role(role);
    fakepeer::install_scripts(service, doc, [&](const std::string& role) -> uint16_t {
      return role == "closed" ? service.closed_port() : service.port(role);
    });
    std::vector<std::string> args = {"--balancer", "127.0.0.1:" + std::to_string(service.port(fakepeer::kBalancer)),
                                     "--user",     "1001",
                                     "--room",     "7001",
                                     "--stay",     "3"};
    if (with_list) {
      args.push_back("--gift-list");
      args.push_back(DEMO_GIFT_LIST);
    }
    const CliRun r = run(args);
    EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.text);
    std::vector<std::string> gift_lines;
    // The gift line may reach either of two calls, so both are collected and exactly one line is
    // expected in total. AddInfoToView also carries other text, hence the filter on the gift's
    // name.
    for (const auto& c : r.named("DisplaySendGift")) gift_lines.push_back(c.at("args")[0]);
    for (const auto& c : r.named("AddInfoToView")) {
      const std::string html = c.at("args")[0];
      if (html.find("鲜花") != std::string::npos) gift_lines.push_back(html);
    }
    if (!with_list) {
      EXPECT_TRUE(gift_lines.empty()) << ::testing::PrintToString(gift_lines);
      continue;
    }
    ASSERT_EQ(gift_lines.size(), 1u) << ::testing::PrintToString(gift_lines);
    const std::string& line = gift_lines[0];
    EXPECT_NE(line.find("鲜花"), std::string::npos) << line;
    EXPECT_NE(line.find("朵"), std::string::npos) << line;
    EXPECT_NE(line.find("http://paramuser/2002"), std::string::npos) << line;
    EXPECT_NE(line.find("http://paramuser/2003"), std::string::npos) << line;
    EXPECT_NE(line.find("/tests/peer/demo/pages/1.gif"), std::string::npos) << line;
  }
}

// A gift list the client could not load is a usage error.
TEST_F(EngineCli, GiftListUsageErrors) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / "GiftList.txt") << "not a gift list";
  std::ofstream(dir.path() / "gifts.xml") << "<GiftList/>";
  // Three ways to fail: the right file name with wrong content, another file name, and a path that
  // does not exist.
  for (const std::string& file : {(dir.path() / "GiftList.txt").string(), (dir.path() / "gifts.xml").string(),
                                  (dir.path() / "none" / "GiftList.txt").string()}) {
    // The address is well formed, so code 2, and not the 3 of a failed connection, shows that the
    // list is judged before the program gets as far as the balancer.
    const CliRun r = run({"--balancer", "127.0.0.1:1", "--user", "1", "--room", "1", "--gift-list", file});
    EXPECT_EQ(r.code, 2) << file;
    ASSERT_FALSE(r.text.empty());
    EXPECT_NE(r.text.front().find("--gift-list"), std::string::npos) << r.text.front();
  }
}
