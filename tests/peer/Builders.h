// Answers the fake service sends, each at its table size, with named
// arguments (designated initialisers): im_proxy_ans({.first = {"127.0.0.1", p}}).
#pragma once

#include "tests/peer/Records.h"

#include <string>
#include <vector>

namespace fakepeer {

namespace cmd {
inline constexpr uint32_t kSystemMsg = 1;
inline constexpr uint32_t kReloginIm = 2;
inline constexpr uint32_t kImShakeHands = 3;
inline constexpr uint32_t kImShakeHandsAns = 4;
inline constexpr uint32_t kLoginIm = 5;
inline constexpr uint32_t kLoginImAns = 6;
inline constexpr uint32_t kLogoutIm = 7;
inline constexpr uint32_t kGetUserPerfile = 8;
inline constexpr uint32_t kGetUserPerfileAns = 9;
inline constexpr uint32_t kSetUserPerfile = 10;
inline constexpr uint32_t kSetUserPerfileAns = 11;
inline constexpr uint32_t kChangeUserPass = 18;
inline constexpr uint32_t kChangeUserPassAns = 19;
inline constexpr uint32_t kGetImUserCount = 20;
inline constexpr uint32_t kGetImUserCountAns = 21;
inline constexpr uint32_t kGetRoomInfo = 22;
inline constexpr uint32_t kGetRoomInfoAns = 23;
inline constexpr uint32_t kGetUserListGroup = 52;
inline constexpr uint32_t kLoginRoom = 62;
inline constexpr uint32_t kLoginRoomAns = 63;
inline constexpr uint32_t kLogoutRoom = 64;
inline constexpr uint32_t kRoomMsg = 59;
inline constexpr uint32_t kUserEnterRoom = 73;
inline constexpr uint32_t kChangeOnlineState = 82;
inline constexpr uint32_t kUserList = 74;
inline constexpr uint32_t kUserExitRoom = 76;
inline constexpr uint32_t kChatMessage = 166;
inline constexpr uint32_t kNotice = 204;
inline constexpr uint32_t kHorn = 205;
inline constexpr uint32_t kLoginRoomAck = 206;
inline constexpr uint32_t kSetRoomMsg = 223;
inline constexpr uint32_t kWelcomeMessage = 242;
inline constexpr uint32_t kExchangeProxy = 254;
inline constexpr uint32_t kUserInfoUpdate = 268;
inline constexpr uint32_t kTransChatMessage = 269;
inline constexpr uint32_t kRemoveUser = 272;
inline constexpr uint32_t kBindQq = 273;
inline constexpr uint32_t kBindQqAns = 276;
inline constexpr uint32_t kGetImProxy = 286;
inline constexpr uint32_t kGetImProxyAns = 287;
}  // namespace cmd

struct Address {
  std::string ip = "0.0.0.0";
  uint16_t port = 0;
};

struct ImProxyAns {  // 287, 22 bytes
  Address first;
  Address second;
  Address third;
};
Body im_proxy_ans(const ImProxyAns& a);

struct LoginImAns {  // 6, 283 bytes with the default empty text
  uint8_t result = 0;
  HallUser user;
  Address server1;
  Address server2;
  uint8_t net_type = 0;
  uint32_t version = 0;
  uint8_t max_clients = 0;
  std::u16string installer_url;  // zero-terminated, up to the end of the body
};
Body login_im_ans(const LoginImAns& a);

struct ImShakeHandsAns {  // 4, 12 bytes
  int32_t user_count = 0;
};
Body im_shake_hands_ans(const ImShakeHandsAns& a);

struct SystemMsg {  // 1, 8 + L bytes
  std::u16string text;  // after its Integer byte length
};
Body system_msg(const SystemMsg& a);

struct ReloginIm {  // 2, 8 bytes
  uint32_t user_id = 0;
};
Body relogin_im(const ReloginIm& a);

struct UserProfileAns {  // 9, 832 bytes
  uint32_t requester = 0;
  uint32_t user_id = 0;
  uint32_t face = 0;
  std::u16string age;  // decimal text, UTF-16[10]
  std::u16string nick;
  std::u16string mood;
  double birthday = 0;
  std::u16string sex;
  std::u16string animal;
  std::u16string constellation;
  std::u16string blood_type;
  std::u16string country;
  std::u16string state;
  std::u16string city;
  std::u16string introduction;
};
Body user_profile_ans(const UserProfileAns& a);

struct SetProfileAns {  // 11, 5 bytes
  bool ok = true;
};
Body set_profile_ans(const SetProfileAns& a);

struct ChangePassAns {  // 19, 69 bytes
  std::u16string new_pass;  // UTF-16[32]
  bool ok = true;
};
Body change_pass_ans(const ChangePassAns& a);

struct BindQqAns {  // 276, 74 bytes
  uint32_t user_id = 0;  // 0: not bound
  std::u16string pass;   // UTF-16[33]
};
Body bind_qq_ans(const BindQqAns& a);

inline constexpr size_t kRoomServerEntries = 21;
struct RoomInfoAns {  // 23, 262 bytes
  uint32_t room_id = 0;
  bool open = true;
  bool needs_password = false;
  std::vector<Address> servers;  // at most 21; the rest stay 0:0
};
Body room_info_ans(const RoomInfoAns& a);

struct LoginRoomAns {  // 63, 504 bytes
  uint8_t result = 0;
  RoomUser user;
  RoomInfo room;
};
Body login_room_ans(const LoginRoomAns& a);

struct UserList {  // 74, 10 + 113 n bytes
  uint16_t group_count = 1;
  uint16_t group_index = 0;
  std::vector<RoomUser> users;
};
Body user_list(const UserList& a);

struct ChatLine {  // 166 or 242, 65 + L bytes
  uint32_t command = cmd::kChatMessage;
  uint8_t chat_type = 2;
  uint32_t sender = 0;
  uint32_t receiver = 0;
  FontStyle font;
  std::u16string text;
};
Body chat_line(const ChatLine& a);

struct UserEnter {  // 73, 117 bytes; 268 (a full update) with the same body
  uint32_t command = cmd::kUserEnterRoom;
  RoomUser user;
};
Body user_enter(const UserEnter& a);

struct UserExit {  // 76, 9 bytes; 272 (a removal) with the same body
  uint32_t command = cmd::kUserExitRoom;
  uint32_t user_id = 0;
  uint8_t logout_type = 0;
};
Body user_exit(const UserExit& a);

struct OnlineStateChange {  // 82, 9 bytes
  uint32_t user_id = 0;
  uint8_t state = 0;  // 0 online, 1 busy, 2 away, 3 hidden, 4 offline
};
Body online_state_change(const OnlineStateChange& a);

struct Notice {  // 204, 72 + L bytes
  uint8_t type = 4;  // 4 room notice, 5 system notice
  uint32_t sender = 0;
  bool sender_hidden = false;
  uint32_t room_id = 0;
  Address room_server;
  FontStyle font;
  std::u16string text;
};
Body notice(const Notice& a);

struct Horn {  // 205, 216 + L bytes
  uint8_t type = 7;  // 7 small, 8 large, 9 system, 10 gift, 11 game, 12 bonus, 14 fireworks
  uint32_t sender = 0;
  std::u16string sender_nick;
  uint8_t sender_level = 0;
  uint8_t sender_special_level = 0;
  uint32_t room_id = 0;
  std::u16string room_name;
  Address room_server;
  uint16_t area_id = 0;
  uint32_t gift_id = 0;
  uint32_t count = 0;
  uint32_t receiver = 0;
  uint8_t receiver_level = 0;
  uint8_t receiver_special_level = 0;
  std::u16string receiver_nick;
  FontStyle font;
  bool sender_hidden = false;
  std::u16string text;
};
Body horn(const Horn& a);

struct RoomMsg {  // 59, 9 + L bytes
  uint8_t type = 1;  // 1 title, 2 announcement, 3 advert
  std::u16string text;
};
Body room_msg(const RoomMsg& a);

struct TransChat {  // 269, 177 + L bytes
  uint32_t source_room = 0;
  uint32_t source_field = 0;  // the Cardinal at +8
  std::u16string source_room_name;
  uint32_t sender = 0;
  std::u16string sender_nick;
  uint8_t chat_type = 1;  // 1 or 3
  uint32_t receiver = 0;
  FontStyle font;
  std::u16string text;
};
Body trans_chat(const TransChat& a);

}  // namespace fakepeer
