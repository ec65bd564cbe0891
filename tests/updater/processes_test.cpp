#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>

#include "platform/Process.h"
#include "tests/common/TempDir.h"
#include "tests/support/ChildList.h"
#include "updater/core/Processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using namespace updater;

// Two copies of one program under the same file name in two folders.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"A", "B"}) {
      fs::create_directories(dir / folder);
      fs::copy_file(FAKE_CLIENT_PATH, dir / folder / "chamberly");
    }
    a = start(dir / "A" / "chamberly");
    b = start(dir / "B" / "chamberly");
  }
  void TearDown() override {
    for (pid_t p : {a, b}) {
      if (p > 0 && ::kill(p, SIGKILL) == 0) ::waitpid(p, nullptr, 0);
    }
  }
  static pid_t start(const fs::path& program) {
    const auto started = platform::start_process({program.string()});
    EXPECT_GT(started.pid, 0) << program;
    return started.pid;
  }
  // Whether the child ended by a signal (reaping it), or still runs.
  static bool ended(pid_t& p) {
    int status = 0;
    if (::waitpid(p, &status, 0) != p) return false;
    p = -1;
    return WIFSIGNALED(status);
  }
  static bool running(pid_t p) { return ::waitpid(p, nullptr, WNOHANG) == 0; }
  std::string real(const char* folder) const { return fs::canonical(dir / folder / "chamberly").string(); }

  TempDir dir;
  pid_t a = -1;
  pid_t b = -1;
};

TEST_F(Processes, FindsByFullPathAndPid) {
  // A started process may not have exec'd yet: wait for its executable.
  while (platform::process_executable(a) != real("A") || platform::process_executable(b) != real("B")) {
    ASSERT_TRUE(running(a) && running(b));
    ::sched_yield();
  }
  EXPECT_EQ(FindProcessPath(dir / "A" / "chamberly", 0), real("A"));
  EXPECT_EQ(FindProcessPath(dir / "A" / "chamberly", a), real("A"));
  EXPECT_EQ(FindProcessPath(dir / "A" / "chamberly", b), "");
  EXPECT_EQ(FindProcessPath(dir / "A" / ".." / "B" / "chamberly", 0), real("B"));
  EXPECT_EQ(FindProcessPath(dir / "A" / "CHAMBERLY", 0), "");  // exact comparison
  EXPECT_EQ(FindProcessPath("chamberly", 0), "");

  // Replaced on disk while it runs: still the same program path.
  fs::copy_file(FAKE_CLIENT_PATH, dir / "A" / "new");
  fs::rename(dir / "A" / "new", dir / "A" / "chamberly");
  EXPECT_EQ(FindProcessPath(dir / "A" / "chamberly", 0), real("A"));
}

TEST_F(Processes, KillsOnlyTheProgramAtThatPath) {
  while (platform::process_executable(a) != real("A") || platform::process_executable(b) != real("B")) {
    ASSERT_TRUE(running(a) && running(b));
    ::sched_yield();
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_FALSE(KillProcessByName(dir / "A" / "chamberly", b));
  EXPECT_FALSE(KillProcessByName(dir / "A" / "chamberly", 1));
  EXPECT_FALSE(KillProcessByName(dir / "A" / "chamberly", -1));
  // (self, 0) would rightly end other processes of this test program, such
  // as a parallel run of the next test: only the own pid is asked for.
  EXPECT_FALSE(KillProcessByName(self, ::getpid()));
  EXPECT_FALSE(platform::end_process(::getpid(), self));
  EXPECT_FALSE(platform::end_process(b, dir / "A" / "chamberly"));
  EXPECT_TRUE(running(a));
  EXPECT_TRUE(running(b));

  EXPECT_TRUE(KillProcessByName(dir / "A" / "chamberly", 0));
  EXPECT_TRUE(ended(a));
  EXPECT_TRUE(running(b));
  EXPECT_TRUE(KillProcessByName(dir / "B" / "chamberly", b));
  EXPECT_TRUE(ended(b));
  EXPECT_FALSE(KillProcessByName(dir / "B" / "chamberly", 0));  // none left
}

// A program the caller does not wait for is reaped when it ends: no child
// is left behind, not even as a zombie.
TEST(StartReaped, AProgramThatEndsLeavesNoChildAndAMissingOneIsAnError) {
  testing_support::TempDir dir;
  const auto program = dir / "quick";
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const auto started = platform::start_reaped({program.string()});
  ASSERT_GT(started.pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!testsupport::ChildrenOf(::getpid()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(testsupport::ChildrenOf(::getpid()).empty());
  const auto missing = platform::start_reaped({"/nonexistent/program"});
  EXPECT_EQ(missing.pid, -1);
  EXPECT_NE(missing.error, 0);
}

TEST(StartProcess, AMissingProgramIsAnError) {
  const auto started = platform::start_process({"/nonexistent/program"});
  EXPECT_EQ(started.pid, -1);
  EXPECT_NE(started.error, 0);
  EXPECT_EQ(platform::start_process({}).pid, -1);
}

}  // namespace
