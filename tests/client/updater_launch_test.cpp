// Starting the updater beside the client: its command line, its descriptors,
// and a missing updater.
#include "client/shell/UpdaterLaunch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <thread>

#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/updater/UpdateHarness.h"
#include "updater/core/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// What the stub writes into the pipe `fd` until it ends (it runs detached
// from us, so its end shows as the pipe's). Empty after 30 s of nothing.
std::string ReadUntilEnd(int fd) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return {};
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno != EAGAIN && errno != EINTR) {
      return {};
    }
  }
}

// Whether any process of ours runs `program`.
bool RunsProgram(const fs::path& program) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    if (fs::read_symlink(e.path() / "exe", link_ec) == program) return true;
  }
  return false;
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // The daily log of a missing start goes to a folder of the test's own.
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir_.path().string()));
    ::setenv("UPDATE_STUB_OUT", (dir_ / "out").c_str(), 1);
    testing_support::write_bytes(dir_ / "chamberly", "");
  }
  void TearDown() override {
    ::unsetenv("UPDATE_STUB_OUT");
    platform::replace_settings(platform::Settings());
  }
  TempDir dir_;
};

TEST_F(Updater, TheCommandLineEndsWithOneOneAndAnEmptyArgument) {
  const auto args = client::UpdaterArguments("/p/update", u"Ovra直播升级", "/p/chamberly", u"http://h/Version.txt");
  EXPECT_EQ(args, (std::vector<std::string>{"/p/update", "Ovra直播升级", "/p/chamberly", "http://h/Version.txt", "1",
                                            "1", ""}));
}

TEST_F(Updater, TheUpdaterGetsSevenArgumentsAndOnlyTheStandardDescriptors) {
  fs::create_symlink(platform::executable_folder() / "update_stub", dir_ / "update");
  // A descriptor without close-on-exec, as libraries leave their sockets.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  ASSERT_EQ(::mkfifo((dir_ / "out").c_str(), 0600), 0);
  const int pipe = ::open((dir_ / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  EXPECT_TRUE(client::RunUpdater(u"Ovra直播升级", dir_ / "chamberly", u"http://127.0.0.1:1/Version.txt"));
  ::close(leaked);
  const std::string argv = ReadUntilEnd(pipe);
  ::close(pipe);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (argv[i] == '\0') {
      parts.push_back(argv.substr(start, i - start));
      start = i + 1;
    }
  }
  ASSERT_EQ(parts.size(), 7u);
  EXPECT_EQ(parts[1], "Ovra直播升级");
  EXPECT_EQ(parts[2], (dir_ / "chamberly").string());
  EXPECT_EQ(parts[3], "http://127.0.0.1:1/Version.txt");
  EXPECT_EQ(parts[4], "1");
  EXPECT_EQ(parts[5], "1");
  EXPECT_EQ(parts[6], "");
  EXPECT_EQ(testing_support::read_bytes(dir_ / "out.fds"), "0\n1\n2\n");
}

TEST_F(Updater, NoUpdaterBesideTheClientStartsNothing) {
  EXPECT_FALSE(client::RunUpdater(u"Ovra直播升级", dir_ / "chamberly", u"http://h/Version.txt"));
  fs::create_directory(dir_ / "update");  // a folder is not a program
  EXPECT_FALSE(client::RunUpdater(u"Ovra直播升级", dir_ / "chamberly", u"http://h/Version.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// The real updater, copied beside a client as an installation has it: the
// client's start hands it the list's address and it installs the list's
// new file into the client's folder on its own.
TEST_F(Updater, TheRealUpdaterBesideTheClientInstallsTheListsNewFile) {
  fakepeer::HttpFixture http;
  http.put_file("new.txt", "brand new");
  http.script("Version.txt", {.body = testing_support::list_text(
                                  2, {{"", "new.txt", http.base_url() + "/files/new.txt",
                                       testing_support::md5_of("brand new"), "9"}})});
  testing_support::write_bytes(dir_ / "chamberly", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir_ / "chamberly", fs::perms(0755));
  // The updater with what it loads from its own folder.
  for (const char* name : {"update", "unzlib32.dll", "libplatform.so"}) {
    fs::copy_file(platform::executable_folder() / name, dir_ / name);
  }
  // The updater's own settings: no waits between its steps.
  testing_support::write_bytes(dir_ / "update.ini",
                               "[Updater]\nDownloadWaitMs=0\nInstallWaitMs=0\nReadTimeoutMs=3000\n");
  ::setenv("CHAMBERLY_SETTINGS", (dir_ / "update.ini").c_str(), 1);
  const bool started = client::RunUpdater(u"Ovra直播升级", dir_ / "chamberly",
                                          platform::from_utf8(http.script_url("Version.txt")));
  ::unsetenv("CHAMBERLY_SETTINGS");
  ASSERT_TRUE(started);
  // It runs detached from us: wait until its list is saved and it ended
  // (no process runs the program of the folder any more).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!fs::exists(dir_ / "Version.txt") || RunsProgram(dir_ / "update")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(RunsProgram(dir_ / "update"));
  EXPECT_EQ(testing_support::read_bytes(dir_ / "new.txt"), "brand new");
  EXPECT_EQ(updater::LoadConfig(dir_ / "Version.txt").version(), 2);
  size_t list_gets = 0;
  for (const auto& r : http.requests("/s/Version.txt")) list_gets += r.method == "GET" ? 1 : 0;
  EXPECT_EQ(list_gets, 1u);
}

}  // namespace
