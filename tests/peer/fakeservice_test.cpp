// Runs the fakeservice program as a child process (argv vector, no shell)
// and drives its example login chain with the raw client.
#include "tests/common/TempDir.h"
#include "tests/peer/Body.h"
#include "tests/peer/RawClient.h"
#include "tests/support/ChildProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace fakepeer {
namespace {

using Clock = std::chrono::steady_clock;
using test::kWait;
using test::RawClient;

using Child = testsupport::ChildProgram;

// Reads "role port" lines until every wanted role has one.
std::map<std::string, uint16_t> read_ports(Child& child, const std::vector<std::string>& wanted) {
  // Every read has its own kWait limit. When a read yields no line the loop ends with a short map,
  // so callers must check its size, or the role they need, before calling at(). Lines that are not
  // a word and a number are skipped, and a role printed twice fills one entry.
  std::map<std::string, uint16_t> ports;
  while (ports.size() < wanted.size()) {
    const auto line = child.read_line(kWait);
    if (!line) break;
    std::istringstream in(*line);
    std::string role;
    unsigned port = 0;
    if (in >> role >> port) ports[role] = uint16_t(port);
  }
  return ports;
}

// The size is that of the body, not of the whole packet. Fields are written after the command as
// 32-bit values at byte offsets, so a field at offset 0 would replace the command. For example (5,
// 284, {{4, 1001}}) puts 5 at bytes 0 to 3 and 1001 at bytes 4 to 7 of a 284-byte body.
Bytes command_packet(uint32_t command, size_t size,
                     std::initializer_list<std::pair<size_t, uint32_t>> fields = {}) {
  Body b(size);
  b.u32(0, command);
  for (const auto& [offset, value] : fields) b.u32(offset, value);
  return b.packet();
}

// Takes exactly one frame and does not skip a wrong one, so a chain of calls also checks the order
// of the answers. It throws because gtest's ASSERT macros need a function returning void; the
// exception ends the test with the two command numbers in its message.
test::RawFrame answer(RawClient& client, uint32_t command) {
  const auto frame = client.read_frame(kWait);
  if (!frame) throw std::runtime_error("no answer " + std::to_string(command));
  if (BodyView(frame->body).command() != command) {
    throw std::runtime_error("answer " + std::to_string(BodyView(frame->body).command()) + " instead of " +
                             std::to_string(command));
  }
  return *frame;
}

TEST(FakeServiceProgram, LoginChainRunsToTheEndAndExitsZero) {
  Child child({FAKESERVICE_PATH, "--script", PEER_SCRIPTS_DIR "/login-chain.json"});
  auto ports = read_ports(child, {"balancer", "im", "room:live"});
  ASSERT_EQ(ports.size(), 3u) << child.output();

  {
    RawClient balancer(ports.at("balancer"));
    ASSERT_TRUE(balancer.send(command_packet(286, 4)));
    const auto proxy_frame = answer(balancer, 287);
    const BodyView proxy(proxy_frame.body);
    EXPECT_EQ(proxy.ip(4), "127.0.0.1");
    // The port inside the scripted answer must be the one the child printed for its im listener,
    // so the script's answer has to carry the port really in use.
    ASSERT_EQ(proxy.port(8), ports.at("im"));
  }  // the balancer script waits for this close

  RawClient im(ports.at("im"));
  ASSERT_TRUE(im.send(command_packet(5, 284, {{4, 1001}})));
  const auto login = answer(im, 6);
  EXPECT_EQ(login.body.size(), 283u);
  // The 77 read here at byte 13 is sent back in command 7 at the end of the chain, so the two
  // numbers must change together.
  EXPECT_EQ(BodyView(login.body).u32(5 + 8), 77u);
  ASSERT_TRUE(im.send(command_packet(22, 9, {{4, 7001}})));
  const auto rooms_frame = answer(im, 23);
  const BodyView rooms(rooms_frame.body);
  EXPECT_EQ(rooms.port(14), 0);
  // Two port fields lie 12 bytes apart: the one at byte 14 is 0 and the one at byte 26 is the live
  // room's.
  ASSERT_EQ(rooms.port(14 + 12), ports.at("room:live"));
  ASSERT_TRUE(im.send(command_packet(3, 97, {{4, 1001}})));
  EXPECT_EQ(BodyView(answer(im, 4).body).i32(8), 42);

  // Connects to the port taken from the answer, as a real client would. The im connection stays
  // open beside this one, because the chain ends with a command on im.
  RawClient live(rooms.port(14 + 12));
  // Three header-only packets go ahead of command 62, and the script must still reach its answer
  // 63.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(live.send(heart_packet()));
  ASSERT_TRUE(live.send(command_packet(62, 249, {{4, 1001}})));
  const auto entered = answer(live, 63);
  EXPECT_EQ(entered.header.room_id, 7001u);
  EXPECT_EQ(entered.body.size(), 504u);
  ASSERT_TRUE(live.send(command_packet(206, 8, {{4, 1001}})));
  // One command 206 brings two answers, 74 and then 166. Reading them in this order is part of the
  // check.
  EXPECT_EQ(BodyView(answer(live, 74).body).u16(4), 2);
  EXPECT_EQ(BodyView(answer(live, 166).body).text16(63), u"hello, room");
  ASSERT_TRUE(live.send(command_packet(64, 12, {{4, 1001}, {8, 31}})));
  ASSERT_TRUE(im.send(command_packet(7, 12, {{4, 1001}, {8, 77}})));

  // An empty result means that the child was still running after kWait, which is kept apart from a
  // wrong exit code.
  const auto code = child.wait_exit(kWait);
  ASSERT_TRUE(code) << child.output();
  EXPECT_EQ(*code, 0) << child.output();
  EXPECT_NE(child.output().find("all scripts finished"), std::string::npos) << child.output();
}

TEST(FakeServiceProgram, BrokenScriptsExitOneNamingTheStep) {
  struct Case {
    const char* name;
    std::string json;
    bool drive;  // whether the raw client sends 22 to the IM listener
    std::string wanted;
  };
  // The first script sets 3000 ms on the step and 5000 on the whole, and the message must show the
  // step's own limit. The second sets none, and its message shows 5000. The last two are rejected
  // while the script is read, so no client is needed to make them fail.
  const std::vector<Case> cases = {
      {"wrong command",
       R"({"limit_ms": 5000, "roles": {"im": {"in_order": [[{"expect": 5, "limit_ms": 3000}]]}}})", true,
       "FAILED role im, connection 1, script 'im connection 1', step 1 (expect command 5 within 3000 ms): "
       "expected command 5, got command 22 (9 bytes) instead"},
      {"wrong field", R"({"roles": {"im": {"in_order": [[{"expect": 22, "fields": [["u32", 4, 7002]]}]]}}})",
       true,
       "step 1 (expect command 22 within 5000 ms): check of command 22 (9 bytes) failed: the field at +4 "
       "differs"},
      {"unknown builder", R"({"roles": {"im": {"in_order": [[{"send": {"builder": "nope"}}]]}}})", false,
       "FAILED roles.im: in_order[0]: step 1: no builder named 'nope'"},
      {"not JSON", "{ roles", false, "FAILED "},
  };
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("fakepeer-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto file = folder / "broken.json";
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the child opens it. Opening it again for the next case empties the old text.
    std::ofstream(file) << k.json;
    Child child({FAKESERVICE_PATH, "--script", file.string()});
    if (k.drive) {
      const auto ports = read_ports(child, {"im"});
      ASSERT_EQ(ports.count("im"), 1u) << child.output();
      RawClient im(ports.at("im"));
      // One packet serves both driven cases: 22 is the wrong command where 5 is expected, and 7001
      // is the wrong value where 7002 is expected at byte 4.
      ASSERT_TRUE(im.send(command_packet(22, 9, {{4, 7001}})));
      const auto code = child.wait_exit(kWait);
      ASSERT_TRUE(code) << child.output();
      EXPECT_EQ(*code, 1);
    } else {
      const auto code = child.wait_exit(kWait);
      ASSERT_TRUE(code) << child.output();
      EXPECT_EQ(*code, 1);
    }
    EXPECT_NE(child.output().find(k.wanted), std::string::npos) << child.output();
  }
  std::filesystem::remove_all(folder);
}

TEST(FakeServiceProgram, ServeRunsUntilSigterm) {
  // Both ports are given as 0, so the test avoids fixed numbers and learns the real ones from the
  // child's output.
  Child child({FAKESERVICE_PATH, "--script", PEER_SCRIPTS_DIR "/login-chain.json", "--serve", "--room",
               "extra=0", "--http", "0"});
  const auto ports = read_ports(child, {"balancer", "im", "room:extra", "room:live", "http"});
  ASSERT_EQ(ports.size(), 5u) << child.output();
  EXPECT_EQ(RawClient::try_connect(ports.at("room:extra")), 0);
  EXPECT_EQ(RawClient::try_connect(ports.at("http")), 0);
  // A zero wait makes this a poll: no exit code yet means the child has not ended by itself.
  ASSERT_EQ(child.wait_exit(std::chrono::milliseconds(0)), std::nullopt);  // still serving
  child.terminate();
  const auto code = child.wait_exit(kWait);
  ASSERT_TRUE(code) << child.output();
  // Exit code 0 shows that the program ended in an orderly way on the signal.
  EXPECT_EQ(*code, 0) << child.output();
}

TEST(FakeServiceProgram, DemoServesEveryRoleUntilSigterm) {
  testing_support::TempDir dir;
  const std::filesystem::path ca = dir / "demo-ca.pem";
  Child child({FAKESERVICE_PATH, "--demo", PEER_DEMO_DIR "/demo.json", "--tls-ca", ca.string()});
  // These are the seven roles that accept a TCP connection. The two UDP roles are left out because
  // the connect loop below cannot probe them, hence the size of 7 + 2 = 9.
  const std::vector<std::string> roles = {"balancer", "im", "room:7001", "room:7002", "room:7003", "https", "http"};
  // The media centre and relay (UDP) come before https and http, which stays last.
  const auto ports = read_ports(
      child, {"balancer", "im", "room:7001", "room:7002", "room:7003", "media_centre", "relay", "https", "http"});
  ASSERT_EQ(ports.size(), roles.size() + 2) << child.output();
  // The TLS listener's certificate, written before the ports.
  std::ifstream pem(ca);
  std::string first_line;
  // If the file is missing, the line stays empty and the comparison below fails.
  std::getline(pem, first_line);
  EXPECT_EQ(first_line, "-----BEGIN CERTIFICATE-----");
  EXPECT_NE(ports.at("media_centre"), 0);
  EXPECT_NE(ports.at("relay"), ports.at("media_centre"));
  // Two clients in turn on the balancer: it answers every connection.
  for (int i = 0; i < 2; ++i) {
    RawClient balancer(ports.at("balancer"));
    ASSERT_TRUE(balancer.send(command_packet(286, 4)));
    const auto f = balancer.read_frame(kWait);
    ASSERT_TRUE(f) << child.output();
    EXPECT_EQ(BodyView(f->body).port(8), ports.at("im"));
  }
  for (const auto& role : roles) EXPECT_EQ(RawClient::try_connect(ports.at(role)), 0) << role;
  ASSERT_EQ(child.wait_exit(std::chrono::milliseconds(0)), std::nullopt);  // still serving
  child.terminate();
  const auto code = child.wait_exit(kWait);
  ASSERT_TRUE(code) << child.output();
  EXPECT_EQ(*code, 0) << child.output();
}

TEST(FakeServiceProgram, BadArgumentsExitTwo) {
  // The four lists are: no mode at all, an option without its value, a room without the name=port
  // form, and an option that does not go with the demo. Code 2 keeps misuse apart from code 1 for
  // a failed script.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{FAKESERVICE_PATH},
                                             {FAKESERVICE_PATH, "--script"},
                                             {FAKESERVICE_PATH, "--script", "x", "--room", "7"},
                                             {FAKESERVICE_PATH, "--demo", "x", "--im", "5"}}) {
    Child child(args);
    const auto code = child.wait_exit(kWait);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2) << child.output();
    EXPECT_NE(child.output().find("usage: fakeservice"), std::string::npos);
  }
}

}  // namespace
}  // namespace fakepeer
