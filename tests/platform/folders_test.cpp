#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/Settings.h"

namespace fs = std::filesystem;

namespace {

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "chamberly-folders-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    fs::create_directories(root_ / "Res" / "Face");
    fs::create_directories(root_ / "System");
    std::ofstream(root_ / "Res" / "Face" / "1.bmp") << "x";
    std::ofstream(root_ / "System" / "Gift.Bmp") << "x";
  }
  void TearDown() override {
    fs::remove_all(root_);
    platform::replace_settings(platform::Settings());
  }
  fs::path root_;
};

}  // namespace

TEST_F(FoldersTest, ResolverFindsShippedFilesWhateverTheCase) {
  struct Case {
    const char* relative;
    const char* want;  // relative to root, or nullptr for not found
  };
  const Case cases[] = {
      {"res\\face\\1.BMP", "Res/Face/1.bmp"},
      {"Res/Face/1.bmp", "Res/Face/1.bmp"},
      {"system\\gift.bmp", "System/Gift.Bmp"},
      {"SYSTEM/GIFT.BMP", "System/Gift.Bmp"},
      {".\\System\\Gift.Bmp", "System/Gift.Bmp"},
      {"res\\face\\2.bmp", nullptr},
      {"nowhere\\1.bmp", nullptr},
      {"", nullptr},
      {"..\\etc\\passwd", nullptr},
      {"res\\..\\..\\x", nullptr},
      {"/etc/passwd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"C:\\Windows\\x", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<fs::path> got;
    EXPECT_NO_THROW(got = platform::resolve_file(root_, c.relative)) << c.relative;
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.relative << " -> " << got.value_or("");
    } else {
      ASSERT_TRUE(got.has_value()) << c.relative;
      EXPECT_EQ(*got, root_ / c.want) << c.relative;
    }
  }
}

TEST_F(FoldersTest, ResolverOnAMissingBaseIsNotFound) {
  EXPECT_FALSE(platform::resolve_file(root_ / "gone", "a.txt").has_value());
}

TEST_F(FoldersTest, ProgramFolderIsTheSettingOrTheExecutablesFolder) {
  EXPECT_EQ(platform::program_folder(), platform::executable_folder());
  EXPECT_TRUE(fs::exists(platform::executable_folder() / "platform_tests"));
  platform::replace_settings(platform::Settings().with("Paths", "ProgramFolder", root_.string()));
  EXPECT_EQ(platform::program_folder(), root_);
}

TEST_F(FoldersTest, DocumentsFolderFollowsXdg) {
  const char* old_home = getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);

  EXPECT_EQ(platform::documents_folder(), root_ / "Documents");  // no user-dirs file

  fs::create_directories(root_ / "cfg");
  std::ofstream(root_ / "cfg" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(platform::documents_folder(), root_ / "Dokumente");

  setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
  EXPECT_EQ(platform::documents_folder(), fs::path("/srv/docs"));

  platform::replace_settings(platform::Settings().with("Paths", "DataFolder", "/data/here"));
  EXPECT_EQ(platform::documents_folder(), fs::path("/data/here"));

  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", saved_home.c_str(), 1);
}
