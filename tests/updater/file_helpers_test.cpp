/*
 * Exercises the file work of an update on a real temporary folder: digests and sizes, deleting,
 * moving aside, copying with progress, and InstallFile, which puts a new file in the place of an
 * old one. InstallFile takes its steps through a FileOps object, and two subclasses here use that
 * to make a step fail or to end the process around the rename, while the remaining steps stay
 * real. After such a break the tests look at the target, which must hold the old or the new
 * content whole, and at what was left around it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/TempDir.h"
#include "updater/core/FileHelpers.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

// The mask keeps the permission, set-id and sticky bits and drops the file type. A file that
// cannot be examined gives 0, which matches none of the modes expected here.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileHelpers, Md5AndSizeOnlyOfReadableRegularFiles) {
  TempDir dir;
  write_bytes(dir / "abc", "abc");
  write_bytes(dir / "empty", "");
  // Opening a FIFO for reading blocks until a writer appears, so a helper that opened it that way
  // before looking at its type would hang this test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  EXPECT_EQ(GetFileMD5(dir / "abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetFileMD5(dir / "empty"), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(GetLocalFileSize(dir / "abc"), 3);
  for (const char* name : {"fifo", "folder", "missing"}) {
    EXPECT_EQ(GetFileMD5(dir / name), "Error") << name;
    EXPECT_EQ(GetLocalFileSize(dir / name), -1) << name;
  }
}

// Deleting something that is not there counts as success for files and folders alike, so a
// clean-up can be repeated.
TEST(FileHelpers, DeleteFilesAndTrees) {
  TempDir dir;
  write_bytes(dir / "outside" / "keep", "k");
  write_bytes(dir / "tree" / "a" / "b", "x");
  fs::create_directory_symlink(dir / "outside", dir / "tree" / "link");
  EXPECT_TRUE(DeleteLocalFile(dir / "missing"));
  write_bytes(dir / "f", "x");
  EXPECT_TRUE(DeleteLocalFile(dir / "f"));
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_FALSE(DeleteLocalFile(dir / "tree"));  // a folder is no file
  EXPECT_TRUE(DeleteDirectory(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(read_bytes(dir / "outside" / "keep"), "k");  // the link was not followed
  EXPECT_TRUE(DeleteDirectory(dir / "tree"));
}

TEST(FileHelpers, RemoveOldFileMovesWhatCannotBeDeletedAside) {
  TempDir dir;
  write_bytes(dir / "plain.bin", "x");
  EXPECT_TRUE(RemoveOldFile(dir / "plain.bin", dir / "TempFiles"));
  EXPECT_FALSE(fs::exists(dir / "plain.bin"));

  // A folder with contents cannot be deleted as a file: it is moved, twice
  // under distinct names.
  for (int round = 0; round < 2; ++round) {
    write_bytes(dir / "Client.exe" / "inner", "x");
    EXPECT_TRUE(RemoveOldFile(dir / "Client.exe", dir / "TempFiles"));
    EXPECT_FALSE(fs::exists(dir / "Client.exe"));
  }
  // The order of a directory listing is unspecified, so only the number and form of the names are
  // checked. Two entries also show that plain.bin was deleted and not moved here.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "TempFiles")) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 2u);
  for (const auto& n : names) {
    ASSERT_TRUE(n.starts_with("Client") && n.ends_with(".~tmp")) << n;
    // Cuts off "Client" (6 characters) and ".~tmp" (5). A name such as Client123.~tmp has 14
    // characters, which leaves 14 - 6 - 5 = 3 digits.
    const std::string digits = n.substr(6, n.size() - 6 - 5);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << n;
  }
}

TEST(FileHelpers, CopyReportsProgressPerFiveBlocks) {
  TempDir dir;
  using Calls = std::vector<std::pair<int, int64_t>>;
  // Kind 0 opens the copy, kind 1 reports a percentage after every fifth block of 1 MiB, and kind
  // 2 closes it. For 12 MiB that is 5/12 = 41 and 10/12 = 83, rounded down; the last two blocks
  // bring no report of their own. An empty file has no kind 1 at all.
  const struct {
    size_t size;
    Calls calls;
  } cases[] = {
      {0, {{0, 100}, {2, 100}}},
      {5u << 20, {{0, 100}, {1, 100}, {2, 100}}},
      {12u << 20, {{0, 100}, {1, 41}, {1, 83}, {2, 100}}},
  };
  for (const auto& c : cases) {
    std::string data(c.size, 'q');
    // The marks are 4093 bytes apart, which does not divide a block, so they fall at other offsets
    // in each block and a lost or swapped block shows.
    for (size_t i = 0; i < data.size(); i += 4093) data[i] = char(i);
    write_bytes(dir / "src", data);
    write_bytes(dir / "dst", std::string(20, 'z'));  // cut first
    Calls calls;
    // The call is recorded before the throw, so the later entries prove that one failing report
    // stops neither the copy nor the reports after it.
    ASSERT_TRUE(CopyFileWithProgress(dir / "src", dir / "dst", [&](uint8_t k, int64_t v) {
      calls.emplace_back(k, v);
      throw 1;  // swallowed
    }));
    EXPECT_EQ(calls, c.calls) << c.size;
    EXPECT_EQ(read_bytes(dir / "dst"), data);
  }
  EXPECT_FALSE(CopyFileWithProgress(dir / "missing", dir / "dst", {}));
}

// Fails or records one step of an install.
class FaultyOps : public FileOps {
 public:
  std::string fail;  // "copy", "sync", "rename", "exdev"
  // Counts failed calls as well, which lets "exdev" fail the first rename only and leave the
  // second to the real one.
  int renames = 0;
  bool Copy(const fs::path& f, const fs::path& t, const CopyProgress& p, const IdleHook& i) override {
    return fail != "copy" && FileOps::Copy(f, t, p, i);
  }
  bool Sync(const fs::path& f) override { return fail != "sync" && FileOps::Sync(f); }
  // The result is an error number itself, not -1 with errno set.
  int Rename(const fs::path& f, const fs::path& t) override {
    ++renames;
    if (fail == "rename") return EACCES;
    if (fail == "exdev" && renames == 1) return EXDEV;
    return FileOps::Rename(f, t);
  }
};

class Install : public ::testing::Test {
 protected:
  InstallResult install(const std::string& bytes, int64_t size, const std::string& md5, FileOps* ops = nullptr) {
    write_bytes(dir / "Update" / "new", bytes);
    return InstallFile(dir / "Update" / "new", target, size, md5, temp, {}, ops);
  }
  // The temporary folder may never have been created, which is as good as empty.
  bool temp_empty() const { return !fs::exists(temp) || fs::is_empty(temp); }

  TempDir dir;
  fs::path target = dir / "app" / "prog";
  fs::path temp = dir / "app" / "TempFiles";
};

// An existing target passes its mode on. A new one gets 0755 when its content starts like a script
// or an ELF program and 0644 otherwise: "#x" lacks the "!" and stays plain data.
TEST_F(Install, KeepsTheModeOfTheOldTargetAndGivesProgramsExecution) {
  write_bytes(target, "old");
  ::chmod(target.c_str(), 0750);
  ASSERT_EQ(install("abc", 3, "900150983CD24FB0D6963F7D28E17F72"), InstallResult::Installed);
  EXPECT_EQ(read_bytes(target), "abc");
  EXPECT_EQ(mode_of(target), 0750u);

  // The ELF literal is split after \x7f because the E would otherwise be read as another hex
  // digit. Size 0 is accepted for these non-empty files, so 0 means the size is not compared.
  const struct {
    const char* name;
    std::string bytes;
    mode_t mode;
  } fresh[] = {{"script", "#!/bin/sh\n", 0755}, {"elf", std::string("\x7f" "ELF\2\1", 6), 0755}, {"data", "#x", 0644}};
  for (const auto& f : fresh) {
    target = dir / "app" / f.name;
    ASSERT_EQ(install(f.bytes, 0, ""), InstallResult::Installed) << f.name;
    EXPECT_EQ(mode_of(target), f.mode) << f.name;
  }
  EXPECT_TRUE(temp_empty());
}

TEST_F(Install, LowerCaseMd5IsAccepted) {
  EXPECT_EQ(install("abc", 3, "900150983cd24fb0d6963f7d28e17f72"), InstallResult::Installed);
  EXPECT_EQ(read_bytes(target), "abc");
}

TEST_F(Install, AFailedStepLeavesTheTargetAndNoCopy) {
  // The first two rows fail the check of the copy: "abc" has 3 bytes, not 4, and the digest
  // differs in its last digit. Only a failed rename is reported as NotReplaceable.
  const struct {
    std::string fail;
    int64_t size;
    const char* md5;
    InstallResult result;
  } cases[] = {
      {"", 4, "", InstallResult::CopyFailed},
      {"", 3, "900150983CD24FB0D6963F7D28E17F70", InstallResult::CopyFailed},
      {"copy", 3, "", InstallResult::CopyFailed},
      {"sync", 3, "", InstallResult::CopyFailed},
      {"rename", 3, "", InstallResult::NotReplaceable},
  };
  for (const auto& c : cases) {
    write_bytes(target, "old");
    FaultyOps ops;
    ops.fail = c.fail;
    EXPECT_EQ(install("abc", c.size, c.md5, &ops), c.result) << c.fail << c.size << c.md5;
    EXPECT_EQ(read_bytes(target), "old");
    EXPECT_TRUE(temp_empty());
    // Makes sure the folder is not empty, so that the loop below really looks at something.
    EXPECT_EQ(fs::directory_iterator(dir / "app") == fs::directory_iterator(), false);
    for (const auto& e : fs::directory_iterator(dir / "app"))
      EXPECT_TRUE(e.path() == target || e.path() == temp) << e.path();
  }
}

// Ends the process at a step of the install, as a kill would.
class DyingOps : public FileOps {
 public:
  bool before_rename = true;
  int Rename(const fs::path& f, const fs::path& t) override {
    // _exit skips exit handlers and buffered output, so nothing gets a chance to tidy up.
    if (before_rename) ::_exit(0);
    const int rc = FileOps::Rename(f, t);
    ::_exit(0);
    return rc;
  }
};

TEST_F(Install, AProcessKilledMidwayLeavesTheOldOrTheNewFile) {
  for (const bool before : {true, false}) {
    write_bytes(target, "old");
    write_bytes(dir / "Update" / "new", "abc");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner. It normally ends inside Rename with status
    // 0; status 1 would mean that InstallFile came back without getting there, and the parent
    // checks for that.
    if (child == 0) {
      DyingOps ops;
      ops.before_rename = before;
      InstallFile(dir / "Update" / "new", target, 3, "", temp, {}, &ops);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_bytes(target), before ? "old" : "abc");
    // What a killed run leaves in the temporary folder goes with it.
    EXPECT_TRUE(DeleteDirectory(temp));
  }
}

// A rename cannot cross file systems. After the first one fails with EXDEV, a copy is placed next
// to the target and renamed from there, hence two renames and no .prog.~new left over.
TEST_F(Install, AcrossFileSystemsTheCopyGoesBesideTheTarget) {
  write_bytes(target, "old");
  FaultyOps ops;
  ops.fail = "exdev";
  ASSERT_EQ(install("abc", 3, "", &ops), InstallResult::Installed);
  EXPECT_EQ(read_bytes(target), "abc");
  EXPECT_EQ(ops.renames, 2);
  EXPECT_FALSE(fs::exists(dir / "app" / ".prog.~new"));
}

// A rename cannot put a file over a folder, so the folder has to leave its place first.
TEST_F(Install, AFolderInTheWayIsMovedAside) {
  write_bytes(target / "inner", "x");
  ASSERT_EQ(install("abc", 3, "", nullptr), InstallResult::Installed);
  EXPECT_EQ(read_bytes(target), "abc");
}

}  // namespace
