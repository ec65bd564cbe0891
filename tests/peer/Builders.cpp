#include "tests/peer/Builders.h"

#include <stdexcept>

namespace fakepeer {
namespace {

void address(Body& b, size_t ip_offset, size_t port_offset, const Address& a) {
  b.ip(ip_offset, a.ip).port(port_offset, a.port);
}

}  // namespace

Body im_proxy_ans(const ImProxyAns& a) {
  Body b = command_body(cmd::kGetImProxyAns, 22);
  address(b, 4, 8, a.first);
  address(b, 10, 14, a.second);
  address(b, 16, 20, a.third);
  return b;
}

Body login_im_ans(const LoginImAns& a) {
  Body b = command_body(cmd::kLoginImAns, 281);
  b.u8(4, a.result);
  write_hall_user(b, 5, a.user);
  address(b, 261, 265, a.server1);
  address(b, 267, 271, a.server2);
  b.u8(273, a.net_type).u32(274, a.version).u8(280, a.max_clients).textz(281, a.installer_url);
  return b;
}

Body im_shake_hands_ans(const ImShakeHandsAns& a) {
  return command_body(cmd::kImShakeHandsAns, 12).i32(8, a.user_count);
}

Body system_msg(const SystemMsg& a) { return command_body(cmd::kSystemMsg, 4).text32(4, a.text); }

Body relogin_im(const ReloginIm& a) { return command_body(cmd::kReloginIm, 8).u32(4, a.user_id); }

Body user_profile_ans(const UserProfileAns& a) {
  Body b = command_body(cmd::kGetUserPerfileAns, 832);
  b.u32(4, a.requester).u32(8, a.user_id).u32(12, a.face);
  b.utf16(16, 10, a.age).utf16(36, 20, a.nick).utf16(76, 100, a.mood).f64(276, a.birthday);
  b.utf16(284, 4, a.sex).utf16(292, 4, a.animal).utf16(300, 12, a.constellation).utf16(324, 4, a.blood_type);
  b.utf16(332, 50, a.country).utf16(432, 50, a.state).utf16(532, 50, a.city).utf16(632, 100, a.introduction);
  return b;
}

Body set_profile_ans(const SetProfileAns& a) { return command_body(cmd::kSetUserPerfileAns, 5).u8(4, a.ok); }

Body change_pass_ans(const ChangePassAns& a) {
  return command_body(cmd::kChangeUserPassAns, 69).utf16(4, 32, a.new_pass).u8(68, a.ok);
}

Body bind_qq_ans(const BindQqAns& a) {
  return command_body(cmd::kBindQqAns, 74).u32(4, a.user_id).utf16(8, 33, a.pass);
}

Body room_info_ans(const RoomInfoAns& a) {
  if (a.servers.size() > kRoomServerEntries) throw std::invalid_argument("more than 21 room servers");
  Body b = command_body(cmd::kGetRoomInfoAns, 10 + 12 * kRoomServerEntries);
  b.u32(4, a.room_id).u8(8, a.open).u8(9, a.needs_password);
  for (size_t i = 0; i < a.servers.size(); ++i) address(b, 10 + 12 * i, 14 + 12 * i, a.servers[i]);
  return b;
}

Body login_room_ans(const LoginRoomAns& a) {
  Body b = command_body(cmd::kLoginRoomAns, 12 + 1 + kRoomUserSize + kRoomInfoSize);
  b.u8(12, a.result);
  write_room_user(b, 13, a.user);
  write_room_info(b, 126, a.room);
  return b;
}

Body user_list(const UserList& a) {
  Body b = command_body(cmd::kUserList, 10 + kRoomUserSize * a.users.size());
  b.u16(4, uint16_t(a.users.size())).u16(6, a.group_count).u16(8, a.group_index);
  for (size_t i = 0; i < a.users.size(); ++i) write_room_user(b, 10 + kRoomUserSize * i, a.users[i]);
  return b;
}

Body chat_line(const ChatLine& a) {
  Body b = command_body(a.command, 65);
  b.u8(4, a.chat_type).u32(5, a.sender).u32(9, a.receiver);
  write_font(b, 13, a.font);
  b.text16(63, a.text);
  return b;
}

Body user_enter(const UserEnter& a) {
  Body b = command_body(a.command, 4 + kRoomUserSize);
  write_room_user(b, 4, a.user);
  return b;
}

Body user_exit(const UserExit& a) {
  return command_body(a.command, 9).u32(4, a.user_id).u8(8, a.logout_type);
}

Body online_state_change(const OnlineStateChange& a) {
  return command_body(cmd::kChangeOnlineState, 9).u32(4, a.user_id).u8(8, a.state);
}

Body notice(const Notice& a) {
  Body b = command_body(cmd::kNotice, 70);
  b.u8(4, a.type).u32(5, a.sender).u8(9, a.sender_hidden).u32(10, a.room_id);
  address(b, 14, 18, a.room_server);
  write_font(b, 20, a.font);
  b.text16(70, a.text);
  return b;
}

Body horn(const Horn& a) {
  Body b = command_body(cmd::kHorn, 214);
  b.u8(4, a.type).u32(5, a.sender).utf16(9, 21, a.sender_nick);
  b.u8(51, a.sender_level).u8(52, a.sender_special_level).u32(53, a.room_id).utf16(57, 21, a.room_name);
  address(b, 99, 103, a.room_server);
  b.u16(105, a.area_id).u32(107, a.gift_id).u32(111, a.count).u32(115, a.receiver);
  b.u8(119, a.receiver_level).u8(120, a.receiver_special_level).utf16(121, 21, a.receiver_nick);
  write_font(b, 163, a.font);
  b.u8(213, a.sender_hidden).text16(214, a.text);
  return b;
}

Body room_msg(const RoomMsg& a) { return command_body(cmd::kRoomMsg, 5).u8(4, a.type).text32(5, a.text); }

Body trans_chat(const TransChat& a) {
  Body b = command_body(cmd::kTransChatMessage, 175);
  b.u32(4, a.source_room).u32(8, a.source_field).utf16(12, 31, a.source_room_name);
  b.u32(74, a.sender).utf16(78, 21, a.sender_nick).u8(120, a.chat_type).u32(121, a.receiver);
  write_font(b, 125, a.font);
  b.text16(175, a.text);
  return b;
}

}  // namespace fakepeer
