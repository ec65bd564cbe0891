#include "common/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "tests/common/TempDir.h"

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

}  // namespace

TEST(AtomicFile, CreatesAndReplacesWithTheGivenMode) {
  TempDir dir;
  const auto target = dir / "users.dat";
  struct Case {
    std::string_view contents;
    mode_t mode;
  };
  // umask may clear bits of 0644 but never adds any; 0600 stays 0600.
  const Case cases[] = {{"first", 0600}, {"", 0600}, {"second, longer than the first", 0600}};
  for (const auto& c : cases) {
    WriteFileAtomic(target, as_bytes(c.contents), c.mode);
    EXPECT_EQ(read_bytes(target), c.contents);
    EXPECT_EQ(mode_of(target), c.mode);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"users.dat"});
  }
}

TEST(AtomicFile, FailureBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const auto target = dir / "config.xml";
  write_bytes(target, std::string_view("old bytes\0\x01\x02", 12));
  const std::string before = read_bytes(target);
  std::filesystem::path seen;
  EXPECT_THROW(WriteFileAtomic(target, as_bytes("new contents"), 0600,
                               [&](const std::filesystem::path& temp) {
                                 seen = temp;
                                 // The temporary copy is complete and beside the target.
                                 EXPECT_EQ(temp.parent_path(), dir.path());
                                 EXPECT_EQ(read_bytes(temp), "new contents");
                                 EXPECT_EQ(mode_of(temp), 0600u);
                                 throw std::runtime_error("injected");
                               }),
               std::runtime_error);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(read_bytes(target), before);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"config.xml"});
}

TEST(AtomicFile, ARenameThatFailsRemovesTheTemporary) {
  TempDir dir;
  // A non-empty folder where the file should go: the rename itself fails.
  write_bytes(dir / "target" / "inside", "x");
  EXPECT_THROW(WriteFileAtomic(dir / "target", as_bytes("data"), 0600), std::system_error);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"target"});
  EXPECT_EQ(read_bytes(dir / "target" / "inside"), "x");
}

TEST(AtomicFile, AMissingFolderFails) {
  TempDir dir;
  EXPECT_THROW(WriteFileAtomic(dir / "no" / "file", as_bytes("data"), 0600), std::system_error);
  EXPECT_TRUE(dir.names().empty());
}

TEST(AtomicFile, TemporaryNamesDoNotCollide) {
  TempDir dir;
  std::vector<std::filesystem::path> temps;
  for (int i = 0; i < 20; ++i) {
    WriteFileAtomic(dir / "f", as_bytes("x"), 0600,
                    [&](const std::filesystem::path& t) { temps.push_back(t); });
  }
  std::sort(temps.begin(), temps.end());
  EXPECT_EQ(std::adjacent_find(temps.begin(), temps.end()), temps.end());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
}
