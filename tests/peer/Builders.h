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
inline constexpr uint32_t kGetRoomInfo = 22;
inline constexpr uint32_t kGetRoomInfoAns = 23;
inline constexpr uint32_t kGetUserListGroup = 52;
inline constexpr uint32_t kLoginRoom = 62;
inline constexpr uint32_t kLoginRoomAns = 63;
inline constexpr uint32_t kLogoutRoom = 64;
inline constexpr uint32_t kUserList = 74;
inline constexpr uint32_t kChatMessage = 166;
inline constexpr uint32_t kLoginRoomAck = 206;
inline constexpr uint32_t kWelcomeMessage = 242;
inline constexpr uint32_t kExchangeProxy = 254;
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

}  // namespace fakepeer
