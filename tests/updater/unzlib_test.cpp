/*
 * Runs the extraction tool as a child process on archives built in a temporary folder and compares
 * the target folder before and after. A test typically fills `target`, takes a snapshot with
 * tree(), extracts, and then expects either the new contents or the same snapshot plus a reason in
 * the error text. Environment variables carry the settings file and the injected faults to the
 * tool, so they have to be set before it starts and cleared afterwards. Archives that an ordinary
 * writer would not produce are put together byte by byte or with raw_zip().
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/updater/ZipWriter.h"
#include "updater/core/ArchiverComponent.h"
#include "updater/core/RedirectedConsole.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using Entry = testing_support::ZipEntry;
using testing_support::make_zip;
using testing_support::deflated;
using testing_support::raw_zip;
using namespace updater;

// Bitwise CRC-32 with the reflected polynomial, used for RAR block headers and file data alike.
// Empty data gives 0, because the start value of all ones is inverted again at the end.
uint32_t crc32(std::string_view data) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<unsigned char>(ch);
    // `0u - (c & 1u)` is all ones when the bit about to be shifted out is 1 and zero otherwise, so
    // the polynomial is mixed in only for a 1 bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Low byte first, as RAR stores its numbers: 0x8000 becomes the bytes 00 80.
void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A RAR 4 block: its CRC (the low half of the CRC-32 of what follows) first.
std::string rar_block(const std::string& body_after_crc) {
  std::string b;
  put16(b, crc32(body_after_crc) & 0xFFFF);
  return b + body_after_crc;
}

// A small RAR 4 archive of stored (uncompressed) files, written by hand:
// marker, archive header, one file header and its data per file, end block.
struct RarFile {
  std::string name;
  std::string data;
  uint32_t mode = 0100644;  // Unix type and permissions
};
std::string make_stored_rar4(const std::vector<RarFile>& files) {
  // The length is given because the marker ends in a zero byte, which a constructor taking a plain
  // C string would drop.
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  main.push_back(char(0x73));
  put16(main, 0);   // flags
  // Header sizes count the two CRC bytes that rar_block() puts in front: 11 bytes are written
  // here, and 11 + 2 = 13.
  put16(main, 13);  // header size
  put16(main, 0);
  put32(main, 0);
  out += rar_block(main);
  for (const auto& [name, data, mode] : files) {
    std::string h;
    h.push_back(char(0x74));
    put16(h, 0x8000);  // the data follows the header
    // 30 fixed bytes in `h` and the 2 of the CRC make 32, to which the name is added. A field
    // added to or removed from the header has to change this number.
    put16(h, uint32_t(32 + name.size()));
    put32(h, uint32_t(data.size()));  // packed size
    put32(h, uint32_t(data.size()));  // unpacked size
    h.push_back(char(3));              // made on Unix
    put32(h, crc32(data));
    // DOS date format: years since 1980 from bit 25, the month from bit 21, the day from bit 16.
    // 2025 - 1980 = 45.
    put32(h, (uint32_t(45) << 25) | (1u << 21) | (1u << 16));  // 2025-01-01 00:00
    h.push_back(char(20));    // version needed
    h.push_back(char(0x30));  // stored
    put16(h, uint32_t(name.size()));
    put32(h, mode);
    h += name;
    // The data stays outside rar_block(): the block's CRC covers the header alone, and the data
    // has its own CRC inside that header.
    out += rar_block(h) + data;
  }
  std::string end;
  end.push_back(char(0x7B));
  put16(end, 0x4000);
  put16(end, 7);
  return out + rar_block(end);
}

// Every path under `root` with its contents ("/" for folders).
std::map<std::string, std::string> tree(const fs::path& root) {
  // Folders are entries too, so an empty folder left behind also makes two snapshots differ. The
  // map sorts by path, which makes the order of the directory walk irrelevant.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "/" : e.is_symlink() ? "->" : read_bytes(e.path());
  }
  return out;
}

class Unzlib : public ::testing::Test {
 protected:
  void SetUp() override {
    // libarchive converts entry names by way of the current locale, so UTF-8 has to be in force
    // before Chinese names are written.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Small caps keep the limit tests cheap: 25 entries exceed the 20 and a 10 MiB file exceeds
    // the 1 MiB, while the 300,000 bytes of the ordinary extraction test still fit.
    write_bytes(dir / "settings.ini", "[Updater]\nArchiveMaxEntries=20\nArchiveMaxBytes=1048576\n");
    ::setenv("CHAMBERLY_SETTINGS", (dir / "settings.ini").c_str(), 1);
    write_bytes(target / "keep.txt", "kept");
    write_bytes(target / "Skin" / "a.png", "old png");
  }
  void TearDown() override { ::unsetenv("CHAMBERLY_SETTINGS"); }

  // Runs the real tool: true on success, else the error text in `error`.
  bool extract(const fs::path& archive, std::string* error = nullptr, std::vector<int>* progress = nullptr) {
    ArchiverComponent a(UpdaterLimits{});
    a.ZLibPath = UNZLIB_DIR;
    a.RARFileName = archive.string();
    a.UnPath = target.string();
    if (progress) a.SetOnCompressing([&](ArchiverComponent&, int p) { progress->push_back(p); });
    // A failure can arrive as a false result or as an ArchiverError. Both become false plus a text
    // here, so the tests need not know which way was taken.
    try {
      const bool ok = a.UNCompress();
      if (error) *error = a.GetlastError();
      return ok;
    } catch (const ArchiverError& e) {
      if (error) *error = e.what();
      return false;
    }
  }

  // Runs the test build of the tool (faults from `env`, names as in
  // unzlib_faults.cpp) as the updater runs the real one.
  bool extract_with_faults(const fs::path& archive, const std::map<std::string, std::string>& env,
                           std::string* error = nullptr) {
    // The copy takes the file name of the real tool, because the component is given only the
    // folder to run it from.
    const fs::path tool = dir / "faulty" / "unzlib32.dll";
    // Copied once per test; the loops over failing renames and kill steps reuse it.
    if (!fs::exists(tool)) {
      fs::create_directories(tool.parent_path());
      fs::copy_file(UNZLIB_FAULTS, tool);
      fs::copy_file(fs::path(UNZLIB_DIR) / "libplatform.so", tool.parent_path() / "libplatform.so");
    }
    // Set in this process for the tool to inherit when it is started.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ArchiverComponent a(UpdaterLimits{});
    a.ZLibPath = tool.parent_path();
    a.RARFileName = archive.string();
    a.UnPath = target.string();
    bool ok = false;
    try {
      ok = a.UNCompress();
      if (error) *error = a.GetlastError();
    } catch (const ArchiverError& e) {
      if (error) *error = e.what();
    }
    // Also reached after an ArchiverError, since that is caught above. A variable left set would
    // inject its fault into later runs of the same tool.
    for (const auto& [k, v] : env) ::unsetenv(k.c_str());
    return ok;
  }
  // The target's tree without the tool's own staging folders.
  std::map<std::string, std::string> placed() const {
    // Keys are relative to the target, so the prefix test drops a staging folder together with
    // everything below it.
    auto t = tree(target);
    std::erase_if(t, [](const auto& e) { return e.first.starts_with(".unzlib-"); });
    return t;
  }

  TempDir dir;
  // The blank in the name shows that the path reaches the tool as a single argument.
  fs::path target = dir / "app with blank";
};

// A name the archive repeats (as the target folder resolves it, whatever
// the case) would half replace the folder: it is refused before anything
// moves. A folder named twice is no conflict.
TEST_F(Unzlib, ARepeatedNameIsRefusedBeforeAnythingMoves) {
  write_bytes(target / "a.txt", "old a");
  write_bytes(target / "b.txt", "old b");
  write_bytes(target / "c.txt", "old c");
  // Serves for all rows, because each refused archive has to leave the folder exactly like this.
  const auto before = tree(target);
  const struct {
    const char* label;
    std::vector<Entry> entries;
  } rows[] = {
      {"the same name", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"a.txt", "again"}, {"c.txt", "new c"}}},
      {"a name differing in case", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"A.TXT", "again"}, {"c.txt", "new c"}}},
      {"a path differing in case", {{"Dir/x.txt", "1"}, {"b.txt", "new b"}, {"dir/X.txt", "2"}}},
      {"the same name by another separator", {{"Dir/x.txt", "1"}, {"Dir\\x.txt", "2"}}},
      {"a file and a folder", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"A.txt/inner", "x"}}},
      {"a folder and a file", {{"Pack/", "", AE_IFDIR}, {"b.txt", "new b"}, {"pack", "x"}}},
      {"an existing file's case", {{"b.txt", "new b"}, {"C.TXT", "new c"}, {"c.txt", "again"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    make_zip(dir / "dup.zip", row.entries);
    std::string error;
    EXPECT_FALSE(extract(dir / "dup.zip", &error));
    EXPECT_NE(error.find("repeated"), std::string::npos) << error;
    EXPECT_EQ(tree(target), before);
  }
  // Folders named again, in any case, merge into the one on disk.
  make_zip(dir / "dirs.zip", {{"Skin/", "", AE_IFDIR}, {"skin/", "", AE_IFDIR}, {"SKIN/b.png", "b"}, {"skin/New/", "", AE_IFDIR}, {"Skin/new/n.txt", "n"}});
  std::string error;
  ASSERT_TRUE(extract(dir / "dirs.zip", &error)) << error;
  const auto t = tree(target);
  // The spelling already on disk wins: SetUp made "Skin", so "skin/" and "SKIN/" land there. For
  // the new folder the first spelling in the archive counts, so "Skin/new/n.txt" goes into "New".
  EXPECT_EQ(t.at("Skin/b.png"), "b");
  EXPECT_EQ(t.at("Skin/New/n.txt"), "n");
  EXPECT_EQ(t.count("skin"), 0u);
  EXPECT_EQ(t.count("Skin/new"), 0u);
}

// A move into place that fails half way (a full disk) puts back what it
// had moved: the folder is as it was.
TEST_F(Unzlib, APlacementFailureHalfWayPutsBackWhatMoved) {
  write_bytes(target / "a.txt", "old a");
  write_bytes(target / "b.txt", "old b");
  write_bytes(target / "c.txt", "old c");
  const auto before = tree(target);
  make_zip(dir / "a.zip", {{"a.txt", "new a"}, {"New/n.txt", "n"}, {"b.txt", "new b"}, {"fresh.txt", "f"}, {"c.txt", "new c"}});
  // The archive has five files to move, so each of these renames is reached. The target is not
  // rebuilt between rounds: every round starts from what the previous one put back.
  for (const int failing : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("failing rename " + std::to_string(failing));
    std::string error;
    EXPECT_FALSE(extract_with_faults(dir / "a.zip", {{"UNZLIB_FAIL_RENAME", std::to_string(failing)}}, &error));
    EXPECT_NE(error.find("cannot move into place"), std::string::npos) << error;
    // Compared with tree(), not placed(), so a staging folder left by the failed run would show up
    // as a difference.
    EXPECT_EQ(tree(target), before);
  }
  // The same build without faults: an unset variable reads as 0 and the rename count starts at 1,
  // so none fails. This shows that the failures above came from the injected error.
  std::string error;
  ASSERT_TRUE(extract_with_faults(dir / "a.zip", {}, &error)) << error;
  EXPECT_EQ(read_bytes(target / "c.txt"), "new c");
  EXPECT_EQ(read_bytes(target / "New" / "n.txt"), "n");
  EXPECT_EQ(tree(target).count(".unzlib-"), 0u);
}

// The tool killed at any step: each file is old or new in full, and the
// next run, even one that fails, first puts the folder back as it was (or
// leaves it complete, when only the end was missing).
TEST_F(Unzlib, KilledAtAnyStepTheNextRunPutsTheFolderBack) {
  write_bytes(target / "a.txt", "old a");
  write_bytes(target / "Skin" / "b.txt", "old b");
  make_zip(dir / "good.zip", {{"a.txt", "new a"}, {"Skin/b.txt", "new b"}, {"New/Deep/n.txt", "n"}, {"c.txt", "c"}});
  // "../x" gets this archive refused, so any change it makes to the target can only be the
  // recovery from the run before it.
  make_zip(dir / "bad.zip", {{"fine.txt", "x"}, {"../x", "evil"}});
  const fs::path pristine = dir / "pristine";
  fs::copy(target, pristine, fs::copy_options::recursive);
  const auto before = tree(target);
  std::string error;
  // An undisturbed run counts the steps, which gives the loop its upper end and `after` its
  // contents.
  ASSERT_TRUE(extract_with_faults(dir / "good.zip", {{"UNZLIB_STEPS", (dir / "steps").string()}}, &error)) << error;
  const auto after = tree(target);
  const long steps = std::strtol(read_bytes(dir / "steps").c_str(), nullptr, 10);
  // A missing or empty step file would read as 0 and the loop below would then test nothing.
  ASSERT_GE(steps, 8);
  for (long k = 1; k <= steps; ++k) {
    SCOPED_TRACE("killed at step " + std::to_string(k));
    // Each round starts from the untouched copy, as the round before it ended with good.zip fully
    // extracted.
    fs::remove_all(target);
    fs::copy(pristine, target, fs::copy_options::recursive);
    EXPECT_FALSE(extract_with_faults(dir / "good.zip", {{"UNZLIB_KILL_AT", std::to_string(k)}}, &error));
    // Signal 9 is SIGKILL: the tool really died at the step and did not fail for some other
    // reason.
    EXPECT_NE(error.find("signal 9"), std::string::npos) << error;
    // The killed tool cannot remove its staging folder, hence placed(). Only paths that are
    // present get compared here; the full tree comparison after the next run covers those that are
    // missing.
    for (const auto& [path, content] : placed()) {
      const bool old_one = before.count(path) && before.at(path) == content;
      const bool new_one = after.count(path) && after.at(path) == content;
      EXPECT_TRUE(old_one || new_one) << path;
    }
    EXPECT_FALSE(extract(dir / "bad.zip", &error));
    // The last step is the one after all was in place: that run is done.
    EXPECT_EQ(tree(target), k < steps ? before : after);
    ASSERT_TRUE(extract(dir / "good.zip", &error)) << error;
    EXPECT_EQ(tree(target), after);
  }
}

TEST_F(Unzlib, ExtractsFilesAndFoldersOverExistingOnes) {
  const std::string big(300000, 'z');
  make_zip(dir / "a.zip", {{"Skin/", "", AE_IFDIR},
                           {"skin/A.PNG", "new png"},
                           {"Res\\Face\\1.bmp", "bmp"},
                           {"tool.sh", "#!/bin/sh\n"},
                           {"big.bin", big}});
  std::vector<int> progress;
  std::string error;
  ASSERT_TRUE(extract(dir / "a.zip", &error, &progress)) << error;
  const auto t = tree(target);
  EXPECT_EQ(t.at("keep.txt"), "kept");
  EXPECT_EQ(t.at("Skin/a.png"), "new png");  // replaced the file of another case
  EXPECT_EQ(t.count("skin"), 0u);
  EXPECT_EQ(t.at("Res/Face/1.bmp"), "bmp");
  EXPECT_EQ(t.at("big.bin"), big);
  struct stat st {};
  ASSERT_EQ(::stat((target / "tool.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // no setuid or setgid
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // A successful run has to remove its staging folder as well.
  for (const auto& [name, _] : t) EXPECT_FALSE(name.starts_with(".unzlib-")) << name;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask keeps the setuid, setgid and sticky bits, so a comparison with 0755 also checks that
  // they are clear.
  return st.st_mode & 07777;
}

// Modes from the archive never give others (or the group) more than the
// user's umask allows, and files never more than 0755.
TEST_F(Unzlib, ModesAreMaskedWithTheUmask) {
  const struct {
    mode_t umask;
    mode_t in_archive;
    // The file mode is the archive's mode cut to 0755 and by the umask, with read and write for
    // the owner always kept. Umask 077 with 0444 leaves 0400, which becomes 0600; umask 002 with
    // 0666 gives 0644, because 0755 has no group write.
    mode_t file;
    // Depends on the umask alone, whatever the archive says: 0777 without the umask's bits, so 002
    // gives 0775 even for an entry of 0666.
    mode_t folder;
  } rows[] = {
      {022, 0777, 0755, 0755}, {022, 0666, 0644, 0755}, {002, 0777, 0755, 0775}, {002, 0666, 0644, 0775},
      {000, 0777, 0755, 0777}, {077, 0777, 0700, 0700}, {077, 0444, 0600, 0700}, {022, 04777, 0755, 0755},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::oct << "umask " << row.umask << " entry " << row.in_archive);
    // Removed so that "Dir" is created anew under this row's umask; an existing folder would bring
    // its mode from the previous row.
    fs::remove_all(target);
    make_zip(dir / "m.zip", {{"Dir/", "", AE_IFDIR, "", row.in_archive}, {"Dir/f.bin", "x", AE_IFREG, "", row.in_archive}});
    // The umask belongs to the whole process and is inherited by the tool. It is restored before
    // the ASSERT below, which would leave the test at once on failure.
    const mode_t before = ::umask(row.umask);
    std::string error;
    const bool ok = extract(dir / "m.zip", &error);
    ::umask(before);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(mode_of(target / "Dir" / "f.bin"), row.file);
    EXPECT_EQ(mode_of(target / "Dir"), row.folder);
  }
}

// Archives made to fill the disk, under the default caps: each is refused,
// nothing is placed, and the tool never writes a file larger than 2 MiB on
// the way (the system would end it).
TEST_F(Unzlib, ArchiveBombsAreRefusedWithinABudgetAndPlaceNothing) {
  // An empty settings file puts the default caps in place of the small ones from SetUp.
  write_bytes(dir / "defaults.ini", "");
  ::setenv("CHAMBERLY_SETTINGS", (dir / "defaults.ini").c_str(), 1);
  const std::string zeros = deflated({}, size_t(64) << 20);
  // The correct CRC of 64 MiB of zeros, built from 64 blocks of 1 MiB. With it the entry has no
  // checksum error that could cause the refusal instead of its size.
  const uint32_t zeros_crc = [] {
    const std::string block(1 << 20, '\0');
    // The leading `::` selects zlib's function; without it the name would mean the crc32() defined
    // above.
    uLong c = ::crc32(0L, Z_NULL, 0);
    for (int i = 0; i < 64; ++i) c = ::crc32(c, reinterpret_cast<const Bytef*>(block.data()), uInt(block.size()));
    return uint32_t(c);
  }();
  ASSERT_LT(zeros.size(), size_t(100) << 10);  // about 1:1000
  std::vector<Entry> many;
  for (int i = 0; i < 100000; ++i) many.push_back({"e" + std::to_string(i), ""});
  const struct {
    const char* label;
    // The first entry only claims its size and holds a few bytes, so the claim itself has to be
    // refused. The third says 1024 bytes but inflates to 64 MiB, which shows only when the output
    // is counted.
    std::string archive;
    const char* reason;
  } rows[] = {
      {"an entry claiming 10 GiB", raw_zip({{"big.bin", deflated("small"), 8, 0, uint64_t(10) << 30}}), "too large"},
      {"1:1000, its size told", raw_zip({{"zeros.bin", zeros, 8, zeros_crc, uint64_t(64) << 20}}), "too large"},
      {"1:1000, 1 KiB told", raw_zip({{"zeros.bin", zeros, 8, zeros_crc, 1024}}), "larger than it says"},
      {"100,000 entries", make_zip(dir / "many.zip", many), "too many entries"},
  };
  const auto before = tree(target);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Written before the limit is lowered: the archive of 100,000 entries is itself over 2 MiB, as
    // a zip spends at least 76 bytes of fixed headers on each entry.
    write_bytes(dir / "bomb.zip", row.archive);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. The tool inherits it,
    // and a larger write would end it by a signal, without the expected reason in the error.
    small.rlim_cur = rlim_t(2) << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool ok = extract(dir / "bomb.zip", &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    EXPECT_EQ(tree(target), before);
  }
}

TEST_F(Unzlib, PrintsNamesProgressAndAllOkAndClearsStaleStaging) {
  // Stands for what an interrupted earlier run left behind; the next run has to clear it.
  fs::create_directories(target / ".unzlib-old1" / "inner");
  make_zip(dir / "a.zip", {{"one.txt", "1"}, {"two/three.txt", "3"}});
  RedirectedConsole run(fs::path(UNZLIB_DIR) / "unzlib32.dll", {"x", "-y", (dir / "a.zip").string(), target.string()});
  std::string out, err;
  run.SetOnStdOut([&](RedirectedConsole&, const std::string& t) { out += t; });
  run.SetOnStdErr([&](RedirectedConsole&, const std::string& t) { err += t; });
  run.Run();
  EXPECT_EQ(run.ExitCode(), 0);
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("one.txt\n"), std::string::npos) << out;
  EXPECT_NE(out.find("two/three.txt\n"), std::string::npos) << out;
  // The four backspaces move back over the previous four-character percentage, so a console shows
  // one number counting up.
  EXPECT_NE(out.find("\b\b\b\b100%"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("All OK\n")) << out;
  EXPECT_FALSE(fs::exists(target / ".unzlib-old1"));
}

TEST_F(Unzlib, AFileWhereAFolderStandsChangesNothing) {
  // "data/x.txt" matches this folder despite the other case. first.txt comes earlier in the
  // archive and must still not be placed, so the conflict has to be found before anything moves.
  fs::create_directories(target / "Data" / "x.txt");  // a folder of that name
  make_zip(dir / "a.zip", {{"first.txt", "1"}, {"data/x.txt", "file"}});
  const auto before = tree(target);
  std::string error;
  EXPECT_FALSE(extract(dir / "a.zip", &error));
  EXPECT_NE(error.find("a folder stands where a file goes"), std::string::npos) << error;
  EXPECT_EQ(tree(target), before);
}

TEST_F(Unzlib, ALinkInTheTargetLeadingOutIsRefused) {
  fs::create_directories(dir / "elsewhere");
  // Writing through this link would put x.txt into "elsewhere", outside the target, although the
  // entry name itself has no "..".
  fs::create_directory_symlink(dir / "elsewhere", target / "out");
  make_zip(dir / "a.zip", {{"out/x.txt", "evil"}});
  std::string error;
  EXPECT_FALSE(extract(dir / "a.zip", &error));
  EXPECT_NE(error.find("leads outside"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(Unzlib, NamesInTheCodePage) {
  make_zip(dir / "cn.zip", {{"皮肤/说明.txt", "text"}}, "CP936");
  const std::string z = read_bytes(dir / "cn.zip");
  // Makes sure the archive really holds GBK bytes; with UTF-8 names in it the extraction could
  // succeed without any conversion.
  ASSERT_NE(z.find("\xc6\xa4\xb7\xf4"), std::string::npos);  // 皮肤 in GBK
  std::string error;
  ASSERT_TRUE(extract(dir / "cn.zip", &error)) << error;
  EXPECT_EQ(read_bytes(target / "皮肤" / "说明.txt"), "text");
}

TEST_F(Unzlib, StoredRar4) {
  write_bytes(dir / "a.rar", make_stored_rar4({{"Res/r.txt", "rar data"}, {"top.bin", std::string(5000, 'r')}}));
  std::string error;
  ASSERT_TRUE(extract(dir / "a.rar", &error)) << error;
  EXPECT_EQ(read_bytes(target / "Res" / "r.txt"), "rar data");
  EXPECT_EQ(read_bytes(target / "top.bin"), std::string(5000, 'r'));

  const auto before = tree(target);
  const struct {
    const char* label;
    // The first octal digits of the mode give the file type: 0120000 is a link, whose data is the
    // link's destination, 0010000 a fifo and 0020000 a character device.
    RarFile file;
    const char* reason;
  } bad[] = {
      {"dotdot", {"../x", "evil"}, "'..' in entry name"},
      {"symlink", {"link", "/etc", 0120777}, "link entry refused"},
      {"fifo", {"fifo", "", 0010644}, "special entry refused"},
      {"device", {"dev", "", 0020644}, "special entry refused"},
      {"control", {"ok", "x", 0104755}, nullptr},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.label);
    // A harmless file goes first, so the refusal of the second entry also has to keep the first
    // one out of the target.
    write_bytes(dir / "bad.rar", make_stored_rar4({{"first.txt", "1"}, b.file}));
    const bool ok = extract(dir / "bad.rar", &error);
    // This row succeeds and changes the target, so it has to stay last: `before` no longer matches
    // after it.
    if (!b.reason) {
      // The same archive shape with a plain (setuid) file is fine, the bit dropped.
      ASSERT_TRUE(ok) << error;
      struct stat st {};
      ASSERT_EQ(::stat((target / "ok").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.starts_with("ERROR: ")) << error;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    EXPECT_EQ(tree(target), before);
    EXPECT_FALSE(fs::exists(dir / "x"));
  }
}

TEST_F(Unzlib, HostileOrDamagedArchivesChangeNothing) {
  // Fixed pseudo-random bytes that hardly compress, so the archive stays near 200,000 bytes and
  // both kinds of damage hit the entry's data. The high byte is taken because the low bits of such
  // a generator repeat quickly.
  const std::string random = [] {
    std::string s(200000, '\0');
    uint32_t x = 12345;
    for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 24);
    return s;
  }();
  struct Case {
    const char* label;
    std::vector<Entry> entries;
    // Stored data decodes whatever its bytes are, so a changed byte is left for the CRC to find;
    // in deflated data it could break the decoding first.
    bool store = false;
    int damage = 0;  // 1: truncated, 2: one data byte changed
  };
  const std::vector<Case> cases = {
      {"dotdot", {{"fine.txt", "x"}, {"../x", "evil"}}},
      {"absolute", {{"/abs", "evil"}}},
      {"drive", {{"C:\\x", "evil"}}},
      {"backslash dotdot", {{"a\\..\\..\\x", "evil"}}},
      {"symlink", {{"link", "", AE_IFLNK, "/etc"}}},
      {"too many", [] {
         std::vector<Entry> v;
         for (int i = 0; i < 25; ++i) v.push_back({"f" + std::to_string(i), "x"});
         return v;
       }()},
      {"too large", {{"zeros", std::string(10 << 20, '\0')}}},
      {"truncated", {{"r.bin", random}}, false, 1},
      {"bad crc", {{"r.bin", random}}, true, 2},
  };
  const auto before = tree(target);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path zip = dir / "bad.zip";
    make_zip(zip, c.entries, nullptr, c.store);
    // The first 1000 bytes end inside the data, and the central directory at the end of the zip is
    // lost too.
    if (c.damage == 1) write_bytes(zip, read_bytes(zip).substr(0, 1000));
    if (c.damage == 2) {
      std::string z = read_bytes(zip);
      // The middle of the file, near byte 100,000, lies inside the stored data, and XOR with a
      // nonzero value always changes the byte.
      z[z.size() / 2] ^= 0x55;
      write_bytes(zip, z);
    }
    std::string error;
    EXPECT_FALSE(extract(zip, &error));
    // Either the tool's own message or, failing that, its exit code.
    EXPECT_TRUE(error.starts_with("ERROR: ") || error.starts_with("archiver exit code")) << error;
    EXPECT_EQ(tree(target), before);
    // One level above the target, where both "../x" and "a\..\..\x" would end up.
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

}  // namespace
