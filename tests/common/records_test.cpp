// Each record is filled with distinct values and compared with the bytes its
// layout table gives, written out by hand: swapped fields and byte order show
// here, which size and offset asserts cannot catch.

#include "common/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/Hex.h"

using namespace common;
using testing_support::hex;
using testing_support::to_hex;

namespace {
template <typename T>
std::vector<std::uint8_t> bytes_of(const T& r) {
  auto s = record_bytes(r);
  return {s.begin(), s.end()};
}
}  // namespace

TEST(Records, UserInRoomInfoGolden) {
  TUserInRoomInfo u;
  u.UserID = 0x11223344;
  u.SessionID = 0x55667788;
  u.UserLevel = TUserLevel::ulZuanshi;
  u.NickName = u"Ab";
  u.HeadImgIndex = -2;
  u.UserMoney = 0x0102030405060708;
  u.UserTick = -3;
  u.WeekStar = TWeekStar::wsTow;
  u.WeekGiftID = 0x0A0B0C0D;
  u.AccliamCount = 300;
  u.SingerCount = 70000;
  u.State.MicState = TMicState::msVip;
  u.State.SpecialLevel = TSpecialLevel::slSinger2;
  u.State.MngLevel = TMngLevel::mlBoss;
  u.State.ConsumeStar = TConsumeStar::csFive;
  u.State.StateData = 0x8080;  // usCanSpeak and usRecvChatMsg
  u.State.MicOrderIndex = 7;
  u.State.OnLineState = TOnlineState::osHide;
  u.SealID = 0xCAFEBABE;
  u.RemainTime = 600;
  u.CarID = 9;
  u.UserIP = 0x0100007F;
  const auto want =
      hex("44 33 22 11  88 77 66 55  0c  41 00 62 00 0*38  fe ff ff ff"
          "  08 07 06 05 04 03 02 01  fd ff ff ff ff ff ff ff  02  0d 0c 0b 0a  2c 01 00 00  70 11 01 00"
          "  03 04 1b 05 80 80 00 00 07 00 00 00 03"
          "  be ba fe ca  58 02 00 00  09 00 00 00  7f 00 00 01");
  ASSERT_EQ(want.size(), 113u);
  EXPECT_EQ(to_hex(bytes_of(u)), to_hex(want));
}

TEST(Records, UserInHallInfoGolden) {
  TUserInHallInfo h;
  h.UserID = 0x01020304;
  h.UserLevel = TUserLevel::ulVip3;
  h.UserSession = 0xA1B2C3D4;
  h.i64UserMoney = 1000000;
  h.i64UserTick = -1;
  h.nFaceIndex = 25;
  h.isMark = 1;
  h.szNickName = u"中";
  h.szPassword = u"pw";
  h.szMark = u"m";
  const auto want =
      hex("04 03 02 01  06 00 00 00  d4 c3 b2 a1  00 00 00 00"
          "  40 42 0f 00 00 00 00 00  ff ff ff ff ff ff ff ff  19 00 00 00  01 00 00 00"
          "  2d 4e 0*40  70 00 77 00 0*62  6d 00 0*106");
  ASSERT_EQ(want.size(), 256u);
  EXPECT_EQ(to_hex(bytes_of(h)), to_hex(want));
}

TEST(Records, RoomInfoGolden) {
  TRoomInfo r;
  r.RoomID = 88888;
  r.Port = 8080;
  r.RoomPassword = u"k";
  r.RoomName = u"R1";
  r.RoomPath = u"/a";
  r.ExtInfo.RoomOwner = 0xBEEF;
  r.ExtInfo.RoomType = 3;
  r.ExtInfo.ChannelCount = 2;
  r.ExtInfo.MaxUserCount = 500;
  r.ExtInfo.AreaID = 11;
  r.ExtInfo.District = 12;
  r.ExtInfo.JFDHPercent = 40;
  r.ExtInfo.GiftCount = 99;
  r.ExtInfo.Tick_Flower = 180;
  r.ExtInfo.Tick_AutoMic = 300;
  r.ExtInfo.Tick_WordChat = 5;
  r.ExtInfo.MinUserLevel = 4;
  r.ExtInfo.MinMoney = 100000;
  r.RoomState = 0x2080;  // rsNoPublicChat and rsLocked
  const auto want =
      hex("38 5b 01 00  90 1f  6b 00 0*62  52 00 31 00 0*56  2f 00 61 00 0*196"
          "  ef be 00 00  03  02  f4 01  0b 00 00 00  0c 00 00 00  28 00 00 00  63 00 00 00"
          "  b4 00 00 00  2c 01 00 00  05 00 00 00  04 00 00 00  a0 86 01 00"
          "  80 20 00 00");
  ASSERT_EQ(want.size(), 378u);
  EXPECT_EQ(to_hex(bytes_of(r)), to_hex(want));
}

