/*
 * Exercises the version list as a document: the file name drawn from its address, the empty list
 * that stands in for an unreadable one, and loading, editing and saving. An UpdateList hands out a
 * view of its items, and changes made through that view or an item taken from it show up in the
 * list's next Save. Tests that need files write exact bytes into a TempDir of their own, so the
 * parser meets precisely the text shown.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/common/TempDir.h"
#include "updater/core/ItemPath.h"
#include "updater/core/UpdateList.h"

namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

TEST(ListName, LastSegmentOfTheAddress) {
  struct Case {
    const char* address;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"http://h/up/Version.txt", "Version.txt"},
      {"http://h/up/a/Version.txt?v=2", "Version.txt?v=2"},
      {"http:\\\\h\\Version.txt", "Version.txt"},
      {"Version.txt", "Version.txt"},
      {"http://h/", std::nullopt},
      {"http://h/.", std::nullopt},
      {"http://h/..", std::nullopt},
      {"c:", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ListName(c.address), c.name) << c.address;
}

TEST(UpdateList, NewConfigIsAnEmptyVersionZeroList) {
  const UpdateList l = NewConfig();
  EXPECT_EQ(l.ReadVersion(), 0);
  EXPECT_EQ(l.vertype(), "1.0");
  EXPECT_FALSE(l.createtime().empty());
  EXPECT_EQ(l.items().Count(), 0u);
  const std::string text = l.Text();
  EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), std::string::npos) << text;
  // The line break and two spaces pin indented output, with version one level below the root.
  EXPECT_NE(text.find("\n  <version>0</version>"), std::string::npos) << text;
}

TEST(UpdateList, LoadConfigFallsBackToAnEmptyList) {
  TempDir dir;
  // Both files carry version 7, so a result of 0 shows that the whole document was dropped: one is
  // not well formed, the other has the wrong root element.
  write_bytes(dir / "bad.xml", "<config><version>7</version>");  // not closed
  write_bytes(dir / "other.xml", "<other><version>7</version></other>");
  for (const char* name : {"missing.xml", "bad.xml", "other.xml"}) {
    const UpdateList l = LoadConfig(dir / name);
    EXPECT_EQ(l.ReadVersion(), 0) << name;
    EXPECT_EQ(l.items().Count(), 0u) << name;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.xml", "other.xml"}));  // nothing written
}

TEST(UpdateList, RoundTripKeepsUnknownElementsAndLargeSizes) {
  TempDir dir;
  write_bytes(dir / "Version.txt", R"(<?xml version="1.0" encoding="utf-8"?>
<config><version>12</version><createtime>2013-05-01T10:00:00</createtime><vertype>2.5</vertype>
<extra a="1">kept</extra>
<items>
 <item FileDown="true"><DolwnLoadUrl>http://h/a.exe</DolwnLoadUrl><FileName>a.exe</FileName>
  <FileMd5Value>900150983CD24FB0D6963F7D28E17F72</FileMd5Value><LocalRelavivePath></LocalRelavivePath>
  <FileSize>5000000000</FileSize><Note>n</Note></item>
 <item FinishDown="yes"><FileName>b.png</FileName><LocalRelavivePath>Skin\</LocalRelavivePath><FileSize>x</FileSize></item>
</items></config>)");
  UpdateList l = LoadConfig(dir / "Version.txt");
  ASSERT_EQ(l.ReadVersion(), 12);
  UpdateItems items = l.items();
  ASSERT_EQ(items.Count(), 2u);
  EXPECT_TRUE(items.Get(0).FileDown());
  EXPECT_FALSE(items.Get(0).FinishDown());  // missing
  EXPECT_FALSE(items.Get(1).FinishDown());  // only "true" is true
  // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a size kept in 32 bits
  // would fail here and again after the reload.
  EXPECT_EQ(items.Get(0).FileSize(), 5000000000);
  // The second item's size is the text "x"; TryFileSize reports that as nullopt and not as a
  // number.
  EXPECT_EQ(items.Get(1).TryFileSize(), std::nullopt);
  EXPECT_EQ(items.Get(1).LocalRelavivePath(), "Skin\\");

  // The second item has FinishDown="yes" and no FileDown, so one call replaces an attribute and
  // the other creates one. Neither resulting text occurs in the source, so the searches below can
  // match only these edits.
  items.Get(1).SetFinishDown(true);
  items.Get(1).SetFileDown(false);
  ASSERT_TRUE(l.Save(dir / "copy.txt"));
  const std::string saved = read_bytes(dir / "copy.txt");
  EXPECT_NE(saved.find("<extra a=\"1\">kept</extra>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Note>n</Note>"), std::string::npos);
  EXPECT_NE(saved.find("<createtime>2013-05-01T10:00:00</createtime>"), std::string::npos);
  EXPECT_NE(saved.find("FinishDown=\"true\""), std::string::npos);
  EXPECT_NE(saved.find("FileDown=\"false\""), std::string::npos);
  const UpdateList again = LoadConfig(dir / "copy.txt");
  EXPECT_EQ(again.items().Get(0).FileSize(), 5000000000);
  EXPECT_EQ(again.vertype(), "2.5");
}

TEST(UpdateList, ItemsCanBeAddedInsertedAndRemoved) {
  UpdateList l = NewConfig();
  UpdateItems items = l.items();
  // Add appends and Insert(0) puts in front, so the three calls leave a, b, c.
  items.Add().SetFileName("b");
  items.Insert(0).SetFileName("a");
  items.Add().SetFileName("c");
  ASSERT_EQ(items.Count(), 3u);
  EXPECT_EQ(items.Get(0).FileName(), "a");
  // Remove returns the index the item had, here 1 for "b", and -1 for an item that belongs to no
  // list. That leaves a, c, so Delete(0) leaves only "c".
  EXPECT_EQ(items.Remove(items.Get(1)), 1);
  EXPECT_EQ(items.Remove(UpdateItem()), -1);
  items.Delete(0);
  ASSERT_EQ(items.Count(), 1u);
  EXPECT_EQ(items.Get(0).FileName(), "c");
  // An index past the end gives an empty item that tests false.
  EXPECT_FALSE(items.Get(5));
  items.Clear();
  EXPECT_EQ(items.Count(), 0u);
}

TEST(UpdateList, FindConfigItemMatchesNameAndFolderExactly) {
  UpdateList l = NewConfig();
  UpdateItems items = l.items();
  // The md5 serves as a label here: it tells which of three entries with the same file name was
  // found.
  const auto add = [&](const char* folder, const char* name, const char* md5) {
    UpdateItem i = items.Add();
    i.SetLocalRelavivePath(folder);
    i.SetFileName(name);
    i.SetFileMd5Value(md5);
  };
  add("Skin", "a.png", "1");
  add("skin", "a.png", "2");
  add("", "a.png", "3");
  UpdateList probe_list = NewConfig();
  // The probe lives in a list of its own; inside the searched list it could be found as its own
  // match.
  UpdateItem probe = probe_list.items().Add();
  // A null md5 means that nothing may match. "SKIN" differs from both stored spellings, and
  // "A.png" from "a.png", by case alone.
  const struct {
    const char* folder;
    const char* name;
    const char* md5;
  } cases[] = {{"Skin", "a.png", "1"}, {"skin", "a.png", "2"}, {"", "a.png", "3"}, {"SKIN", "a.png", nullptr},
               {"Skin", "A.png", nullptr}};
  for (const auto& c : cases) {
    probe.SetLocalRelavivePath(c.folder);
    probe.SetFileName(c.name);
    const UpdateItem found = FindConfigItem(items, probe);
    if (c.md5) {
      ASSERT_TRUE(found) << c.folder << "/" << c.name;
      EXPECT_EQ(found.FileMd5Value(), c.md5);
    } else {
      EXPECT_FALSE(found) << c.folder << "/" << c.name;
    }
  }
}

}  // namespace
