/*
 * Checks how settings are looked up: a value from the INI text wins, then the built-in table of
 * defaults, then the fallback the caller passes. Most tests parse a short text or start from plain
 * defaults, then read values back through the typed getters. Parsing does not stop at a bad line
 * but records it with its line number, while a bad number shows only when it is read. The last two
 * tests touch state shared by the whole process, an environment variable and the current snapshot,
 * and each ends by clearing what it set.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A fresh directory for each test, removed with all its contents when the test's scope ends.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "chamberly-settings-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters in place, so it needs a mutable
    // buffer and not a temporary string.
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps line endings as given. The stream closes on return, so the text is on disk
// before the caller reads it.
void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

}  // namespace

// A file that does not exist is a normal case and not a problem to report.
TEST(Settings, MissingFileGivesTheDefaults) {
  TempDir dir;
  const auto s = platform::Settings::from_file(dir.path() / "nothing.ini");
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.string("Security", "AesKey"), "qzv");
  EXPECT_EQ(s.integer("Login", "BalancerPort1"), 18899);
  EXPECT_EQ(s.integer("Login", "BalancerPort2"), 18889);
  EXPECT_EQ(s.integer("Login", "BalancerPort3"), 18879);
  EXPECT_EQ(s.milliseconds("Timing", "HeartbeatPeriodMs"), 15000ms);
  EXPECT_EQ(s.milliseconds("Timing", "ConnectTimeoutMs"), 5000ms);
  EXPECT_EQ(s.milliseconds("Timing", "StallMs"), 100000ms);
  EXPECT_EQ(s.milliseconds("Timing", "HttpConnectTimeoutMs"), 10000ms);
  EXPECT_EQ(s.system_codepage(), "CP936");
  EXPECT_EQ(s.string("Sites", "MainSiteHost"), "");
  // Unknown keys give the caller's fallback.
  EXPECT_EQ(s.integer("Nowhere", "Nothing", -4), -4);
  EXPECT_FALSE(s.find("Nowhere", "Nothing").has_value());
}

// Walks the table itself, so a row added later is covered without a change here.
TEST(Settings, EveryDefaultRowIsReadBack) {
  const platform::Settings s;
  for (const auto& d : platform::setting_defaults()) {
    EXPECT_EQ(s.string(d.section, d.key), d.value) << d.section << "/" << d.key;
  }
}

// The text mixes letter case, blanks around the equals sign, a CR before one line feed and a
// hexadecimal number: 0x10 reads as 16 ms.
TEST(Settings, FileValuesWinAndKeysIgnoreCase) {
  const auto s = platform::Settings::from_string(
      "; a comment\n[login]\nbalancerhost1 = a.example\r\nBalancerPort1=1234\n[Timing]\nStallMs=0x10\n");
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.string("Login", "BalancerHost1"), "a.example");
  EXPECT_EQ(s.integer("LOGIN", "BALANCERPORT1"), 1234);
  // A key the file leaves out keeps its default even when its section is present.
  EXPECT_EQ(s.integer("Login", "BalancerPort2"), 18889);
  EXPECT_EQ(s.milliseconds("Timing", "StallMs"), 16ms);
}

TEST(Settings, MalformedLinesAreReportedAndSkipped) {
  const auto s = platform::Settings::from_string(
      "[Login]\nBalancerHost1=one\nthis line has no equals sign\n[broken\n=no key\nBalancerHost2=two\n");
  // Line numbers start at 1 and count good lines too: [Login] is 1 and the first host 2, so the
  // bad lines are 3, 4 and 5.
  ASSERT_EQ(s.problems().size(), 3u);
  EXPECT_EQ(s.problems()[0].line, 3);
  EXPECT_EQ(s.problems()[1].line, 4);
  EXPECT_EQ(s.problems()[2].line, 5);
  EXPECT_EQ(s.string("Login", "BalancerHost1"), "one");
  // The broken section header is skipped, so the key still lands in [Login].
  EXPECT_EQ(s.string("Login", "BalancerHost2"), "two");
}

TEST(Settings, KeyBeforeAnySectionIsAProblem) {
  // The last line has no line feed and must still be read.
  const auto s = platform::Settings::from_string("Orphan=1\n[A]\nB=2");
  ASSERT_EQ(s.problems().size(), 1u);
  EXPECT_EQ(s.problems()[0].line, 1);
  EXPECT_EQ(s.integer("A", "B"), 2);
}

TEST(Settings, UnparsableNumberFallsBackToTheDefault) {
  struct Case {
    const char* text;
    int64_t want;
  };
  // Trailing letters, an empty value and a number too large for 64 bits all give the table's
  // 18899. -5 is returned as it stands, since integer() checks only the form and not whether the
  // value makes sense as a port.
  const Case cases[] = {
      {"[Login]\nBalancerPort1=12x\n", 18899},
      {"[Login]\nBalancerPort1=\n", 18899},
      {"[Login]\nBalancerPort1=-5\n", -5},
      {"[Login]\nBalancerPort1=99999999999999999999\n", 18899},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Settings::from_string(c.text).integer("Login", "BalancerPort1"), c.want) << c.text;
  }
}

// The range check every timing setting goes through, on the dispatch tick
// (1-1000 ms, default 20).
TEST(Settings, PeriodsOutsideTheirRangeFallBackWithOneLine) {
  struct Case {
    const char* value;  // null: not in the file
    // The fallback differs from the table's 20 ms so that the result shows which one was used. A
    // rejected value gives way to the table's default first. The fallback is used only if that is
    // out of range too: with a minimum of 30, both 5 and 20 fail and 40 comes back.
    std::chrono::milliseconds min, max, fallback, want;
    bool reported;
  };
  const Case cases[] = {
      {nullptr, 1ms, 1000ms, 7ms, 20ms, false},   // the table's default
      {"1", 1ms, 1000ms, 7ms, 1ms, false},
      {"1000", 1ms, 1000ms, 7ms, 1000ms, false},
      {"0", 1ms, 1000ms, 7ms, 20ms, true},
      {"-20", 1ms, 1000ms, 7ms, 20ms, true},
      {"1001", 1ms, 1000ms, 7ms, 20ms, true},
      {"99999999999999999999", 1ms, 1000ms, 7ms, 20ms, true},
      {"twenty", 1ms, 1000ms, 7ms, 20ms, true},
      {nullptr, 30ms, 1000ms, 40ms, 40ms, true},  // the default itself outside: the fallback
      {"5", 30ms, 1000ms, 40ms, 40ms, true},
  };
  for (const auto& c : cases) {
    platform::Settings s;
    // with() returns a changed copy, so the result has to be assigned.
    if (c.value) s = s.with("Timing", "DispatchTickMs", c.value);
    ::testing::internal::CaptureStderr();
    const auto got = s.milliseconds_within("Timing", "DispatchTickMs", c.min, c.max, c.fallback);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string label = c.value ? c.value : "(default)";
    EXPECT_EQ(got, c.want) << label;
    if (c.reported) {
      // One line even when the value and the default are both rejected, as in the last case.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << ": " << err;
      EXPECT_NE(err.find("Timing/DispatchTickMs"), std::string::npos) << label << ": " << err;
    } else {
      EXPECT_EQ(err, "") << label;
    }
  }
  // An unknown key has no value to check: the fallback, silently.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::Settings().milliseconds_within("Timing", "NoSuchMs", 1ms, 9ms, 3ms), 3ms);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Settings, Booleans) {
  const auto s = platform::Settings::from_string("[B]\na=Yes\nb=off\nc=1\nd=maybe\n");
  EXPECT_TRUE(s.boolean("B", "a"));
  // The fallback passed is the opposite of the expected answer, so the result must come from the
  // file. For "maybe", which is no boolean, the fallback decides.
  EXPECT_FALSE(s.boolean("B", "b", true));
  EXPECT_TRUE(s.boolean("B", "c"));
  EXPECT_TRUE(s.boolean("B", "d", true));
  EXPECT_FALSE(s.boolean("B", "d", false));
}

TEST(Settings, EnvironmentVariableNamesTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "mine.ini";
  write(file, "[Security]\nAesKey=other\n");
  setenv("CHAMBERLY_SETTINGS", file.c_str(), 1);
  EXPECT_EQ(platform::settings_path(), file);
  const auto s = platform::Settings::from_file(platform::settings_path());
  EXPECT_EQ(s.string("Security", "AesKey"), "other");
  // Later tests in the same process would otherwise be sent to a file that is about to be deleted.
  unsetenv("CHAMBERLY_SETTINGS");
  EXPECT_EQ(platform::settings_path().filename(), "chamberly.ini");
}

TEST(Settings, ProcessWideSnapshotIsReplacedWhole) {
  const auto before = platform::settings();
  platform::replace_settings(platform::Settings().with("Security", "AesKey", "test-key"));
  EXPECT_EQ(platform::settings()->string("Security", "AesKey"), "test-key");
  // A reader that holds the old snapshot keeps it.
  EXPECT_EQ(before->string("Security", "AesKey"), before->find("Security", "AesKey").value());
  // The snapshot outlives this test, so plain defaults are put back for whatever runs next.
  platform::replace_settings(platform::Settings());
  EXPECT_EQ(platform::settings()->string("Security", "AesKey"), "qzv");
}
