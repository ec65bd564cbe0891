// The INI reader of the shipped configuration files: names ignoring case,
// values trimmed, numbers strict, and the shared text decoding.
#include <gtest/gtest.h>

#include <fstream>

#include "client/base/IniFile.h"
#include "tests/common/TempDir.h"

namespace {

using client::IniFile;

TEST(IniFile, ReadsValuesByNameIgnoringCase) {
  const IniFile ini = IniFile::Parse(
      u"; a comment\r\n[SysEmotion]\r\nName = 默认 \r\nCount=40\r\n\r\n[vipemotion1]\nNAME=VIP一\n[Other]\nName=x");
  EXPECT_EQ(ini.ReadString(u"sysemotion", u"name", u"?"), u"默认");
  EXPECT_EQ(ini.ReadString(u"VipEmotion1", u"Name", u"?"), u"VIP一");
  EXPECT_EQ(ini.ReadString(u"SysEmotion", u"Missing", u"?"), u"?");
  EXPECT_EQ(ini.ReadString(u"Missing", u"Name", u"?"), u"?");
  EXPECT_EQ(ini.ReadInteger(u"SYSEMOTION", u"COUNT", 1), 40);
}

TEST(IniFile, NumbersThatAreNotDecimal32BitGiveTheFallback) {
  struct Case {
    const char16_t* value;
    int32_t expected;
  };
  const Case cases[] = {
      {u"12", 12},          {u"-3", -3},          {u"+7", 7},          {u"2147483647", 2147483647},
      {u"2147483648", 5},   {u"99999999999", 5},  {u"abc", 5},         {u"12abc", 5},
      {u"", 5},             {u"１２", 5},
  };
  for (const auto& c : cases) {
    const IniFile ini = IniFile::Parse(u"[s]\nn=" + std::u16string(c.value));
    EXPECT_EQ(ini.ReadInteger(u"s", u"n", 5), c.expected) << static_cast<int>(c.expected);
  }
}

TEST(IniFile, FilesDecodeAsUtf8OrTheCodePage) {
  testing_support::TempDir dir;
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  // "默认" in GBK, and in UTF-8 with its mark.
  const auto gbk = write("gbk.ini", "[SysEmotion]\r\nName=\xC4\xAC\xC8\xCF\r\n");
  const auto utf8 = write("utf8.ini", "\xEF\xBB\xBF[SysEmotion]\nName=\xE9\xBB\x98\xE8\xAE\xA4\n");
  EXPECT_EQ(IniFile::Load(gbk).ReadString(u"SysEmotion", u"Name", u""), u"默认");
  EXPECT_EQ(IniFile::Load(utf8).ReadString(u"SysEmotion", u"Name", u""), u"默认");
  EXPECT_EQ(IniFile::Load(dir.path() / "missing.ini").ReadString(u"SysEmotion", u"Name", u"d"), u"d");
  EXPECT_EQ(client::ReadTextLines(gbk), (std::vector<std::u16string>{u"[SysEmotion]", u"Name=默认"}));
}

}  // namespace
