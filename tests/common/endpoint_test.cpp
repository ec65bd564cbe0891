/*
 * Checks that GetWebURL builds each address from a host in the settings and a path chosen by
 * index, and that two lookup functions return the right display names. The fixture gives every
 * site its own host, so an index joined to the wrong site shows up in the text. Later tests swap a
 * host while running to prove that no address is cached.
 */
#include "common/Endpoints.h"

#include <gtest/gtest.h>

#include "platform/Settings.h"

using common::GetHongBaoTypeName;
using common::GetMicStateName;
using common::GetWebURL;
using common::TMicState;

namespace {

// The tests that need hosts use this fixture; the display name test at the end does without it, as
// it reads no settings here.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The room host carries a port, which must pass into the address unchanged, ahead of the path.
    platform::replace_settings(platform::Settings()
                                   .with("Sites", "MainSiteHost", "main.test")
                                   .with("Sites", "RoomSiteHost", "room.test:8080")
                                   .with("Sites", "WorkSiteHost", "work.test")
                                   .with("Sites", "LoginSiteHost", "login.test")
                                   .with("Sites", "PaySiteHost", "pay.test")
                                   .with("Sites", "UpdateSiteHost", "update.test")
                                   .with("Sites", "ShareWidgetHost", "share.test"));
  }
  void TearDown() override { platform::replace_settings(platform::Settings()); }
};

}  // namespace

TEST_F(EndpointTest, EveryIndexJoinsItsSiteAndPath) {
  // The position in this array is the index passed to GetWebURL, so inserting or reordering an
  // entry shifts the expectation for all that follow. Placeholders such as %d and %s are expected
  // as they stand, because GetWebURL does not fill them in.
  const std::u16string_view expected[] = {
      u"http://main.test",
      u"http://room.test:8080/indexuc.aspx",
      u"http://room.test:8080/area.aspx",
      u"http://room.test:8080/area.aspx#",
      u"http://room.test:8080/Emotion/emotion.htm?pos=0#",
      u"http://room.test:8080/Emotion/emotion_files/",
      u"http://room.test:8080/images/car/",
      u"http://room.test:8080/images/weekstar/",
      u"http://room.test:8080/Registration.aspx",
      u"http://work.test/ASM_HomePage.aspx",
      u"http://room.test:8080/MyRoom.aspx?UserID=",
      u"http://room.test:8080/rooms.aspx?",
      u"http://login.test/serverconfig.txt",
      u"",
      u"http://room.test:8080/ImgExplain.htm",
      u"http://room.test:8080/UserCar.aspx?userId=%d&UserPass=%s",
      u"http://room.test:8080/CarList.aspx?userid=",
      u"http://work.test/acc_GetPay.aspx?",
      u"http://work.test/recharge.aspx",
      u"http://work.test/Acc_ZhongHe.aspx?",
      u"http://work.test/ch_showstar.aspx",
      u"http://work.test/lianghao/index.aspx",
      u"http://room.test:8080/DeblockInfo.aspx?",
      u"http://update.test/zelx/Version.txt",
      u"http://room.test:8080/Clock/MyClock.aspx",
      u"http://work.test/WriteJsonResponse.aspx?Category=1&roomid=",
      u"http://login.test/GiftList.txt",
      u"http://pay.test/Manager.txt",
      u"http://pay.test/Sep.txt",
      u"http://pay.test/config.txt",
      u"http://login.test/IMServerJSON.txt",
      u"http://login.test/giftupdate/GiftUpdateJSON.txt",
      u"http://work.test/WriteJsonResponse.aspx?Category=2&IP=",
      u"http://work.test/WriteJsonResponseIP.aspx?IP=",
      u"http://work.test/LecturesRank.aspx",
      u"http://room.test:8080/WriteJson.aspx?userID=",
      u"http://room.test:8080",
      u"http://room.test:8080/TransStateReq.aspx?LiveRoomID=",
      u"http://room.test:8080/RoomInfoReq.aspx?TransRoomID=",
      u"http://work.test/KeFu.html",
      u"http://login.test/Version.txt",
      u"http://share.test/widget/shareqq/index.html?url=%s&showcount=%s&desc=%s&title=%s&summary=%s&pics=%s"
      u"&flash=%s&site=%s&style=201&width=32&height=32",
      u"http://room.test:8080/UpLoadImage/",
  };
  // The 43 entries cover indexes 0 to 42; adding 128 reaches at most 170, which still fits the
  // 8-bit parameter without wrapping.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(GetWebURL(static_cast<std::uint8_t>(i)), expected[i]) << "index " << i;
    // The index is taken modulo 128.
    EXPECT_EQ(GetWebURL(static_cast<std::uint8_t>(i + 128)), expected[i]) << "index " << i + 128;
  }
}

TEST_F(EndpointTest, IndexesWithoutAnAddressGiveEmptyTexts) {
  // 13 is a gap inside the table, 43 is the first index after it and 127 the last before the wrap.
  // 141, 171 and 255 are 13, 43 and 127 plus 128, so they must be just as empty.
  for (int index : {13, 43, 100, 127, 141, 171, 255}) {
    EXPECT_EQ(GetWebURL(static_cast<std::uint8_t>(index)), u"") << index;
  }
  // 134 - 128 = 6, so a wrapped index must also find a real address, not only the gaps.
  EXPECT_EQ(GetWebURL(134), GetWebURL(6));
}

TEST_F(EndpointTest, SiteRootsHaveNoTrailingSeparator) {
  // Indexes 0 and 36 are the bare hosts; a separator at their end would be doubled when a path
  // starting with one is appended.
  for (std::uint8_t index : {0, 36}) EXPECT_FALSE(GetWebURL(index).ends_with(u"/")) << int(index);
}

TEST_F(EndpointTest, EmptyHostGivesEmptyAddress) {
  // Building on the current settings changes the pay host alone, so the other hosts from SetUp
  // stay in force for the check on index 26.
  platform::replace_settings(platform::settings()->with("Sites", "PaySiteHost", ""));
  EXPECT_EQ(GetWebURL(27), u"");
  EXPECT_EQ(GetWebURL(26), u"http://login.test/GiftList.txt");
  // The hosts are read at every call.
  platform::replace_settings(platform::settings()->with("Sites", "PaySiteHost", "pay2.test"));
  EXPECT_EQ(GetWebURL(27), u"http://pay2.test/Manager.txt");
}

TEST(ConstantNames, MicStatesAndRedEnvelopeKinds) {
  const std::pair<TMicState, std::u16string_view> mics[] = {
      {TMicState::msNone, u""},        {TMicState::msPublic, u"在麦"}, {TMicState::msWaitPublic, u"排麦"},
      {TMicState::msVip, u"VIP麦"},    {TMicState::msAccept, u"私麦"}, {TMicState::msOne2One, u"对聊"},
      {TMicState::msPrivateInit, u""}, {TMicState::msGiftMic, u""},
  };
  for (const auto& [state, name] : mics) EXPECT_EQ(GetMicStateName(state), name) << int(state);
  // Only kind 1 has a name of its own. 0, 2 and 255 share the other one, so an unknown kind falls
  // back to it instead of failing.
  const std::pair<int, std::u16string_view> kinds[] = {
      {0, u"普通红包"}, {1, u"手气红包"}, {2, u"普通红包"}, {255, u"普通红包"}};
  for (const auto& [kind, name] : kinds)
    EXPECT_EQ(GetHongBaoTypeName(static_cast<std::uint8_t>(kind)), name) << kind;
}
