/*
 * Checks the daily log file and the debug output that a marker file switches on. The log tests
 * drive DailyLog with a manual clock and a temporary folder, then read the file back and split it
 * into lines. Dates are built as local time, since file names and stamps are expected in local
 * time. The debug tests create and remove the marker between calls to show that it is looked up
 * anew each time.
 */
#include "client/base/DailyLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/common/TempDir.h"

using testing_support::read_bytes;
using testing_support::TempDir;

namespace {

// Takes the calendar month and day as written, while tm counts years from 1900 and months from 0.
// A tm_isdst of -1 lets mktime work out daylight saving; a fixed 0 could shift the hour in summer.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour = 12) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&tm));
}

// Splits on CRLF and drops the line ends. Text left after the last CRLF is reported as a failure,
// so a line cut short cannot pass unnoticed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "text after the last CRLF";
  return out;
}

}  // namespace

TEST(DailyLog, FileIsNamedByMonthAndDayWithoutLeadingZeros) {
  TempDir dir;
  platform::ManualClock clock(0, local_time(2025, 12, 31));
  client::DailyLog log(dir.path(), clock);
  // The file already exists when the log first writes to it, so the old line survives only if the
  // log appends.
  testing_support::write_bytes(dir / "12-31.log", "[earlier year] old line\r\n");
  log.write("new line");
  // The same log object must pick its file from the clock at each write, not once at construction.
  clock.set_now(local_time(2026, 3, 7));
  log.write("march");

  EXPECT_EQ(dir.names(), (std::vector<std::string>{"12-31.log", "3-7.log"}));
  const auto dec = lines_of(read_bytes(dir / "12-31.log"));
  ASSERT_EQ(dec.size(), 2u);
  EXPECT_EQ(dec[0], "[earlier year] old line");
  // lines_of has removed the CRLF that daily_log_line adds, so the expected line is cut to the
  // same length.
  EXPECT_EQ(dec[1], client::daily_log_line(local_time(2025, 12, 31), "new line").substr(0, dec[1].size()));
  EXPECT_TRUE(dec[1].ends_with("] new line"));
  const auto mar = lines_of(read_bytes(dir / "3-7.log"));
  ASSERT_EQ(mar.size(), 1u);
  EXPECT_TRUE(mar[0].ends_with("] march"));
}

TEST(DailyLog, LineIsBracketedLocaleTimeThenTextThenCrLf) {
  const auto when = local_time(2026, 3, 7, 9);
  const std::string line = client::daily_log_line(when, "text");
  ASSERT_EQ(line.front(), '[');
  EXPECT_TRUE(line.ends_with("] text\r\n")) << line;
  // Cuts out what lies between the brackets. With a 17-character stamp the line has 26 characters,
  // the tail 8 and the opening bracket 1, which leaves 17.
  const std::string stamp = line.substr(1, line.size() - std::string("] text\r\n").size() - 1);
  // The stamp holds the date and the time; in the C locale "%x %X" is "03/07/26 09:00:00".
  EXPECT_NE(stamp.find("09"), std::string::npos) << stamp;
  EXPECT_NE(stamp.find(' '), std::string::npos) << stamp;
}

TEST(DailyLog, MissingFolderIsMadeAndUnwritableFolderLosesTheLineQuietly) {
  TempDir dir;
  platform::ManualClock clock(0, local_time(2026, 3, 7));
  client::DailyLog nested(dir / "a" / "b", clock);
  nested.write("made");
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "3-7.log"));

  // A regular file where the folder should be: nothing can be created there.
  testing_support::write_bytes(dir / "blocker", "x");
  client::DailyLog blocked(dir / "blocker" / "sub", clock);
  EXPECT_NO_THROW(blocked.write("lost"));
  EXPECT_FALSE(std::filesystem::exists(dir / "blocker" / "sub"));
}

TEST(DailyLog, EightThreadsWriteWholeLines) {
  TempDir dir;
  platform::ManualClock clock(0, local_time(2026, 3, 7));
  client::DailyLog log(dir.path(), clock);
  constexpr int kThreads = 8, kLines = 1000;
  // Holds the threads until all eight have started, so that their writes really overlap.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::string text = "thread " + std::to_string(t) + " " + std::string(200, char('a' + t));
      for (int i = 0; i < kLines; ++i) log.write(text);
    });
  }
  for (auto& th : threads) th.join();
  const auto lines = lines_of(read_bytes(dir / "3-7.log"));
  ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
  std::vector<int> per_thread(kThreads);
  for (const auto& l : lines) {
    const size_t at = l.find("] thread ");
    ASSERT_NE(at, std::string::npos) << l;
    // The searched text is 9 characters long, so the thread's number follows at once. One digit is
    // enough for numbers 0 to 7.
    const int t = l[at + 9] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // Thread 2 writes 200 times the letter c, so a line mixed from two threads would end in the
    // wrong letters or the wrong length.
    EXPECT_TRUE(l.ends_with(" " + std::string(200, char('a' + t)))) << l;
    ++per_thread[t];
  }
  for (int n : per_thread) EXPECT_EQ(n, kLines);
}

TEST(DebugOut, WritesWhileTheMarkerExistsTestedPerCall) {
  TempDir dir;
  const auto marker = dir / "Debug.txt";
  std::ostringstream out;
  client::debug_out_to(out, marker, u"before");
  testing_support::write_bytes(marker, "");
  client::debug_out_to(out, marker, u"中 shown");
  std::filesystem::remove(marker);
  client::debug_out_to(out, marker, u"after");
  EXPECT_EQ(out.str(), "中 shown\n");
}

TEST(DebugOut, LooksForDebugTxtInTheCurrentDirectory) {
  TempDir dir;
  // The current directory belongs to the whole process, so it is put back before the temporary
  // folder goes and before later tests run.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  testing::internal::CaptureStdout();
  testing_support::write_bytes(dir / "Debug.txt", "");
  client::DebugOut(u"one");
  std::filesystem::remove(dir / "Debug.txt");
  client::DebugOut(u"two");
  const std::string got = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(old);
  EXPECT_EQ(got, "one\n");
}
