#pragma once

// Records that stay inside the process: they own their texts and are copied
// as values, never as raw bytes, so their sizes bind nothing.

#include <cstdint>
#include <string>

#include "common/Enums.h"
#include "common/LeTypes.h"
#include "common/Records.h"

namespace common {

// A user's profile.
struct TUserPerfile {
  std::uint32_t UserID = 0;
  std::u16string NickName;
  std::uint32_t FaceIndex = 0;
  std::u16string UserSex;
  std::uint16_t UserAge = 0;
  double Birthday = 0;  // TDateTime (common/DateTime.h)
  std::u16string Animal;
  std::u16string Constellation;
  std::u16string Bloodtype;
  std::u16string Mood;
  std::u16string Country;
  std::u16string State;
  std::u16string City;
  std::u16string SelfIntroduction;
};
using PUserPerfile = TUserPerfile*;

// The room settings of one account.
struct TRoomConfig {
  std::uint32_t UserId = 0;
  bool HidePublicChat = false;
  bool HidePrivateChat = false;
  bool HideAccliam = false;
  bool HideSound = false;
  bool HideGiftRoll = false;
  bool HideGiftMsg = false;
  bool HideBouns = false;
  bool HideUserInOut = false;
  bool HideFlash = false;
  bool HideFirework = false;
  bool PublicChatShowID = false;
  bool PrivateChatShowID = false;
  bool AutoLoginAfterStarting = false;
  bool StartWitwindows = false;
  bool AutoReply = false;
  std::u16string AutoReplyStr;
  bool AutoWelcome = false;
  std::u16string AutoWelcomeID;
  std::u16string AutoWelcomeStr;
  bool NoWelcomeName = false;
  std::uint8_t ExitByQuery = 0;
  std::int32_t GiftCount = 0;
  std::int32_t GiftValue = 0;
};

// One gift of the gift list.
struct TGiftInfo {
  std::int32_t GiftID = 0;
  std::u16string GiftName;
  std::u16string GiftUnit;
  std::u16string GiftIntro;
  std::int64_t Price = 0;
  std::int32_t GroupID = 0;
  bool NoTick = false;
  std::int32_t ExchangePercent = 0;
  bool IsLucky = false;
  bool CanFly = false;
};
using PGiftInfo = TGiftInfo*;

// One entry of the send-gift display queue.
struct TSendGiftItem {
  std::uint32_t SenderID = 0;
  std::u16string SenderHtml;
  std::uint32_t ReceiverID = 0;
  std::u16string ReceiverHtml;
  std::int32_t GiftID = 0;
  bool IsHide = false;
  std::int32_t ThisCount = 0;
  std::int32_t AllCount = 0;
  std::int32_t LeftCount = 0;
  std::u16string GiftName;
  std::u16string GiftUnit;
};

// One seal of the seal list.
struct TSealItem {
  std::int32_t SealID = 0;
  std::u16string SealName;
  std::int32_t SealPrice = 0;
  std::int32_t ShowTime = 0;
  std::uint8_t GroupID = 0;
  std::u16string Notick;
  std::int32_t ExchangePercent = 0;
  std::int32_t SealIndex = 0;
};

// One car of the car list.
struct TCarInfo {
  std::int32_t CarID = 0;
  std::u16string CarName;
  std::uint32_t CarPrice = 0;
  std::uint16_t CarTime = 0;
};

// One acclaim of the acclaim list.
struct TAccalimItem {
  std::int32_t AccalimID = 0;
  std::u16string AccalimName;
  std::u16string AccalimHtml;
};

// Stream and web address of the current room.
struct TRoomRtmpInfo {
  std::u16string RtmpUrl;
  std::u16string WebUrl;
};
using PRoomRtmpInfo = TRoomRtmpInfo*;

// The two line-delay texts.
struct TLineRec {
  std::u16string LineA;
  std::u16string LineB;
};

// Runway-gift state.
struct TRunwayRec {
  bool ShowRunwayFirst = false;
  double LastGiveTime = 0;  // TDateTime
  std::int64_t GiftMoney = 0;
};

// One row of the member list.
struct TUserShowRec {
  std::int32_t UserID = 0;
  FixedU16<20> NickName;
  std::int32_t FaceID = 0;
  std::uint8_t UserLevel = 0;
  std::uint8_t MngLevel = 0;
  std::uint8_t SpecialLevel = 0;
  std::uint8_t ConsumeLevel = 0;
  std::uint8_t OnlineState = 0;
  bool DevState = false;
  std::uint8_t MicState = 0;
  std::int32_t SealID = 0;
  std::uint8_t WeekStar = 0;
  bool CanSay = false;
  bool CanSeeDev = false;
  std::uint8_t HYIndex = 0;
  std::uint8_t XFIndex = 0;
  std::uint8_t MngIndex = 0;
  std::uint8_t SpeIndex = 0;
  std::int32_t OrderNo = 0;
  std::int32_t MicOrder = 0;
  bool CanViewHide = false;
};
using pUserShowRec = TUserShowRec*;

// A user of the batch gift list.
struct TBatchUserInRoomInfo {
  std::uint32_t UserID = 0;
  TUserLevel UserLevel = TUserLevel::ulYouke;
  std::u16string NickName;
  bool IsRobot = false;
  TMicState MicState = TMicState::msNone;
  TSpecialLevel SpecialLevel = TSpecialLevel::slNone;
  TMngLevel MngLevel = TMngLevel::mlNone;
  TConsumeStar ConsumeStar = TConsumeStar::csNone;
  std::int32_t UserGroupOrder = 0;
};

// One message template.
struct TMsgEditInfo {
  TMsgEditType MsgEditType = TMsgEditType::metRoomAffiche;
  std::int32_t MsgEditID = 0;
  std::u16string MsgEditName;
  std::u16string MsgEditContent;
  TSysFontStyle MsgEditFontStyle;
};

// One web application.
struct TAppInfoRec {
  std::int32_t ID = 0;
  std::u16string Name;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool IsWeb = false;
  std::u16string URL;
  bool UseScrollBars = false;
};
using PAppInfoRec = TAppInfoRec*;

// One lecturer of the lecturer lookup.
struct TLectureJSON {
  std::uint32_t UserID = 0;
  std::u16string NickName;
  std::u16string PhotoName;
  std::u16string PhotoURL;
  std::int32_t UserGroup = 0;
  std::u16string UserJob;
  std::u16string MainlyContent;
  std::u16string LocalImg;
};

// One relay room of the relay lookup.
struct TLiveTransRoomInfo {
  std::uint32_t TransRoomID = 0;
  std::u16string RoomName;
  bool State = false;
};

// Answer of the relay-room lookup.
struct TGetTransRoomInfo {
  std::uint32_t Cmd = 0;
  std::uint32_t UserID = 0;
  std::uint32_t RoomID = 0;
  std::u16string RoomName;
  bool IsExist = false;
  bool IsTransRoom = false;
  bool IsBind = false;
};

// Account returned by the QQ binding.
struct TQQUser {
  std::uint32_t UserID = 0;
  std::u16string UserPass;
};

// Result of the QQ authorisation page.
struct TUserInfo {
  std::u16string UserNick;
  std::u16string OpenID;
};

}  // namespace common
