#pragma once

// The one-byte enumerations shared by the engine, the client, the packet
// bodies and the stored files. Members are in ordinal order from 0; a record
// holds the ordinal (see Enum8 in common/LeTypes.h).

#include <cstdint>

#include "common/LeTypes.h"

namespace common {

// User level: guest first, lecturer last.
enum class TUserLevel : std::uint8_t {
  ulYouke,
  ulNormal,
  ulShouMai,
  ulZhuce,
  ulVip1,
  ulVip2,
  ulVip3,
  ulVip4,
  ulVip5,
  ulZiJin,
  ulHuangjin,
  ulBoJin,
  ulZuanshi,
  ulWangzhe,
  ulBaWang,
  ulLecture,
};

// Manager level of a user in a room.
enum class TMngLevel : std::uint8_t {
  mlNone,
  mlTempManager,
  mlRoomManager,
  mlFRoomOwner,
  mlRoomOwner,
  mlFFenquz,
  mlFenQuz,
  mlFengQuG,
  mlFQuz,
  mlQuz,
  mlWaiL,
  mlNewFuwu,
  mlHuoD,
  mlYunW,
  mlKefu,
  mlXunc,
  mlWaiLZuz,
  mlNewFuwuZuz,
  mlHuoDZuz,
  mlYunWZuz,
  mlKefuZuz,
  mlXuncZuz,
  mlFZhuG,
  mlShenJ,
  mlZhuG,
  mlGaoGuan,
  mlJingL,
  mlBoss,
};

enum class TSpecialLevel : std::uint8_t {
  slNone,
  slLiangH,
  slDaili,
  slSinger1,
  slSinger2,
  slSinger3,
  slDancer1,
  slDancer2,
  slDancer3,
  slHSDMZ1,
  slHSDMZ2,
  slHSDMZ3,
  slRKZX1,
  slRKZX2,
  slRKZX3,
  slJGZJ1,
  slJGZJ2,
  slJGZJ3,
  slJNZX1,
  slJNZX2,
  slJNZX3,
};

enum class TConsumeStar : std::uint8_t { csNone, csOne, csTow, csThree, csFour, csFive, csSix };

enum class TWeekStar : std::uint8_t { wsNone, wsOne, wsTow, wsThree };

enum class TOnlineState : std::uint8_t { osOnline, osBusy, osLeave, osHide, osOffline };

enum class TMicState : std::uint8_t {
  msNone,
  msPublic,
  msWaitPublic,
  msVip,
  msAccept,
  msOne2One,
  msPrivateInit,
  msGiftMic,
};

// Network line of the own user.
enum class TNetType : std::uint8_t { TYPE_CT, TYPE_CNC, TYPE_MOBILE, TYPE_TIET };

// Result of a gift sending.
enum class TGiveError : std::uint8_t {
  geNoError,
  geMoneyNotEnough,
  geDisableGive,
  geNoOnline,
  geCountError,
  geDBError,
  geFrozenID,
};

// Which stored font.
enum class TFontType : std::uint8_t { ftChat, ftNotice, ftHorn, ftWelCome };

enum class TSetMicType : std::uint8_t { smtSetTo, smtInsert, smtMove, smtPrepare, smtDown };

enum class TSetPubMicType : std::uint8_t { spmtShou, spmtDuo, spmtGuan, spmtManage, spmtAddTime };

enum class TManageType : std::uint8_t {
  mtSetTempMng,
  mtUnSetTempMng,
  mtSetMng,
  mtUnSetMng,
  mtSetNoSpeak,
  mtUnSetNoSpeak,
  mtSetSendHorn,
  mtUnSetSendHorn,
};

// Reason of a removal from a room.
enum class TKickType : std::uint8_t {
  ktDropOnly,
  ktDropTime,
  ktDropDisable,
  ktDropDisableIPTime,
  ktDropDisableIP,
  ktDropDisableMac,
  ktDropDisableSN,
  ktLoginOtherRoom,
  ktTimeOut,
  ktNoEnoughMoney,
  ktUserMax,
};

// Flag numbers of TOnlineUserState::StateData (see common/BitSet.h).
enum class TUserStateType : std::uint8_t {
  usCanSpeak,
  usOpenSund,
  usOpenMic,
  usCanSeeDev,
  usHaveDev,
  usIsRobot,
  usHideGift,
  usNoDUiliaoFlag,
  usRecvChatMsg,
  usCanSendHorn,
  usSendAudio,
  usSendVedio,
  usDisablePubChat,
  usDisablePriChat,
};

// Flag numbers of TRoomInfo::RoomState (see common/BitSet.h).
enum class TRoomStateType : std::uint8_t {
  rsNoPublicChat,
  rsNoPrivateChat,
  rsNoGift,
  rsNoHorn,
  rsVipRoom,
  rsAutoWelcome,
  rsNoShowWelName,
  rsAutoMic,
  rsCompareMng,
  rsCloseVideo,
  rsLocked,
  rsNoAccliam,
};

// Kind of a stored message template.
enum class TMsgEditType : std::uint8_t {
  metRoomAffiche,
  metSalutatory,
  metBroadcast,
  metReason,
  metAutoReply,
  metQuickReply,
};

// Font size step of the chat views.
enum class TFontSizeType : std::uint8_t { fstSamll, fstMiddle, fstBig };

// Kind of a downloaded resource.
enum class TResType : std::uint8_t {
  rtNone,
  rtMain,
  rtVersion,
  rtServer,
  rtGift,
  rtManage,
  rtSpe,
  rtLevelConfig,
  rtGiftList,
  rtLecture,
};

// Kind of an editing window.
enum class TEWndType : std::uint8_t { ewtNormal, ewtNotice, ewtHorn };

#define CHAMBERLY_ENUM_LAST(E, last) \
  template <>                        \
  inline constexpr std::uint8_t enum_count_v<E> = static_cast<std::uint8_t>(E::last) + 1;

CHAMBERLY_ENUM_LAST(TUserLevel, ulLecture)
CHAMBERLY_ENUM_LAST(TMngLevel, mlBoss)
CHAMBERLY_ENUM_LAST(TSpecialLevel, slJNZX3)
CHAMBERLY_ENUM_LAST(TConsumeStar, csSix)
CHAMBERLY_ENUM_LAST(TWeekStar, wsThree)
CHAMBERLY_ENUM_LAST(TOnlineState, osOffline)
CHAMBERLY_ENUM_LAST(TMicState, msGiftMic)
CHAMBERLY_ENUM_LAST(TNetType, TYPE_TIET)
CHAMBERLY_ENUM_LAST(TGiveError, geFrozenID)
CHAMBERLY_ENUM_LAST(TFontType, ftWelCome)
CHAMBERLY_ENUM_LAST(TSetMicType, smtDown)
CHAMBERLY_ENUM_LAST(TSetPubMicType, spmtAddTime)
CHAMBERLY_ENUM_LAST(TManageType, mtUnSetSendHorn)
CHAMBERLY_ENUM_LAST(TKickType, ktUserMax)
CHAMBERLY_ENUM_LAST(TUserStateType, usDisablePriChat)
CHAMBERLY_ENUM_LAST(TRoomStateType, rsNoAccliam)
CHAMBERLY_ENUM_LAST(TMsgEditType, metQuickReply)
CHAMBERLY_ENUM_LAST(TFontSizeType, fstBig)
CHAMBERLY_ENUM_LAST(TResType, rtLecture)
CHAMBERLY_ENUM_LAST(TEWndType, ewtHorn)

#undef CHAMBERLY_ENUM_LAST

// The ordinal of a member.
template <typename E>
constexpr std::uint8_t ordinal(E e) {
  return static_cast<std::uint8_t>(e);
}

}  // namespace common
