// Acclaim lines over a real acclaim list loaded from a folder: the list's
// pictures (rewritten into that folder) show as file URLs, the rest of its
// markup is sanitised, and a reload shows at the next line.

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/AcclaimList.h"
#include "engine/html/AcclaimAdapter.h"
#include "platform/Text.h"
#include "tests/engine/html/Golden.h"

namespace html_test {
namespace {

class AcclaimAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("acclaim_adapter_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& xml) { std::ofstream(dir_ / "Accalim.xml", std::ios::binary) << xml; }
  std::u16string Folder() const { return platform::from_utf8((dir_ / "").string()); }

  std::filesystem::path dir_;
};

TEST_F(AcclaimAdapter, ListPicturesShowAndMarkupIsCleaned) {
  auto list = std::make_shared<common::TAccalimManager>();
  Write(
      "<List><Accalim><Index>7</Index><Name>a</Name><Html><![CDATA[<img src=\"images/a.gif\" "
      "onload=\"x()\">好<img src=\"/etc/x.gif\">]]></Html></Accalim></List>");
  list->LoadAccalimList(Folder());
  Env env;
  env.fmt.SetAccalimManager(std::make_shared<html::AcclaimListSource>(list, dir_));

  const std::string picture = "<img src=\"file://" + (dir_ / "a.gif").string() + "\"/>";
  EXPECT_EQ(platform::to_utf8(env.fmt.FormatAccliamHtml({&kAlice, &kBob, 1, 0}).str()),
            platform::to_utf8(kDiv + kAliceLink + kTo + kBobLink + kSay) + picture + "好</div>");

  Write("<List><Accalim><Index>1</Index><Name>b</Name><Html>&lt;b&gt;棒&lt;/b&gt;</Html></Accalim></List>");
  list->LoadAccalimList(Folder());
  EXPECT_EQ(platform::to_utf8(env.fmt.FormatAccliamHtml({&kAlice, &kBob, 1, 0}).str()),
            platform::to_utf8(kDiv + kAliceLink + kTo + kBobLink + kSay + u"<b>棒</b></div>"));
}

}  // namespace
}  // namespace html_test
