// Runs the fakeservice program as a child process (argv vector, no shell)
// and drives its example login chain with the raw client.
#include "tests/peer/Body.h"
#include "tests/peer/RawClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

extern char** environ;

namespace fakepeer {
namespace {

using Clock = std::chrono::steady_clock;
using test::kWait;
using test::RawClient;

class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
    pidfd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
  }

  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);  // our own child, by its pid
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  // The next line of output, or nothing when the limit passes or output ends.
  std::optional<std::string> read_line(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // Reads the rest of the output and waits for the exit; the exit code, or
  // nothing when the limit passes.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (fill(deadline)) {
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{pidfd_, POLLIN, 0};
    if (pidfd_ < 0 || ::poll(&p, 1, int(std::max<int64_t>(0, left.count()))) != 1) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void terminate() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }

  const std::string& output() const { return all_; }

 private:
  bool fill(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    pending_.append(buffer, size_t(n));
    all_.append(buffer, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int pidfd_ = -1;
  std::string pending_;
  std::string all_;
};

// Reads "role port" lines until every wanted role has one.
std::map<std::string, uint16_t> read_ports(Child& child, const std::vector<std::string>& wanted) {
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

Bytes command_packet(uint32_t command, size_t size,
                     std::initializer_list<std::pair<size_t, uint32_t>> fields = {}) {
  Body b(size);
  b.u32(0, command);
  for (const auto& [offset, value] : fields) b.u32(offset, value);
  return b.packet();
}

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
    ASSERT_EQ(proxy.port(8), ports.at("im"));
  }  // the balancer script waits for this close

  RawClient im(ports.at("im"));
  ASSERT_TRUE(im.send(command_packet(5, 284, {{4, 1001}})));
  const auto login = answer(im, 6);
  EXPECT_EQ(login.body.size(), 283u);
  EXPECT_EQ(BodyView(login.body).u32(5 + 8), 77u);
  ASSERT_TRUE(im.send(command_packet(22, 9, {{4, 7001}})));
  const auto rooms_frame = answer(im, 23);
  const BodyView rooms(rooms_frame.body);
  EXPECT_EQ(rooms.port(14), 0);
  ASSERT_EQ(rooms.port(14 + 12), ports.at("room:live"));
  ASSERT_TRUE(im.send(command_packet(3, 97, {{4, 1001}})));
  EXPECT_EQ(BodyView(answer(im, 4).body).i32(8), 42);

  RawClient live(rooms.port(14 + 12));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(live.send(heart_packet()));
  ASSERT_TRUE(live.send(command_packet(62, 249, {{4, 1001}})));
  const auto entered = answer(live, 63);
  EXPECT_EQ(entered.header.room_id, 7001u);
  EXPECT_EQ(entered.body.size(), 504u);
  ASSERT_TRUE(live.send(command_packet(206, 8, {{4, 1001}})));
  EXPECT_EQ(BodyView(answer(live, 74).body).u16(4), 2);
  EXPECT_EQ(BodyView(answer(live, 166).body).text16(63), u"hello, room");
  ASSERT_TRUE(live.send(command_packet(64, 12, {{4, 1001}, {8, 31}})));
  ASSERT_TRUE(im.send(command_packet(7, 12, {{4, 1001}, {8, 77}})));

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
  const auto folder =
      std::filesystem::temp_directory_path() / ("fakepeer-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto file = folder / "broken.json";
    std::ofstream(file) << k.json;
    Child child({FAKESERVICE_PATH, "--script", file.string()});
    if (k.drive) {
      const auto ports = read_ports(child, {"im"});
      ASSERT_EQ(ports.count("im"), 1u) << child.output();
      RawClient im(ports.at("im"));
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
  Child child({FAKESERVICE_PATH, "--script", PEER_SCRIPTS_DIR "/login-chain.json", "--serve", "--room",
               "extra=0", "--http", "0"});
  const auto ports = read_ports(child, {"balancer", "im", "room:extra", "room:live", "http"});
  ASSERT_EQ(ports.size(), 5u) << child.output();
  EXPECT_EQ(RawClient::try_connect(ports.at("room:extra")), 0);
  EXPECT_EQ(RawClient::try_connect(ports.at("http")), 0);
  ASSERT_EQ(child.wait_exit(std::chrono::milliseconds(0)), std::nullopt);  // still serving
  child.terminate();
  const auto code = child.wait_exit(kWait);
  ASSERT_TRUE(code) << child.output();
  EXPECT_EQ(*code, 0) << child.output();
}

TEST(FakeServiceProgram, DemoServesEveryRoleUntilSigterm) {
  Child child({FAKESERVICE_PATH, "--demo", PEER_DEMO_DIR "/demo.json"});
  const std::vector<std::string> roles = {"balancer", "im", "room:7001", "room:7002", "http"};
  const auto ports = read_ports(child, roles);
  ASSERT_EQ(ports.size(), roles.size()) << child.output();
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
