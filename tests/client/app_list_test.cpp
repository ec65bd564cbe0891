// The app list (encrypted, decrypted in memory) and the client parameters.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "client/base/AppList.h"
#include "client/base/ClientConfig.h"
#include "platform/Settings.h"
#include "tests/client/ResourceFixtures.h"
#include "tests/common/TempDir.h"

namespace client {
namespace {

using resource_test::CountingFiles;
using resource_test::LogLines;
using resource_test::TestKey;
using testing_support::TempDir;

void write_plain(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(AppList, DefaultsSkipsAndIcons) {
  TestKey key;
  TempDir dir;
  resource_test::write_encrypted(dir / "AppList.xml", R"(<config>
    <item><id>7</id><name>甲</name></item>
    <item><id>8</id><name>乙</name><width>abc</width></item>
    <item><id>9</id><name>丙</name><width>10</width><height>20</height><isweb>true</isweb>
          <url>http://a.test/</url><usescrollbars>false</usescrollbars></item>
    <item><id>7</id><name>重复</name></item>
    <item><name>无号</name></item>
  </config>)");
  write_plain(dir / "7.bmp", "BM");  // the shipped case differs from ".Bmp"
  CountingFiles files;
  LogLines log;
  AppList apps(dir.path(), files, log.sink());
  apps.Load();
  ASSERT_EQ(apps.Apps().size(), 4u);  // item 8 skipped
  const AppInfo* seven = apps.GetAppInfo(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->Name, u"甲");  // the first of a repeated id
  EXPECT_EQ(seven->Width, 0);
  EXPECT_FALSE(seven->IsWeb);
  EXPECT_TRUE(seven->UseScrollBars);
  ASSERT_TRUE(seven->icon);
  EXPECT_EQ(seven->icon->filename(), "7.bmp");
  EXPECT_EQ(apps.GetAppInfo(8), nullptr);
  const AppInfo* nine = apps.GetAppInfo(9);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->Width, 10);
  EXPECT_EQ(nine->Height, 20);
  EXPECT_TRUE(nine->IsWeb);
  EXPECT_FALSE(nine->UseScrollBars);
  EXPECT_EQ(nine->URL, u"http://a.test/");
  EXPECT_FALSE(nine->icon);  // drawn as "无图"
  EXPECT_EQ(apps.Apps()[3].ID, 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("item 2"), std::string::npos);
  EXPECT_EQ(files.writes(), 0);
}

TEST(AppList, BadFileKeepsTheOldList) {
  TestKey key;
  TempDir dir;
  resource_test::write_encrypted(dir / "AppList.xml", "<config><item><id>1</id><name>a</name></item></config>");
  CountingFiles files;
  LogLines log;
  AppList apps(dir.path(), files, log.sink());
  apps.Load();
  ASSERT_EQ(apps.Apps().size(), 1u);
  write_plain(dir / "AppList.xml", "not encrypted at all, 37 bytes long..");
  apps.Load();
  EXPECT_EQ(apps.Apps().size(), 1u);
  EXPECT_EQ(files.writes(), 0);
  const auto names = dir.names();
  EXPECT_EQ(names, std::vector<std::string>{"AppList.xml"});  // no temporary copy
  EXPECT_FALSE(log.lines.empty());
}

TEST(ClientConfig, Parameters) {
  const struct {
    const char* name;
    const char* relative;  // under the program folder; null: no file
    std::string xml;
    bool lock;
    std::u16string other;  // code 7
  } cases[] = {
      {"lock 1", "system/PCC.xml",
       "<r><p><ParamCode>1011</ParamCode><ParamValue>1</ParamValue></p><p><ParamCode>7</ParamCode><ParamValue>x</"
       "ParamValue></p></r>",
       true, u"x"},
      {"lock 0", "system/PCC.xml", "<r><p><ParamCode>1011</ParamCode><ParamValue>0</ParamValue></p></r>", false, u""},
      {"no file", nullptr, "", false, u""},
      {"shipped case", "System/pcc.xml", "<r><p><ParamCode>1011</ParamCode><ParamValue>1</ParamValue></p></r>", true,
       u""},
      {"bad third code", "system/PCC.xml",
       "<r><p><ParamCode>1011</ParamCode><ParamValue>1</ParamValue></p><p><ParamCode>7</ParamCode><ParamValue>y</"
       "ParamValue></p><p><ParamCode>zz</ParamCode></p><p><ParamCode>8</ParamCode></p></r>",
       true, u"y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.relative != nullptr) write_plain(dir / c.relative, c.xml);
    LogLines log;
    const ClientConfig config(dir.path(), ResourceFiles::Disk(), log.sink());
    EXPECT_EQ(config.LockVisible(), c.lock);
    EXPECT_EQ(config.GetConfig(7), c.other);
    EXPECT_EQ(config.GetConfig(8), u"");
  }
}

TEST(ClientConfig, ValuesCutTo100Bytes) {
  TempDir dir;
  const std::string long_value(150, 'a');
  // 60 two-byte characters of the 8-bit code page: cut at 50 whole ones.
  std::string chinese;
  for (int i = 0; i < 60; ++i) chinese += "中";
  write_plain(dir / "system/PCC.xml", "<r><p><ParamCode>1</ParamCode><ParamValue>" + long_value +
                                          "</ParamValue></p><p><ParamCode>2</ParamCode><ParamValue>a" + chinese +
                                          "</ParamValue></p></r>");
  const ClientConfig config(dir.path());
  EXPECT_EQ(config.GetConfig(1), std::u16string(100, u'a'));
  EXPECT_EQ(config.GetConfig(2), u"a" + std::u16string(49, u'中'));
}

}  // namespace
}  // namespace client
