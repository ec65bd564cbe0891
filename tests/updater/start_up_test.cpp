/*
 * Checks how the updater gets from its command line to an update context: the lock name made from
 * a program path, the process id argument, and StartUp() run against a scripted HTTP server.
 * args() puts the program path first, so the strings a test lists are arguments 1 onward. A null
 * result from StartUp() means the run ended early, and the recorded requests show whether the
 * server was asked before that. A context that does come back can be handed to Finish(), which
 * clears the temporary files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/NamedObjects.h"
#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/updater/UpdateHarness.h"
#include "updater/core/StartUp.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using namespace testing_support;
using namespace updater;

TEST(InstanceNames, EveryOtherByteIsPercentEncoded) {
  // Encoding goes by byte: 升 is three bytes in UTF-8 and gives three escapes. '~' is escaped too.
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/opt/a b/update", "%2Fopt%2Fa%20b%2Fupdate"},
      {"~", "%7E"},
      {"升", "%E5%8D%87"},
      {"Az09-._", "Az09-._"},
      {"C:\\x", "C%3A%5Cx"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstanceName(c.path), c.name) << c.path;
}

TEST(InstanceNames, LongPathsAreHashedToAUsableName) {
  // Percent-encoded in full this path would take 254 characters, as each folder 升级程序 with its
  // slash takes 39; the limit checked below is 200.
  const std::string deep = "/home/" + std::string(40, 'a') + "/升级程序/升级程序/升级程序/升级程序/升级程序/update";
  // Differs in the last byte only, so a name that was merely cut short would be the same for both.
  const std::string other = deep.substr(0, deep.size() - 1) + "x";
  const std::string name = InstanceName(deep);
  EXPECT_LE(name.size(), 200u);
  EXPECT_NE(name, InstanceName(other));
  EXPECT_FALSE(platform::user_object_name(name).empty());
  platform::InstanceLock lock;
  EXPECT_TRUE(lock.hold(name));
}

TEST(ProcessIds, TrimmedDecimalOrZero) {
  // Text after the digits makes the whole argument 0, while a negative number passes through as it
  // is.
  const struct {
    const char* text;
    int64_t pid;
  } cases[] = {{"", 0}, {"abc", 0}, {" 42 ", 42}, {"12x", 0}, {"9223372036854775807", INT64_MAX}, {"-5", -5}};
  for (const auto& c : cases) EXPECT_EQ(ReadProcessId(c.text), c.pid) << c.text;
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", (dir / "prog").string()));
    fs::create_directories(install);
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  std::vector<std::string> args(std::vector<std::string> tail) {
    tail.insert(tail.begin(), program.string());
    return tail;
  }

  TempDir dir;
  fs::path install = dir / "app";
  fs::path program = dir / "prog" / "update";
  HttpFixture http;
};

TEST_F(StartUpTest, EarlyEnds) {
  // Four arguments.
  EXPECT_EQ(StartUp(args({"Demo", (install / "c").string(), http.script_url("Version.txt"), "1"}), program),
            nullptr);
  // A missing install folder: nothing is created, nothing asked.
  const fs::path missing = dir / "gone" / "c";
  EXPECT_EQ(StartUp(args({"Demo", missing.string(), http.script_url("Version.txt"), "1", "1"}), program), nullptr);
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_TRUE(http.requests().empty());
  // Another updater from the same path holds the lock.
  platform::InstanceLock other;
  // Has to be the name StartUp() derives from the same program path, or the two locks would not
  // meet.
  ASSERT_TRUE(other.hold(InstanceName(program.string())));
  // With a list ready to serve, the held lock is what explains the null result, and the empty
  // request log shows the lock is tried before the server is asked.
  http.script("Version.txt", {.body = list_text(2, {})});
  EXPECT_EQ(StartUp(args({"Demo", (install / "c").string(), http.script_url("Version.txt"), "1", "1"}), program),
            nullptr);
  EXPECT_TRUE(http.requests().empty());
  // A copy at another path is not excluded.
  EXPECT_NE(StartUp(args({"Demo", (install / "c").string(), http.script_url("Version.txt"), "1", "1"}),
                    dir / "elsewhere" / "update"),
            nullptr);
}

TEST_F(StartUpTest, ArgumentsOfAListedUpdate) {
  http.script("Version.txt", {.body = list_text(2, {})});
  const struct {
    std::vector<std::string> tail;  // arguments 4 to 6
    bool automatic;
    int64_t pid;
  } cases[] = {
      {{"1", "1"}, true, 0},      {{"1", " 1 ", ""}, true, 0}, {{"0", "0", "abc"}, false, 0},
      {{"1", "2", " 77 "}, false, 77},
  };
  for (const auto& c : cases) {
    std::vector<std::string> a = {"  Demo ", " " + (install / "c").string() + " ", http.script_url("Version.txt")};
    a.insert(a.end(), c.tail.begin(), c.tail.end());
    const auto context = StartUp(args(a), program);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->update_listed);
    EXPECT_EQ(context->app_name, "Demo");
    EXPECT_EQ(context->client_path, install / "c");
    EXPECT_EQ(context->install_folder, install);
    EXPECT_EQ(context->temp_folder, install / "TempFiles");
    EXPECT_EQ(context->automatic, c.automatic);
    EXPECT_EQ(context->pid, c.pid);
  }
}

TEST_F(StartUpTest, NoUpdateStillDeletesTempFiles) {
  // The installed list equals the served one, so no update is listed, yet a context still comes
  // back for Finish() to work on.
  write_bytes(install / "Version.txt", list_text(3, {}));
  write_bytes(install / "TempFiles" / "old1.~tmp", "x");
  http.script("Version.txt", {.body = list_text(3, {})});
  const auto context =
      StartUp(args({"Demo", (install / "c").string(), http.script_url("Version.txt"), "1", "1"}), program);
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(context->update_listed);
  Finish(*context);
  EXPECT_FALSE(fs::exists(install / "TempFiles"));
}

}  // namespace
