/*
 * Runs CheckNewVersion against a local HTTP peer and pins its results: 1 for a newer list, 0 for
 * nothing newer, -1 for a list that is refused, -3 for a failed download. The fixture's check()
 * writes the local list, scripts the served one and makes the call. The fetched list is expected
 * beside the client under its own name with "New" in front. ProgramFolder points at the temporary
 * folder, which is where the log is looked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Settings.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "updater/core/VersionCheck.h"

namespace {

namespace fs = std::filesystem;
using fakepeer::HttpFixture;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

// The version is text and not a number, so a test can pass "abc" or " 7 ".
std::string list_text(const std::string& version, const std::string& items = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><version>" + version +
         "</version><createtime>2013-01-01T00:00:00</createtime><vertype>1.0</vertype><items>" + items +
         "</items></config>";
}

// The values go into the XML unescaped, so "a&#10;b" reaches the parser as a name with a line
// break in it.
std::string item(const std::string& folder, const std::string& name, const std::string& size = "3") {
  return "<item><DolwnLoadUrl>http://127.0.0.1:1/f</DolwnLoadUrl><FileName>" + name +
         "</FileName><FileMd5Value>900150983CD24FB0D6963F7D28E17F72</FileMd5Value><LocalRelavivePath>" + folder +
         "</LocalRelavivePath><FileSize>" + size + "</FileSize></item>";
}

class VersionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", dir.path().string()));
    fs::create_directories(install);
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  // A null local_version writes no file but does not remove an earlier one; a caller that needs it
  // absent must delete it first.
  int check(const std::string& list_body, const char* local_version) {
    if (local_version) write_bytes(install / "Version.txt", list_text(local_version));
    http.script("Version.txt", {.body = list_body});
    return CheckNewVersion(install / "chamberly", http.script_url("Version.txt"));
  }

  TempDir dir;
  fs::path install = dir / "app";
  HttpFixture http;
};

TEST_F(VersionCheck, ComparesTheFetchedVersionWithTheLocalOne) {
  // A version that is no number gives -1, while text that is no XML gives 0: it counts as an empty
  // list of version 0, which is not above 4. Spaces around the number are accepted, and without a
  // local list version 5 is an update.
  const struct {
    std::string fetched;
    const char* local;
    int result;
  } cases[] = {
      {list_text("5"), "4", 1},  {list_text("5"), "5", 0},  {list_text("5"), "6", 0},
      {list_text("abc"), "4", -1}, {"not xml at all", "4", 0}, {list_text("5"), nullptr, 1},
      {list_text(" 7 "), "6", 1},
  };
  for (const auto& c : cases) {
    fs::remove(install / "Version.txt");
    EXPECT_EQ(check(c.fetched, c.local), c.result) << c.fetched << " vs " << (c.local ? c.local : "none");
    // The fetched list stays on disk beside the client.
    EXPECT_EQ(read_bytes(install / "NewVersion.txt"), c.fetched);
  }
}

TEST_F(VersionCheck, ADownloadFailureIsMinusThree) {
  EXPECT_EQ(CheckNewVersion(install / "chamberly", http.base_url() + "/s/absent.txt"), -3);
  // This address ends in a slash, so it yields no name to store the list under.
  EXPECT_EQ(CheckNewVersion(install / "chamberly", http.base_url() + "/s/"), -3);
  EXPECT_FALSE(fs::exists(install / "Newabsent.txt"));
}

TEST_F(VersionCheck, ListsTooLargeAreRefused) {
  // 5 << 20 is 5242880 bytes. The refusal counts as a failed download and must leave no file
  // behind.
  http.script("big.txt", {.body = std::string(5 << 20, ' ')});
  EXPECT_EQ(CheckNewVersion(install / "chamberly", http.script_url("big.txt")), -3);
  EXPECT_FALSE(fs::exists(install / "Newbig.txt"));
}

TEST_F(VersionCheck, AnItemOutsideTheInstallFolderRefusesTheList) {
  fs::create_directories(dir / "outside");
  // "link" looks harmless as text; only resolving it on disk shows that it leads out of the
  // install folder.
  fs::create_directory_symlink(dir / "outside", install / "link");
  // The cases cover parent steps, absolute, drive and share paths, separators or a colon in the
  // name, empty and dot names, and a control character. The last has a proper place and is refused
  // for its size, 2^40 bytes.
  const struct {
    std::string folder;
    std::string name;
    std::string size;
  } cases[] = {
      {"..\\..\\etc", "x", "3"}, {"/etc", "x", "3"}, {"\\etc", "x", "3"}, {"\\\\srv\\s", "x", "3"},
      {"C:\\x", "x", "3"},       {"a\\..\\..", "x", "3"}, {"", "../x", "3"}, {"", "a/b", "3"},
      {"", "", "3"},             {"", "..", "3"}, {"", "x:y", "3"}, {"", "a&#10;b", "3"},
      {"link", "x", "3"},        {"", "x", "1099511627776"},
  };
  for (const auto& c : cases) {
    const size_t before = http.requests().size();
    // The good item comes first, so one bad item is shown to refuse the whole list, and the log
    // must name it as item 2.
    EXPECT_EQ(check(list_text("9", item("", "fine.bin") + item(c.folder, c.name, c.size)), "1"), -1)
        << c.folder << " " << c.name;
    // The list alone was asked for (its size, then its bytes): no item.
    const auto reqs = http.requests();
    ASSERT_EQ(reqs.size(), before + 2);
    for (size_t i = before; i < reqs.size(); ++i) EXPECT_EQ(reqs[i].path, "/s/Version.txt");
  }
  // A log line names the item and the rule.
  bool logged = false;
  for (const auto& e : fs::recursive_directory_iterator(dir / "Update"))
    logged = logged || read_bytes(e.path()).find("item 2") != std::string::npos;
  EXPECT_TRUE(logged);
  // The same list with good items only is an update.
  EXPECT_EQ(check(list_text("9", item("", "fine.bin") + item("Skin\\Default\\", "a.png")), "1"), 1);
}

}  // namespace
