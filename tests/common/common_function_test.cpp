/*
 * Exercises the TCommonFun helpers: text conversions through a table of function pointers, then
 * date formats, delays and folder removal, then XML files saved and loaded in plain and encrypted
 * form. The file tests share a fixture with a temporary folder and process-wide settings, from
 * which the encryption key is read. They check both the returned result and what is left on disk,
 * so a stray temporary or decrypted copy fails them.
 */
#include "common/CommonFunctions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/AES.h"
#include "common/XmlHelper.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

// The name holds characters that XML must escape, so a save and load that mishandles escaping
// changes the text.
std::shared_ptr<pugi::xml_document> sample_document() {
  TXmlHelper h(u"Users");
  h.SetChildNodeValue({}, u"name", u"a<b & c");
  h.SetChildNodeInt32({}, u"id", 1234);
  return h.GetDocument();
}

// Documents are compared as serialized text, because two separately built trees share no nodes.
std::string xml_of(const std::shared_ptr<pugi::xml_document>& doc) {
  return TXmlHelper::Serialize(*doc);
}

class CommonFunctionTest : public ::testing::Test {
 protected:
  // Settings are global to the process; resetting them here keeps one test's key from reaching the
  // next, even when an ASSERT ends the test early.
  void TearDown() override { platform::replace_settings(platform::Settings()); }
  TempDir dir_;
};

}  // namespace

TEST(CommonFun, VersionsYearsAndMoney) {
  struct TextCase {
    std::u16string (*fn)(std::u16string_view);
    const char16_t* in;
    const char16_t* out;
  };
  const TextCase cases[] = {
      {TCommonFun::AccountVersionNum, u"16909060", u"1.2.3.4"},
      {TCommonFun::AccountVersionNum, u"", u""},
      {TCommonFun::AccountVersionNum, u"   ", u""},
      {TCommonFun::AccountVersionNum, u"abc", u"0.0.0.0"},
      {TCommonFun::AccountVersionNum, u"0", u"0.0.0.0"},
      {TCommonFun::AccountVersionNum, u"3355509251", u"200.1.2.3"},
      {TCommonFun::ProductVersion, u"1.2.3.4", u"16909060"},
      {TCommonFun::ProductVersion, u"200.1.2.3", u"3355509251"},
      {TCommonFun::ProductVersion, u"1.2.3", u"1.2.3"},
      {TCommonFun::ProductVersion, u"1.2.3.4.5", u"1.2.3.4.5"},
      {TCommonFun::ProductVersion, u"", u""},
      {TCommonFun::ProductVersion, u"1.x.3.4", u"16777988"},
      {TCommonFun::FormatMoney, u"123456", u"123,456"},
      {TCommonFun::FormatMoney, u"1234567", u"1,234,567"},
      {TCommonFun::FormatMoney, u"999", u"999"},
      {TCommonFun::FormatMoney, u"1000", u"1,000"},
      {TCommonFun::FormatMoney, u"", u""},
      {TCommonFun::FormatMoney, u"-1234", u"-1,234"},
      {TCommonFun::FormatMoney, u"-123", u"-123"},
      {TCommonFun::FormatMoney, u"-123456", u"-123,456"},
      {TCommonFun::GetLongPathName, u"/tmp/x", u"/tmp/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << platform::to_utf8(c.in);

  // The result cycles through 1 to 12, with 2008 as 1: 2031 is 23 years later, and 23 % 12 + 1 =
  // 12. The negative year does not follow the cycle and must give 1.
  const std::pair<int, int> years[] = {{2008, 1}, {2019, 12}, {-5, 1},   {2020, 1},
                                       {2009, 2}, {0, 9},     {2031, 12}};
  for (const auto& [year, sign] : years) EXPECT_EQ(TCommonFun::ComputeSXByYear(year), sign) << year;
  // Every version round-trips.
  for (const char16_t* v : {u"1.2.3.4", u"255.255.255.255", u"128.0.0.1", u"0.0.0.0"}) {
    EXPECT_EQ(TCommonFun::AccountVersionNum(TCommonFun::ProductVersion(v)), v);
  }
  EXPECT_EQ(TCommonFun::GetOSVersion(), u"");
  EXPECT_EQ(TCommonFun::GetIEVersion(), u"");
  EXPECT_EQ(TCommonFun::GetEXCELVersion(), u"");
}

TEST(CommonFun, DateTimeFormatsChangeForThisProcessOnly) {
  std::u16string s, l, t;
  TCommonFun::GetDateTimeFormat(s, l, t);
  // Only the length is checked here, because the initial formats depend on the environment.
  EXPECT_LE(s.size(), 100u);
  EXPECT_LE(l.size(), 100u);
  TCommonFun::SetDateTimeFormat();
  std::u16string s2, l2, t2;
  TCommonFun::GetDateTimeFormat(s2, l2, t2);
  EXPECT_EQ(s2, u"yyyy-MM-dd");
  EXPECT_EQ(t2, u"H:mm:ss");
  // The long date format is not among those SetDateTimeFormat changes, so it must equal the value
  // read before the call.
  EXPECT_EQ(l2, l);
}

TEST(CommonFun, DelayWaitsAndPumpsBetweenSleeps) {
  int pumped = 0;
  const auto start = std::chrono::steady_clock::now();
  TCommonFun::DelayAppTime(150, [&] { ++pumped; });
  // The steady clock cannot be set back, so a system time change during the wait cannot upset the
  // comparison.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_GE(pumped, 1);
  pumped = 0;
  // A zero delay must return without calling the callback even once.
  TCommonFun::DelayAppTime(0, [&] { ++pumped; });
  EXPECT_EQ(pumped, 0);
}

TEST_F(CommonFunctionTest, DelDirectoryRemovesTheTree) {
  write_bytes(dir_ / "tree/a/b/file", "x");
  EXPECT_TRUE(TCommonFun::DelDirectory(dir_ / "tree"));
  EXPECT_TRUE(dir_.names().empty());
  // The tree is already gone, so a second removal has to report failure.
  EXPECT_FALSE(TCommonFun::DelDirectory(dir_ / "tree"));
}

TEST_F(CommonFunctionTest, SaveAndLoadPlainAndEncrypted) {
  for (bool encrypted : {false, true}) {
    const auto file = dir_ / (encrypted ? "config.xml" : "plain.xml");
    const auto doc = sample_document();
    ASSERT_TRUE(TCommonFun::SaveXmlFile(doc, file, encrypted, 0600));
    const std::string on_disk = read_bytes(file);
    // One comparison covers both modes: the root tag must be readable in the plain file and absent
    // from the encrypted one.
    EXPECT_EQ(on_disk.find("<Users>") == std::string::npos, encrypted);
    if (encrypted) {
      // Decrypting apart from LoadXmlFile shows that the file holds exactly the serialized XML,
      // which a save and load with matching errors could hide.
      const auto plain = DecryptFileToBuffer(file, AESKeyText(), 0);
      EXPECT_EQ(std::string(plain.begin(), plain.end()), xml_of(doc));
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Loading into a fresh document ensures that the content compared comes from the file.
    auto loaded = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(TCommonFun::LoadXmlFile(loaded, file, encrypted));
    EXPECT_EQ(xml_of(loaded), xml_of(doc));
    EXPECT_EQ(TXmlHelper(loaded, u"").GetNodeValue(u"name"), u"a<b & c");
  }
  // Only the two targets: no temporary or plain copy.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"config.xml", "plain.xml"}));
}

TEST_F(CommonFunctionTest, FailedLoadsLeaveTheDocumentAndTheFolder) {
  ASSERT_TRUE(TCommonFun::SaveXmlFile(sample_document(), dir_ / "enc.xml", true));
  ASSERT_TRUE(TCommonFun::SaveXmlFile(sample_document(), dir_ / "plain.xml", false));
  write_bytes(dir_ / "bad.xml", "<Users><open></Users>");
  write_bytes(dir_ / "short.xml", "abc");

  struct Case {
    const char* name;
    std::string file;
    bool decrypt;
    std::string key;  // empty: the default setting
  };
  const Case cases[] = {
      {"plain XML read as encrypted", "plain.xml", true, ""},
      {"wrong key", "enc.xml", true, "another key"},
      {"encrypted read as plain", "enc.xml", false, ""},
      {"not well-formed", "bad.xml", false, ""},
      {"shorter than a header", "short.xml", true, ""},
      {"missing", "missing.xml", false, ""},
      {"a folder", "", false, ""},
  };
  for (const auto& c : cases) {
    // Settings are replaced for every case, so the wrong key of one row does not carry over to the
    // rows after it.
    platform::replace_settings(c.key.empty() ? platform::Settings()
                                             : platform::Settings().with("Security", "AesKey", c.key));
    TXmlHelper h(u"Before");
    h.SetChildNodeValue({}, u"v", u"1");
    // The snapshot is text, not a second pointer, since a pointer would follow any change the
    // failed load made to the document.
    const std::string before = xml_of(h.GetDocument());
    EXPECT_FALSE(TCommonFun::LoadXmlFile(h.GetDocument(), dir_ / c.file, c.decrypt)) << c.name;
    EXPECT_EQ(xml_of(h.GetDocument()), before) << c.name;
  }
  // The file itself is loadable, so the failure can come only from the null document.
  EXPECT_FALSE(TCommonFun::LoadXmlFile(nullptr, dir_ / "plain.xml", false));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"bad.xml", "enc.xml", "plain.xml", "short.xml"}));
}

