#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "updater/core/ArchiverComponent.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;
using namespace updater;

struct Entry {
  std::string name;
  std::string data;
  mode_t type = AE_IFREG;
  std::string symlink;
};

// A zip written by libarchive. `charset` names the code page of the names
// (no UTF-8 flag then); `store` leaves the data uncompressed.
std::string make_zip(const fs::path& file, const std::vector<Entry>& entries, const char* charset = nullptr,
                     bool store = false) {
  archive* w = archive_write_new();
  archive_write_set_format_zip(w);
  if (charset) archive_write_set_format_option(w, "zip", "hdrcharset", charset);
  if (store) archive_write_set_format_option(w, "zip", "compression", "store");
  archive_write_open_filename(w, file.c_str());
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname_utf8(en, e.name.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.type == AE_IFDIR ? 0755 : 06755);
    if (!e.symlink.empty()) archive_entry_set_symlink(en, e.symlink.c_str());
    if (e.type == AE_IFREG) archive_entry_set_size(en, la_int64_t(e.data.size()));
    archive_write_header(w, en);
    if (!e.data.empty()) archive_write_data(w, e.data.data(), e.data.size());
    archive_entry_free(en);
  }
  archive_write_close(w);
  archive_write_free(w);
  return read_bytes(file);
}

// Every path under `root` with its contents ("/" for folders).
std::map<std::string, std::string> tree(const fs::path& root) {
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
    std::setlocale(LC_CTYPE, "C.UTF-8");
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
    try {
      const bool ok = a.UNCompress();
      if (error) *error = a.GetlastError();
      return ok;
    } catch (const ArchiverError& e) {
      if (error) *error = e.what();
      return false;
    }
  }

  TempDir dir;
  fs::path target = dir / "app with blank";
};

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
  for (const auto& [name, _] : t) EXPECT_FALSE(name.starts_with(".unzlib-")) << name;
}

TEST_F(Unzlib, NamesInTheCodePage) {
  make_zip(dir / "cn.zip", {{"皮肤/说明.txt", "text"}}, "CP936");
  const std::string z = read_bytes(dir / "cn.zip");
  ASSERT_NE(z.find("\xc6\xa4\xb7\xf4"), std::string::npos);  // 皮肤 in GBK
  std::string error;
  ASSERT_TRUE(extract(dir / "cn.zip", &error)) << error;
  EXPECT_EQ(read_bytes(target / "皮肤" / "说明.txt"), "text");
}

TEST_F(Unzlib, HostileOrDamagedArchivesChangeNothing) {
  const std::string random = [] {
    std::string s(200000, '\0');
    uint32_t x = 12345;
    for (char& c : s) c = char((x = x * 1103515245 + 12345) >> 24);
    return s;
  }();
  struct Case {
    const char* label;
    std::vector<Entry> entries;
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
    if (c.damage == 1) write_bytes(zip, read_bytes(zip).substr(0, 1000));
    if (c.damage == 2) {
      std::string z = read_bytes(zip);
      z[z.size() / 2] ^= 0x55;
      write_bytes(zip, z);
    }
    std::string error;
    EXPECT_FALSE(extract(zip, &error));
    EXPECT_TRUE(error.starts_with("ERROR: ") || error.starts_with("archiver exit code")) << error;
    EXPECT_EQ(tree(target), before);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

}  // namespace
