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

#include "platform/Folders.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"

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

}  // namespace