TEST_F(CommonFunctionTest, TheKeyComesFromTheSettings) {
  platform::replace_settings(platform::Settings().with("Security", "AesKey", "another key"));
  ASSERT_TRUE(TCommonFun::SaveXmlFile(sample_document(), dir_ / "enc.xml", true));
  // The key is passed directly here, which ties the saved file to the configured text and not just
  // to whatever LoadXmlFile uses.
  EXPECT_EQ(DecryptFileToBuffer(dir_ / "enc.xml", u"another key", 0).size(),
            xml_of(sample_document()).size());
  auto doc = std::make_shared<pugi::xml_document>();
  EXPECT_TRUE(TCommonFun::LoadXmlFile(doc, dir_ / "enc.xml", true));
  // The same file loaded a moment ago; failing after the reset proves the key is looked up at load
  // time and not kept from the save.
  platform::replace_settings(platform::Settings());
  EXPECT_FALSE(TCommonFun::LoadXmlFile(doc, dir_ / "enc.xml", true));
}

TEST_F(CommonFunctionTest, FailedSaveReportsFalseAndKeepsTheFolderClean) {
  // The target is a non-empty folder: the final rename fails.
  write_bytes(dir_ / "config.xml" / "inside", "x");
  for (bool encrypted : {false, true}) {
    EXPECT_FALSE(TCommonFun::SaveXmlFile(sample_document(), dir_ / "config.xml", encrypted)) << encrypted;
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"config.xml"});
  }
  // Neither a null document nor a missing parent folder may throw or create anything; both must
  // end in a plain false.
  EXPECT_FALSE(TCommonFun::SaveXmlFile(nullptr, dir_ / "other.xml", false));
  EXPECT_FALSE(TCommonFun::SaveXmlFile(sample_document(), dir_ / "no/such/folder.xml", true));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"config.xml"});
}
