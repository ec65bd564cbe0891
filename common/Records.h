#pragma once

// Records whose bytes cross the wire, a file or the library boundary. Each is
// made of the alignment-1 little-endian field types of common/LeTypes.h, so
// its layout is exactly the byte layout below on every host; the asserts pin
// the size and every field offset. Records start zeroed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/Enums.h"
#include "common/LeTypes.h"

namespace common {

// The own user's hall record (laid out with natural alignment, so it carries
// two padding gaps, which are part of the copied bytes).
struct TUserInHallInfo {
  LeU32 UserID;
  Enum8<TUserLevel> UserLevel;
  std::uint8_t Padding5[3]{};
  LeU32 UserSession;
  std::uint8_t Padding12[4]{};
  LeI64 i64UserMoney;
  LeI64 i64UserTick;
  LeI32 nFaceIndex;
  LeI32 isMark;
  FixedU16<21> szNickName;
  FixedU16<33> szPassword;
  FixedU16<54> szMark;  // up to the end of the record
};
static_assert(sizeof(TUserInHallInfo) == 256);
static_assert(offsetof(TUserInHallInfo, UserID) == 0);
static_assert(offsetof(TUserInHallInfo, UserLevel) == 4);
static_assert(offsetof(TUserInHallInfo, Padding5) == 5);
static_assert(offsetof(TUserInHallInfo, UserSession) == 8);
static_assert(offsetof(TUserInHallInfo, Padding12) == 12);
static_assert(offsetof(TUserInHallInfo, i64UserMoney) == 16);
static_assert(offsetof(TUserInHallInfo, i64UserTick) == 24);
static_assert(offsetof(TUserInHallInfo, nFaceIndex) == 32);
static_assert(offsetof(TUserInHallInfo, isMark) == 36);
static_assert(offsetof(TUserInHallInfo, szNickName) == 40);
static_assert(offsetof(TUserInHallInfo, szPassword) == 82);
static_assert(offsetof(TUserInHallInfo, szMark) == 148);

// The room state of one user.
struct TOnlineUserState {
  Enum8<TMicState> MicState;
  Enum8<TSpecialLevel> SpecialLevel;
  Enum8<TMngLevel> MngLevel;
  Enum8<TConsumeStar> ConsumeStar;
  LeU32 StateData;  // flags of TUserStateType (common/BitSet.h)
  LeI32 MicOrderIndex;
  Enum8<TOnlineState> OnLineState;
};
static_assert(sizeof(TOnlineUserState) == 13);
static_assert(offsetof(TOnlineUserState, MicState) == 0);
static_assert(offsetof(TOnlineUserState, SpecialLevel) == 1);
static_assert(offsetof(TOnlineUserState, MngLevel) == 2);
static_assert(offsetof(TOnlineUserState, ConsumeStar) == 3);
static_assert(offsetof(TOnlineUserState, StateData) == 4);
static_assert(offsetof(TOnlineUserState, MicOrderIndex) == 8);
static_assert(offsetof(TOnlineUserState, OnLineState) == 12);

// One user in the current room.
struct TUserInRoomInfo {
  LeU32 UserID;
  LeU32 SessionID;
  Enum8<TUserLevel> UserLevel;
  FixedU16<21> NickName;
  LeI32 HeadImgIndex;
  LeI64 UserMoney;
  LeI64 UserTick;
  Enum8<TWeekStar> WeekStar;
  LeI32 WeekGiftID;
  LeI32 AccliamCount;
  LeI32 SingerCount;
  TOnlineUserState State;
  LeU32 SealID;
  LeI32 RemainTime;
  LeI32 CarID;
  LeU32 UserIP;
};
static_assert(sizeof(TUserInRoomInfo) == 113);
static_assert(offsetof(TUserInRoomInfo, UserID) == 0);
static_assert(offsetof(TUserInRoomInfo, SessionID) == 4);
static_assert(offsetof(TUserInRoomInfo, UserLevel) == 8);
static_assert(offsetof(TUserInRoomInfo, NickName) == 9);
static_assert(offsetof(TUserInRoomInfo, HeadImgIndex) == 51);
static_assert(offsetof(TUserInRoomInfo, UserMoney) == 55);
static_assert(offsetof(TUserInRoomInfo, UserTick) == 63);
static_assert(offsetof(TUserInRoomInfo, WeekStar) == 71);
static_assert(offsetof(TUserInRoomInfo, WeekGiftID) == 72);
static_assert(offsetof(TUserInRoomInfo, AccliamCount) == 76);
static_assert(offsetof(TUserInRoomInfo, SingerCount) == 80);
static_assert(offsetof(TUserInRoomInfo, State) == 84);
static_assert(offsetof(TUserInRoomInfo, SealID) == 97);
static_assert(offsetof(TUserInRoomInfo, RemainTime) == 101);
static_assert(offsetof(TUserInRoomInfo, CarID) == 105);
static_assert(offsetof(TUserInRoomInfo, UserIP) == 109);

// The extended room data inside TRoomInfo.
struct TRoomExtInfo {
  LeU32 RoomOwner;
  std::uint8_t RoomType{};
  std::uint8_t ChannelCount{};
  LeU16 MaxUserCount;
  LeI32 AreaID;
  LeI32 District;
  LeI32 JFDHPercent;
  LeI32 GiftCount;
  LeU32 Tick_Flower;
  LeU32 Tick_AutoMic;
  LeU32 Tick_WordChat;
  LeI32 MinUserLevel;
  LeI32 MinMoney;
};
static_assert(sizeof(TRoomExtInfo) == 44);
static_assert(offsetof(TRoomExtInfo, RoomOwner) == 0);
static_assert(offsetof(TRoomExtInfo, RoomType) == 4);
static_assert(offsetof(TRoomExtInfo, ChannelCount) == 5);
static_assert(offsetof(TRoomExtInfo, MaxUserCount) == 6);
static_assert(offsetof(TRoomExtInfo, AreaID) == 8);
static_assert(offsetof(TRoomExtInfo, District) == 12);
static_assert(offsetof(TRoomExtInfo, JFDHPercent) == 16);
static_assert(offsetof(TRoomExtInfo, GiftCount) == 20);
static_assert(offsetof(TRoomExtInfo, Tick_Flower) == 24);
static_assert(offsetof(TRoomExtInfo, Tick_AutoMic) == 28);
static_assert(offsetof(TRoomExtInfo, Tick_WordChat) == 32);
static_assert(offsetof(TRoomExtInfo, MinUserLevel) == 36);
static_assert(offsetof(TRoomExtInfo, MinMoney) == 40);

// The current room.
struct TRoomInfo {
  LeU32 RoomID;
  LeU16 Port;
  FixedU16<32> RoomPassword;
  FixedU16<30> RoomName;
  FixedU16<100> RoomPath;
  TRoomExtInfo ExtInfo;
  LeU32 RoomState;  // flags of TRoomStateType (common/BitSet.h)
};
static_assert(sizeof(TRoomInfo) == 378);
static_assert(offsetof(TRoomInfo, RoomID) == 0);
static_assert(offsetof(TRoomInfo, Port) == 4);
static_assert(offsetof(TRoomInfo, RoomPassword) == 6);
static_assert(offsetof(TRoomInfo, RoomName) == 70);
static_assert(offsetof(TRoomInfo, RoomPath) == 130);
static_assert(offsetof(TRoomInfo, ExtInfo) == 330);
static_assert(offsetof(TRoomInfo, RoomState) == 374);

// A font as chat bodies, message templates and the font settings carry it.
// FontName may be full (21 units, no terminator): read it as a fixed text.
struct TSysFontStyle {
  FixedU16<21> FontName;
  std::uint8_t FontSize{};
  LeI32 FontColor;  // a BGR colour number, red in the low byte (common/Color.h)
  Bool8 fsBold;
  Bool8 fsItalic;
  Bool8 fsUnderline;
};
static_assert(sizeof(TSysFontStyle) == 50);
static_assert(offsetof(TSysFontStyle, FontName) == 0);
static_assert(offsetof(TSysFontStyle, FontSize) == 42);
static_assert(offsetof(TSysFontStyle, FontColor) == 43);
static_assert(offsetof(TSysFontStyle, fsBold) == 47);
static_assert(offsetof(TSysFontStyle, fsItalic) == 48);
static_assert(offsetof(TSysFontStyle, fsUnderline) == 49);

// One mic and the media proxy that serves it.
struct TUserMicInfo {
  std::uint8_t MicID{};
  LeU32 UserID;
  LeU32 ProxyerCTIP;
  LeU32 ProxyerCNCIP;
  LeU16 ProxyerPort;
  LeU16 MicTick;
  Bool8 IsUserTick;
  Bool8 IsOpen;
};
static_assert(sizeof(TUserMicInfo) == 19);
static_assert(offsetof(TUserMicInfo, MicID) == 0);
static_assert(offsetof(TUserMicInfo, UserID) == 1);
static_assert(offsetof(TUserMicInfo, ProxyerCTIP) == 5);
static_assert(offsetof(TUserMicInfo, ProxyerCNCIP) == 9);
static_assert(offsetof(TUserMicInfo, ProxyerPort) == 13);
static_assert(offsetof(TUserMicInfo, MicTick) == 15);
static_assert(offsetof(TUserMicInfo, IsUserTick) == 17);
static_assert(offsetof(TUserMicInfo, IsOpen) == 18);

// The body of the room login, kept whole for resends.
struct TLoginRoom {
  LeU32 Cmd;
  LeU32 UserID;
  FixedU16<32> Password;
  FixedU16<32> RoomPassword;
  FixedU16<12> MacAddress;
  FixedU16<41> UserGUID;
  Enum8<TOnlineState> OnLineState;
  Bool8 IsHideGift;
  // The line as one byte: 0 for TNetType::TYPE_CT, 1 for any other line.
  std::uint8_t NetType{};
  std::uint8_t IsRobot{};
  std::uint8_t IsYouke{};
  Bool8 HasVedioDev;
  Bool8 CanSeeVedioDev;
};
static_assert(sizeof(TLoginRoom) == 249);
static_assert(offsetof(TLoginRoom, Cmd) == 0);
static_assert(offsetof(TLoginRoom, UserID) == 4);
static_assert(offsetof(TLoginRoom, Password) == 8);
static_assert(offsetof(TLoginRoom, RoomPassword) == 72);
static_assert(offsetof(TLoginRoom, MacAddress) == 136);
static_assert(offsetof(TLoginRoom, UserGUID) == 160);
static_assert(offsetof(TLoginRoom, OnLineState) == 242);
static_assert(offsetof(TLoginRoom, IsHideGift) == 243);
static_assert(offsetof(TLoginRoom, NetType) == 244);
static_assert(offsetof(TLoginRoom, IsRobot) == 245);
static_assert(offsetof(TLoginRoom, IsYouke) == 246);
static_assert(offsetof(TLoginRoom, HasVedioDev) == 247);
static_assert(offsetof(TLoginRoom, CanSeeVedioDev) == 248);

// What the client hands to the download service. Handle is a 32-bit window
// handle of the platform layer.
struct TDownloadRequest {
  LeU32 Handle;
  FixedU16<256> FileName;
  FixedU16<256> LocalPath;
  FixedU16<256> DownloadURL;
};
static_assert(sizeof(TDownloadRequest) == 1540);
static_assert(offsetof(TDownloadRequest, Handle) == 0);
static_assert(offsetof(TDownloadRequest, FileName) == 4);
static_assert(offsetof(TDownloadRequest, LocalPath) == 516);
static_assert(offsetof(TDownloadRequest, DownloadURL) == 1028);

using PUserInHallInfo = TUserInHallInfo*;
using PUserInRoomInfo = TUserInRoomInfo*;
using PRoomInfo = TRoomInfo*;

static_assert(is_wire_record_v<TUserInHallInfo> && is_wire_record_v<TOnlineUserState> &&
              is_wire_record_v<TUserInRoomInfo> && is_wire_record_v<TRoomExtInfo> &&
              is_wire_record_v<TRoomInfo> && is_wire_record_v<TSysFontStyle> &&
              is_wire_record_v<TUserMicInfo> && is_wire_record_v<TLoginRoom> &&
              is_wire_record_v<TDownloadRequest>);

// The bytes of a record, as they go into a body or a file.
template <typename T>
std::span<const std::uint8_t, sizeof(T)> record_bytes(const T& record) {
  static_assert(is_wire_record_v<T>);
  return std::span<const std::uint8_t, sizeof(T)>(reinterpret_cast<const std::uint8_t*>(&record), sizeof(T));
}

// A record from bytes; missing bytes (a short source) stay zero.
template <typename T>
T record_from_bytes(std::span<const std::uint8_t> bytes) {
  static_assert(is_wire_record_v<T>);
  T record{};
  const std::size_t n = bytes.size() < sizeof(T) ? bytes.size() : sizeof(T);
  if (n > 0) std::memcpy(&record, bytes.data(), n);
  return record;
}

}  // namespace common
