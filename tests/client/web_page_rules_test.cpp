// The web page windows' rules: the list, navigate or reload, growing to fit
// the page, the account page's address.
#include "client/shell/WebPageRules.h"

#include <gtest/gtest.h>

namespace {

using client::WebUrlAction;

TEST(WebPageRules, ClosingTheSecondOfThreeKeepsTheFirstAndThird) {
  int a = 1, b = 2, c = 3;
  client::WebViewList<int> list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  EXPECT_TRUE(list.Remove(&b));
  EXPECT_EQ(list.Items(), (std::vector<int*>{&a, &c}));
  EXPECT_FALSE(list.Remove(&b));
  EXPECT_EQ(list.TakeAll(), (std::vector<int*>{&a, &c}));
  EXPECT_TRUE(list.Items().empty());
}

TEST(WebPageRules, TheSameAddressReloadsTheWebViewOnly) {
  EXPECT_EQ(client::SetWebUrlAction(u"http://a/1", u"http://a/2", true), WebUrlAction::Navigate);
  EXPECT_EQ(client::SetWebUrlAction(u"http://a/1", u"http://a/2", false), WebUrlAction::Navigate);
  EXPECT_EQ(client::SetWebUrlAction(u"http://a/1", u"http://a/1", true), WebUrlAction::Reload);
  EXPECT_EQ(client::SetWebUrlAction(u"http://a/1", u"http://a/1", false), WebUrlAction::Nothing);
}

TEST(WebPageRules, APageLargerThanTheWindowGrowsItAroundItsCentre) {
  struct Case {
    int bw, bh, sw, sh;
    client::PageFit fit;
  };
  const Case cases[] = {
      {640, 480, 840, 300, {840, 480, -100, 0}},   // 200 px wider: 100 each side
      {640, 480, 600, 580, {640, 580, 0, -50}},    // 100 px taller
      {640, 480, 641, 481, {641, 481, 0, 0}},      // halves round toward zero
      {640, 480, 100, 100, {640, 480, 0, 0}},      // smaller pages change nothing
  };
  for (const auto& c : cases) EXPECT_EQ(client::FitToPage(c.bw, c.bh, c.sw, c.sh, c.bw, c.bh), c.fit);
}

TEST(WebPageRules, AccountAddressCarriesIdHashAndRoom) {
  EXPECT_EQ(client::MyAccountAddress(u"http://work/Acc_ZhongHe.aspx?", 1001, u"e10adc3949ba59abbe56e057f20f883e", 7003),
            u"http://work/Acc_ZhongHe.aspx?userid=1001&userpass=e10adc3949ba59abbe56e057f20f883e&roomid=7003");
  // Whatever the hash holds cannot add a parameter.
  EXPECT_EQ(client::MyAccountAddress(u"E?", 1, u"a&roomid=9 中", 0), u"E?userid=1&userpass=a%26roomid%3D9+%E4%B8%AD&roomid=0");
}

TEST(WebPageRules, SalaryAddressCarriesIdRoomAndHash) {
  EXPECT_EQ(client::SalaryAddress(u"http://work/acc_GetPay.aspx?", 1003, 7001, u"e10adc3949ba59abbe56e057f20f883e"),
            u"http://work/acc_GetPay.aspx?userid=1003&roomid=7001&userpass=e10adc3949ba59abbe56e057f20f883e");
  EXPECT_EQ(client::SalaryAddress(u"E?", 1, 0, u"a&userid=9"), u"E?userid=1&roomid=0&userpass=a%26userid%3D9");
}

}  // namespace
