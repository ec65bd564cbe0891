#include "common/Endpoints.h"

#include <array>
#include <string_view>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace common {

namespace {

enum class Site : std::uint8_t { None, Main, Room, Work, Login, Pay, Update, ShareWidget };

struct Endpoint {
  Site site;
  std::u16string_view path;
};

constexpr std::array<Endpoint, 43> kEndpoints = {{
    {Site::Main, u""},
    {Site::Room, u"/indexuc.aspx"},
    {Site::Room, u"/area.aspx"},
    {Site::Room, u"/area.aspx#"},
    {Site::Room, u"/Emotion/emotion.htm?pos=0#"},
    {Site::Room, u"/Emotion/emotion_files/"},
    {Site::Room, u"/images/car/"},
    {Site::Room, u"/images/weekstar/"},
    {Site::Room, u"/Registration.aspx"},
    {Site::Work, u"/ASM_HomePage.aspx"},
    {Site::Room, u"/MyRoom.aspx?UserID="},
    {Site::Room, u"/rooms.aspx?"},
    {Site::Login, u"/serverconfig.txt"},
    {Site::None, u""},
    {Site::Room, u"/ImgExplain.htm"},
    {Site::Room, u"/UserCar.aspx?userId=%d&UserPass=%s"},
    {Site::Room, u"/CarList.aspx?userid="},
    {Site::Work, u"/acc_GetPay.aspx?"},
    {Site::Work, u"/recharge.aspx"},
    {Site::Work, u"/Acc_ZhongHe.aspx?"},
    {Site::Work, u"/ch_showstar.aspx"},
    {Site::Work, u"/lianghao/index.aspx"},
    {Site::Room, u"/DeblockInfo.aspx?"},
    {Site::Update, u"/zelx/Version.txt"},
    {Site::Room, u"/Clock/MyClock.aspx"},
    {Site::Work, u"/WriteJsonResponse.aspx?Category=1&roomid="},
    {Site::Login, u"/GiftList.txt"},
    {Site::Pay, u"/Manager.txt"},
    {Site::Pay, u"/Sep.txt"},
    {Site::Pay, u"/config.txt"},
    {Site::Login, u"/IMServerJSON.txt"},
    {Site::Login, u"/giftupdate/GiftUpdateJSON.txt"},
    {Site::Work, u"/WriteJsonResponse.aspx?Category=2&IP="},
    {Site::Work, u"/WriteJsonResponseIP.aspx?IP="},
    {Site::Work, u"/LecturesRank.aspx"},
    {Site::Room, u"/WriteJson.aspx?userID="},
    {Site::Room, u""},
    {Site::Room, u"/TransStateReq.aspx?LiveRoomID="},
    {Site::Room, u"/RoomInfoReq.aspx?TransRoomID="},
    {Site::Work, u"/KeFu.html"},
    {Site::Login, u"/Version.txt"},
    {Site::ShareWidget,
     u"/widget/shareqq/index.html?url=%s&showcount=%s&desc=%s&title=%s&summary=%s&pics=%s&flash=%s&site=%s"
     u"&style=201&width=32&height=32"},
    {Site::Room, u"/UpLoadImage/"},
}};

std::string_view host_key(Site site) {
  switch (site) {
    case Site::Main:
      return "MainSiteHost";
    case Site::Room:
      return "RoomSiteHost";
    case Site::Work:
      return "WorkSiteHost";
    case Site::Login:
      return "LoginSiteHost";
    case Site::Pay:
      return "PaySiteHost";
    case Site::Update:
      return "UpdateSiteHost";
    case Site::ShareWidget:
      return "ShareWidgetHost";
    case Site::None:
      break;
  }
  return {};
}

}  // namespace

std::u16string GetWebURL(std::uint8_t AIndex) {
  const std::uint8_t index = AIndex & 0x7F;
  if (index >= kEndpoints.size()) return {};
  const Endpoint& e = kEndpoints[index];
  if (e.site == Site::None) return {};
  const std::string host = platform::settings()->string("Sites", host_key(e.site));
  if (host.empty()) return {};
  std::u16string url = u"http://" + platform::from_utf8(host);
  url += e.path;
  return url;
}

std::u16string GetMicStateName(TMicState AMicState) {
  switch (AMicState) {
    case TMicState::msPublic:
      return u"在麦";
    case TMicState::msWaitPublic:
      return u"排麦";
    case TMicState::msVip:
      return u"VIP麦";
    case TMicState::msAccept:
      return u"私麦";
    case TMicState::msOne2One:
      return u"对聊";
    default:
      return {};
  }
}

std::u16string GetHongBaoTypeName(std::uint8_t AKind) {
  return AKind == 1 ? u"手气红包" : u"普通红包";
}

}  // namespace common
