#include "tests/peer/Builders.h"

#include <stdexcept>

namespace fakepeer {
namespace {

void address(Body& b, size_t ip_offset, size_t port_offset, const Address& a) {
  b.ip(ip_offset, a.ip).port(port_offset, a.port);
}

}  // namespace

Body im_proxy_ans(const ImProxyAns& a) {
  Body b(22);
  b.u32(0, cmd::kGetImProxyAns);
  address(b, 4, 8, a.first);
  address(b, 10, 14, a.second);
  address(b, 16, 20, a.third);
  return b;
}

Body login_im_ans(const LoginImAns& a) {
  Body b(281);
  b.u32(0, cmd::kLoginImAns).u8(4, a.result);
  write_hall_user(b, 5, a.user);
  address(b, 261, 265, a.server1);
  address(b, 267, 271, a.server2);
  b.u8(273, a.net_type).u32(274, a.version).u8(280, a.max_clients).textz(281, a.installer_url);
  return b;
}

Body im_shake_hands_ans(const ImShakeHandsAns& a) {
  Body b(12);
  b.u32(0, cmd::kImShakeHandsAns).i32(8, a.user_count);
  return b;
}

Body room_info_ans(const RoomInfoAns& a) {
  if (a.servers.size() > kRoomServerEntries) throw std::invalid_argument("more than 21 room servers");
  Body b(10 + 12 * kRoomServerEntries);
  b.u32(0, cmd::kGetRoomInfoAns).u32(4, a.room_id).u8(8, a.open).u8(9, a.needs_password);
  for (size_t i = 0; i < a.servers.size(); ++i) address(b, 10 + 12 * i, 14 + 12 * i, a.servers[i]);
  return b;
}

Body login_room_ans(const LoginRoomAns& a) {
  Body b(12 + 1 + kRoomUserSize + kRoomInfoSize);
  b.u32(0, cmd::kLoginRoomAns).u8(12, a.result);
  write_room_user(b, 13, a.user);
  write_room_info(b, 126, a.room);
  return b;
}

Body user_list(const UserList& a) {
  Body b(10 + kRoomUserSize * a.users.size());
  b.u32(0, cmd::kUserList).u16(4, uint16_t(a.users.size())).u16(6, a.group_count).u16(8, a.group_index);
  for (size_t i = 0; i < a.users.size(); ++i) write_room_user(b, 10 + kRoomUserSize * i, a.users[i]);
  return b;
}

Body chat_line(const ChatLine& a) {
  Body b(65);
  b.u32(0, a.command).u8(4, a.chat_type).u32(5, a.sender).u32(9, a.receiver);
  write_font(b, 13, a.font);
  b.text16(63, a.text);
  return b;
}

}  // namespace fakepeer
