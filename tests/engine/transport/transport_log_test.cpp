// The file writer of the transport log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/transport/TransportLog.h"

namespace transport {
namespace {

// The newline is stripped from each line, and a file that can't be opened yields an empty vector.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FileTransportLog, AppendsStampedLinesAndCreatesTheFolder) {
  // The process id in the name keeps test processes running at the same time apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("transport_log_test_" + std::to_string(::getpid()));
  // The writer appends, so lines left by an earlier run with the same id would upset the count of
  // three.
  std::filesystem::remove_all(dir);
  const auto file = dir / "Log" / "transport.log";
  {
    FileTransportLog log(file);
    log.Write(LogLevel::kMessage, "OnReConnectRoom(1)");
    log.Write(LogLevel::kError, "数据包超过最大值[2000]");
  }
  FileTransportLog again(file);  // a second writer appends
  again.Write(LogLevel::kDebug, "third");

  // `again` is still open here, so its line must reach the file without waiting for the
  // destructor.
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 3u);
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  \[(message|error|debug)\] .*$)");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, stamp)) << l;
  EXPECT_TRUE(lines[0].ends_with("[message] OnReConnectRoom(1)"));
  EXPECT_TRUE(lines[1].ends_with("[error] 数据包超过最大值[2000]"));
  EXPECT_TRUE(lines[2].ends_with("[debug] third"));
  std::filesystem::remove_all(dir);
}

TEST(FileTransportLog, UnwritableFileLosesLinesQuietly) {
  // Folders can't be created under /proc, so opening fails even for root.
  FileTransportLog log("/proc/no/such/folder/transport.log");
  log.Write(LogLevel::kMessage, "dropped");
  EXPECT_FALSE(std::filesystem::exists(log.file()));
}

TEST(FileTransportLog, DefaultFileIsInTheProgramFolder) {
  // Only the path is examined; no writer is opened on it.
  const auto file = default_transport_log_file();
  EXPECT_EQ(file.filename(), "transport.log");
  EXPECT_EQ(file.parent_path().filename(), "Log");
}

}  // namespace
}  // namespace transport