TEST(Records, LoginRoomGolden) {
  TLoginRoom l;
  l.Cmd = 62;
  l.UserID = 0x00123456;
  l.Password = u"p";
  l.RoomPassword = u"r";
  l.MacAddress = u"00163E";
  l.UserGUID = u"G";
  l.OnLineState = TOnlineState::osHide;
  l.IsHideGift = true;
  l.NetType = 0;
  l.IsRobot = 7;
  l.IsYouke = 9;
  l.HasVedioDev = true;
  l.CanSeeVedioDev = false;
  const auto want =
      hex("3e 00 00 00  56 34 12 00  70 00 0*62  72 00 0*62"
          "  30 00 30 00 31 00 36 00 33 00 45 00 0*12  47 00 0*80"
          "  03 01 00 07 09 01 00");
  ASSERT_EQ(want.size(), 249u);
  EXPECT_EQ(to_hex(bytes_of(l)), to_hex(want));
}

TEST(Records, UserMicInfoGolden) {
  TUserMicInfo m;
  m.MicID = 2;
  m.UserID = 0x01020304;
  m.ProxyerCTIP = 0x0100000A;
  m.ProxyerCNCIP = 0x0901A8C0;
  m.ProxyerPort = 9000;
  m.MicTick = 1800;
  m.IsUserTick = true;
  m.IsOpen = false;
  const auto want = hex("02  04 03 02 01  0a 00 00 01  c0 a8 01 09  28 23  08 07  01  00");
  ASSERT_EQ(want.size(), 19u);
  EXPECT_EQ(to_hex(bytes_of(m)), to_hex(want));
}

TEST(Records, SysFontStyleGolden) {
  TSysFontStyle f;
  f.FontName = u"Arial";
  f.FontSize = 14;
  f.FontColor = 0x0000FF;
  f.fsBold = true;
  f.fsItalic = false;
  f.fsUnderline = true;
  const auto want = hex("41 00 72 00 69 00 61 00 6c 00 0*32  0e  ff 00 00 00  01 00 01");
  ASSERT_EQ(want.size(), 50u);
  EXPECT_EQ(to_hex(bytes_of(f)), to_hex(want));
}

TEST(Records, DownloadRequestHasNoPadding) {
  TDownloadRequest d;
  d.Handle = 0xDEADBEEF;
  d.FileName = u"f";
  d.LocalPath = u"l";
  d.DownloadURL = u"u";
  const auto want = hex("ef be ad de  66 00 0*510  6c 00 0*510  75 00 0*510");
  ASSERT_EQ(want.size(), 1540u);
  EXPECT_EQ(bytes_of(d), want);
}

TEST(Records, ReadBackFromBytes) {
  // Bytes in, fields out: the other direction of the same layout.
  const auto bytes = hex("02  04 03 02 01  0a 00 00 01  c0 a8 01 09  28 23  08 07  01  00");
  const auto m = record_from_bytes<TUserMicInfo>(bytes);
  EXPECT_EQ(m.MicID, 2);
  EXPECT_EQ(m.UserID.get(), 0x01020304u);
  EXPECT_EQ(m.ProxyerCTIP.get(), 0x0100000Au);
  EXPECT_EQ(m.ProxyerCNCIP.get(), 0x0901A8C0u);
  EXPECT_EQ(m.ProxyerPort.get(), 9000);
  EXPECT_EQ(m.MicTick.get(), 1800);
  EXPECT_TRUE(m.IsUserTick.get());
  EXPECT_FALSE(m.IsOpen.get());

  // A short source leaves the rest zero.
  const auto part = record_from_bytes<TUserMicInfo>(std::span(bytes).first(5));
  EXPECT_EQ(part.UserID.get(), 0x01020304u);
  EXPECT_EQ(part.ProxyerCTIP.get(), 0u);
  EXPECT_EQ(part.ProxyerPort.get(), 0);
}

TEST(Records, FieldTypesHaveAlignmentOne) {
  static_assert(alignof(LeU16) == 1 && alignof(LeU32) == 1 && alignof(LeI32) == 1);
  static_assert(alignof(LeI64) == 1 && alignof(LeF64) == 1 && alignof(Bool8) == 1);
  static_assert(alignof(Enum8<TMicState>) == 1 && alignof(FixedU16<3>) == 1 && sizeof(FixedU16<3>) == 6);
  static_assert(std::is_trivially_copyable_v<TUserInRoomInfo> && std::is_trivially_copyable_v<TRoomInfo>);
  // A value written through the field reads back from any address.
  alignas(8) std::uint8_t buffer[16] = {};
  for (std::size_t at = 0; at < 8; ++at) {
    LeI64 v;
    v = -1234567890123LL - static_cast<std::int64_t>(at);
    std::memcpy(buffer + at, &v, sizeof v);
    LeI64 back;
    std::memcpy(&back, buffer + at, sizeof back);
    EXPECT_EQ(back.get(), -1234567890123LL - static_cast<std::int64_t>(at));
  }
  LeF64 d;
  d = 2.5;
  EXPECT_EQ(bytes_of(d), hex("00 00 00 00 00 00 04 40"));
}
