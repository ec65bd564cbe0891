#include "common/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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

namespace {

// A child writing `target` that parks between the temporary write and the
// rename; kill() ends it there as a crash would, release() lets it exit
// without renaming.
class ParkedWriter {
 public:
  explicit ParkedWriter(const std::filesystem::path& target) {
    EXPECT_EQ(::pipe(ready_), 0);
    EXPECT_EQ(::pipe(go_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready_[0]);
      ::close(go_[1]);
      try {
        WriteFileAtomic(target, as_bytes("parked"), 0600, [this](const std::filesystem::path&) {
          char c = 'r';
          (void)!::write(ready_[1], &c, 1);
          (void)!::read(go_[0], &c, 1);  // returns when the parent closes its end
          ::_exit(0);
        });
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(ready_[1]);
    ::close(go_[0]);
    char c = 0;
    EXPECT_EQ(::read(ready_[0], &c, 1), 1);  // its temporary file is complete
    ::close(ready_[0]);
  }
  ParkedWriter(const ParkedWriter&) = delete;
  ParkedWriter& operator=(const ParkedWriter&) = delete;
  ~ParkedWriter() { release(); }
  pid_t pid() const { return pid_; }
  void kill() {
    ASSERT_GT(pid_, 0);
    ::kill(pid_, SIGKILL);
    const int status = reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  void release() {
    if (pid_ <= 0) return;
    const int status = reap();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

 private:
  int reap() {
    ::close(go_[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    return status;
  }

  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

std::string temp_of(std::string_view target, long pid, std::string_view rest) {
  return "." + std::string(target) + ".tmp-" + std::to_string(pid) + std::string(rest);
}

}  // namespace

TEST(AtomicFile, TemporariesOfDeadWritersAreRemovedByTheNextWrite) {
  TempDir dir;
  const auto target = dir / "config.xml";
  write_bytes(target, "old");
  std::vector<pid_t> dead;
  {
    // Each starts while the ones before are parked alive, so none removes
    // another's temporary file; then all die before their rename.
    ParkedWriter writers[3]{ParkedWriter(target), ParkedWriter(target), ParkedWriter(target)};
    for (ParkedWriter& w : writers) {
      dead.push_back(w.pid());
      w.kill();
    }
  }
  ASSERT_EQ(dir.names().size(), 4u);  // the target and three orphaned temporaries
  EXPECT_EQ(read_bytes(target), "old");

  ParkedWriter live(target);
  const std::string parked = temp_of("config.xml", live.pid(), "");
  // Our own pid: another thread's write in flight.
  const std::string own = temp_of("config.xml", ::getpid(), "-999999-1");
  write_bytes(dir / own, "in flight");
  const long gone = dead.front();
  const long never = 99999999;  // above any pid_max: no such process
  write_bytes(dir / temp_of("config.xml", never, "-1-2"), "orphan");
  // Names that are not this target's temporary files, with a dead pid.
  const std::vector<std::string> others = {
      temp_of("users.dat", gone, "-1-2"),
      temp_of("config.xml", gone, "-1-2.bak"),
      temp_of("config.xml", gone, "-1"),
      temp_of("config.xml", gone, "-a-2"),
      temp_of("config.xml", gone, "-1-2-3"),
      temp_of("config.xml.bak", gone, "-1-2"),
      temp_of("config.xml", gone, "-1-"),
      temp_of("config.xml", gone, "-1-2").substr(1),
      ".config.xml.tmp-0" + std::to_string(gone) + "-1-2",
  };
  for (const std::string& n : others) write_bytes(dir / n, "keep");
  // Not regular files: a link (never followed) and a folder.
  const std::string link = temp_of("config.xml", gone, "-5-6");
  const std::string folder = temp_of("config.xml", gone, "-7-8");
  write_bytes(dir / "outside", "linked");
  std::filesystem::create_symlink(dir / "outside", dir / link);
  std::filesystem::create_directory(dir / folder);

  WriteFileAtomic(target, as_bytes("new"), 0600);
  EXPECT_EQ(read_bytes(target), "new");
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"config.xml", own, link, folder, "outside"});
  std::vector<std::string> names = dir.names();
  // The parked writer's temporary name ends in its counter and random bits.
  const auto at = std::find_if(names.begin(), names.end(),
                               [&](const std::string& n) { return n.starts_with(parked + "-"); });
  ASSERT_NE(at, names.end()) << "the live writer's temporary file went";
  const std::string parked_name = *at;
  names.erase(at);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(read_bytes(dir / "outside"), "linked");
  EXPECT_EQ(read_bytes(dir / own), "in flight");

  // Once that writer is gone, its temporary file goes with the next write.
  live.release();
  WriteFileAtomic(target, as_bytes("newer"), 0600);
  EXPECT_EQ(read_bytes(target), "newer");
  EXPECT_FALSE(std::filesystem::exists(dir / parked_name));
  EXPECT_TRUE(std::filesystem::exists(dir / own));
}
