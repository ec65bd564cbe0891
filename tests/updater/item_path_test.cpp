/*
 * Checks how the folder and file name of an update item become a path below the install folder.
 * ItemPath either returns the joined path or returns nothing and states why; ValidateList applies
 * such checks to a whole list, along with the size limit, and names the item at fault. The tests
 * build real folders and links, because the answer depends on what is already on disk as well as
 * on the text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/TempDir.h"
#include "updater/core/ItemPath.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

// Repeated separators and "." segments vanish, so .\Skin\\.\x with b gives Skin/x/b. A "?" in the
// name is kept as an ordinary character.
TEST(ItemPath, JoinsFoldersWithEitherSeparator) {
  TempDir dir;
  const fs::path base = dir / "app";
  fs::create_directories(base);
  const struct {
    const char* folder;
    const char* name;
    const char* result;
  } cases[] = {
      {"Skin\\Default\\", "a.png", "Skin/Default/a.png"},
      {"Skin/Default", "a.png", "Skin/Default/a.png"},
      {"", "a.png", "a.png"},
      {".\\Skin\\\\.\\x", "b", "Skin/x/b"},
      {"Skin", "Version.txt?v=2", "Skin/Version.txt?v=2"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto p = ItemPath(base, c.folder, c.name, &why);
    ASSERT_TRUE(p) << c.folder << " " << c.name << ": " << why;
    EXPECT_EQ(*p, base / c.result) << c.folder;
  }
}

TEST(ItemPath, RefusesPathsThatLeaveTheBaseOrAreMalformed) {
  TempDir dir;
  const fs::path base = dir / "app";
  fs::create_directories(base);
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", base / "link");
  // One more than the 255 bytes that common file systems allow for a name.
  const std::string long_segment(256, 'a');
  std::string long_path;
  // Each segment is short enough by itself, but 20 times 251 makes 5020 characters, beyond the
  // 4096 of a Linux path.
  for (int i = 0; i < 20; ++i) long_path += std::string(250, 'b') + "\\";
  // Strings with a zero byte are given a length, since a plain literal would end at that byte. The
  // two "link" rows look harmless as text; only following the link shows that they leave the base.
  const struct {
    std::string folder;
    std::string name;
  } cases[] = {
      {"..\\..\\etc", "x"}, {"/etc", "x"}, {"\\etc", "x"}, {"\\\\srv\\s", "x"}, {"C:\\x", "x"},
      {"a\\..\\..", "x"},   {"a\\b:c", "x"}, {std::string("a\0b", 3), "x"}, {"a\tb", "x"},
      {"", "../x"},         {"", "a/b"},   {"", "a\\b"}, {"", ""}, {"", "."}, {"", ".."}, {"", "x:y"},
      {"", "a\nb"},         {"", std::string("a\0", 2)}, {"", "a\x7f"}, {"link", "x"}, {"link\\deeper", "x"},
      {long_segment, "x"},  {"", long_segment}, {long_path, "x"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ItemPath(base, c.folder, c.name, &why)) << "[" << c.folder << "] [" << c.name << "]";
    EXPECT_FALSE(why.empty());
  }
}

TEST(ItemPath, FindsExistingFilesAndFoldersWithoutRegardToCase) {
  TempDir dir;
  const fs::path base = dir / "app";
  write_bytes(base / "Skin" / "a.png", "x");
  fs::create_directories(base / "Data");
  // The spelling on disk wins, so an update replaces a.png and does not add a second file beside
  // it.
  EXPECT_EQ(ItemPath(base, "skin", "a.png"), base / "Skin" / "a.png");
  EXPECT_EQ(ItemPath(base, "skin", "A.PNG"), base / "Skin" / "a.png");
  // A new file goes into the folder that is there, not into a second one.
  EXPECT_EQ(ItemPath(base, "DATA\\new", "b.txt"), base / "Data" / "new" / "b.txt");
  // A link that stays inside the base is fine.
  fs::create_directory_symlink(base / "Skin", base / "alias");
  // The link stays in the result by its own name; it is not rewritten to Skin.
  EXPECT_EQ(ItemPath(base, "alias", "a.png"), base / "alias" / "a.png");
}

TEST(ValidateList, OneBadItemRefusesTheWholeList) {
  TempDir dir;
  const fs::path base = dir / "app";
  fs::create_directories(base);
  // Puts a good item ahead of the one under test, which makes the latter "item 2" in the reason.
  // The size is set as raw text, the form in which a list carries it.
  const auto list_with = [](const char* folder, const char* name, const char* size) {
    UpdateList l = NewConfig();
    UpdateItem ok = l.items().Add();
    ok.SetFileName("good.bin");
    ok.SetFileSize(10);
    UpdateItem i = l.items().Add();
    i.SetLocalRelavivePath(folder);
    i.SetFileName(name);
    i.node().append_child("FileSize").text().set(size);
    return l;
  };
  // The limit is 1073741824 and is inclusive: that exact size passes in the last check, while
  // 1099511627776 and -1 are refused.
  const int64_t cap = int64_t(1) << 30;
  std::string why;
  EXPECT_TRUE(ValidateList(list_with("Skin", "x", "5"), base, base / "Update", cap, &why)) << why;
  EXPECT_FALSE(ValidateList(list_with("..", "x", "5"), base, base / "Update", cap, &why));
  EXPECT_NE(why.find("item 2 (x)"), std::string::npos) << why;
  EXPECT_FALSE(ValidateList(list_with("", "x", "1099511627776"), base, base / "Update", cap, &why));
  EXPECT_NE(why.find("FileSize"), std::string::npos) << why;
  EXPECT_FALSE(ValidateList(list_with("", "x", "-1"), base, base / "Update", cap, &why));
  EXPECT_TRUE(ValidateList(list_with("", "x", "1073741824"), base, base / "Update", cap, &why)) << why;
}

}  // namespace
