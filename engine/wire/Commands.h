#pragma once

// Every command id the engine sends or handles: its name, its direction
// (In = received and handled, Out = sent, Both = the same id both ways with
// different bodies) and the connection that carries it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wire {

enum class Direction : std::uint8_t { In, Out, Both };
enum class Connection : std::uint8_t { IM, Room, Both };

struct CommandInfo {
  std::uint32_t id;
  std::string_view name;
  Direction direction;
  Connection connection;
};

// clang-format off
#define CHAMBERLY_COMMANDS(X) \
  X(1, CMD_SYSTEM_MSG, In, IM) \
  X(2, CMD_RELOGIN_IM, In, IM) \
  X(3, CMD_IM_SHAKE_HANDS, Out, IM) \
  X(4, CMD_IM_SHAKE_HANDS_ANS, In, IM) \
  X(5, CMD_LOGIN_IM, Out, IM) \
  X(6, CMD_LOGIN_IM_ANS, In, IM) \
  X(7, CMD_LOGOUT_IM, Out, IM) \
  X(8, CMD_GET_USER_PERFILE, Out, IM) \
  X(9, CMD_GET_USER_PERFILE_ANS, In, IM) \
  X(10, CMD_SET_USER_PERFILE, Out, IM) \
  X(11, CMD_SET_USER_PERFILE_ANS, In, IM) \
  X(18, CMD_CHANGE_USER_PASS, Out, IM) \
  X(19, CMD_CHANGE_USER_PASS_ANS, In, IM) \
  X(20, CMD_GET_IM_USER_COUNT, Out, IM) \
  X(21, CMD_GET_IM_USER_COUNT_ANS, In, IM) \
  X(22, CMD_GET_ROOM_INFO, Out, IM) \
  X(23, CMD_GET_ROOM_INFO_ANS, In, IM) \
  X(46, CMD_SET_ROOM_LOCK_STATE, Out, Room) \
  X(50, CMD_GET_USER_IP, Out, Room) \
  X(51, CMD_GET_USER_IP_ANS, In, Room) \
  X(52, CMD_GET_USER_LIST_GROUP, Out, Room) \
  X(55, CMD_PUBLIC_MIC_INFO, In, Room) \
  X(57, CMD_RUNWAY, In, Room) \
  X(59, CMD_ROOM_MSG, In, Room) \
  X(62, CMD_LOGIN_ROOM, Out, Room) \
  X(63, CMD_LOGIN_ROOM_ANS, In, Room) \
  X(64, CMD_LOGOUT_ROOM, Out, Room) \
  X(65, CMD_LOGOUT_ROOM_ANS, In, Room) \
  X(67, CMD_NET_DELAY, In, Room) \
  X(70, CMD_SEND_VOICE, Out, Room) \
  X(71, CMD_SEND_VOICE_ANS, In, Room) \
  X(72, CMD_UPDATE_MY_MONEY, In, Room) \
  X(73, CMD_USER_ENTER_ROOM, In, Room) \
  X(74, CMD_USER_LIST, In, Room) \
  X(76, CMD_USER_EXIT_ROOM, In, Room) \
  X(78, CMD_SEND_SEAL, Out, Room) \
  X(79, CMD_SEND_SEAL_ANS, In, Room) \
  X(80, CMD_CANCEL_SEAL, Out, Room) \
  X(81, CMD_CANCEL_SEAL_ANS, In, Room) \
  X(82, CMD_CHANGE_ONLINE_STATE, Both, Room) \
  X(84, CMD_SEAL_NOTIFY, In, Room) \
  X(89, CMD_SEND_GIFT, Out, Room) \
  X(90, CMD_SEND_GIFT_ANS, In, Room) \
  X(92, CMD_RECEIVE_GIFT, In, Room) \
  X(93, CMD_BOUNS_INFO, In, Room) \
  X(95, CMD_TICK_TO_MONEY, Out, Room) \
  X(96, CMD_TICK_TO_MONEY_ANS, In, Room) \
  X(97, CMD_UP_MIC_REQUEST, Out, Room) \
  X(98, CMD_UP_MIC_REQUEST_ANS, In, Room) \
  X(104, CMD_RECV_PRIVATE_MIC_REQ, Both, Room) \
  X(105, CMD_RECV_PRIVATE_MIC_ANS, Both, Room) \
  X(113, CMD_GET_USER_MONEY, Out, Room) \
  X(114, CMD_GET_USER_MONEY_ANS, In, Room) \
  X(119, CMD_CHANGE_ROOM_STATE, Out, Room) \
  X(120, CMD_CHANGE_ROOM_STATE_ANS, In, Room) \
  X(121, CMD_CHANGE_ROOM_STATE_NOTIFY, In, Room) \
  X(124, CMD_CHANGE_MY_STATE, Out, Room) \
  X(133, CMD_SEND_ACCALIM, Out, Room) \
  X(135, CMD_ACCALIM_NOTIFY, In, Room) \
  X(140, CMD_GIFT_NOTIFY, In, Room) \
  X(145, CMD_GET_VOICE_COUNT, Out, Room) \
  X(146, CMD_GET_VOICE_COUNT_ANS, In, Room) \
  X(147, CMD_FIRE_NOTIFY, In, Room) \
  X(149, CMD_SEND_FIRE, Out, Room) \
  X(150, CMD_SEND_FIRE_ANS, In, Room) \
  X(154, CMD_COLLECT_ROOM, Out, Room) \
  X(155, CMD_COLLECT_ROOM_ANS, In, Room) \
  X(166, CMD_CHAT_MESSAGE, Both, Room) \
  X(204, CMD_NOTICE, Both, Room) \
  X(205, CMD_HORN, Both, Room) \
  X(206, CMD_LOGIN_ROOM_ACK, Out, Room) \
  X(207, CMD_MY_UP_MIC, In, Room) \
  X(208, CMD_USER_UP_PUBLIC_MIC, In, Room) \
  X(209, CMD_WAIT_MIC_ORDER, In, Room) \
  X(211, CMD_USER_PRIVATE_MIC, In, Room) \
  X(212, CMD_DOWN_MIC_REQUEST, Out, Room) \
  X(213, CMD_USER_DOWN_MIC, In, Room) \
  X(214, CMD_SET_USER_MIC, Out, Room) \
  X(215, CMD_SET_USER_MIC_ANS, In, Room) \
  X(216, CMD_SET_USER_MIC_NOTIFY, In, Room) \
  X(217, CMD_SET_USER_PUBLIC_MIC_NOTIFY, In, Room) \
  X(218, CMD_SET_USER_PUBLIC_MIC, Out, Room) \
  X(219, CMD_P2P_MIC_REQ, Both, Room) \
  X(220, CMD_P2P_MIC_ANS, Both, Room) \
  X(221, CMD_P2P_MIC_OPEN, In, Room) \
  X(222, CMD_MY_P2P_MIC_INFO, In, Room) \
  X(223, CMD_SET_ROOM_MSG, Out, Room) \
  X(225, CMD_KICK_USER, Out, Room) \
  X(226, CMD_KICK_USER_NOTIFY, In, Room) \
  X(227, CMD_KICK_USER_ANS, In, Room) \
  X(228, CMD_MANAGE_USER, Out, Room) \
  X(229, CMD_MANAGE_USER_ANS, In, Room) \
  X(230, CMD_MANAGE_USER_NOTIFY, In, Room) \
  X(232, CMD_HORN_MONEY, In, Room) \
  X(233, CMD_GIVE_VOICE_NOTIFY, In, Room) \
  X(234, CMD_UPDATE_NICK_AND_HEAD, Both, Room) \
  X(235, CMD_HORN_ANS, In, Room) \
  X(236, CMD_SEND_CASH_WAWA, Out, Room) \
  X(237, CMD_SEND_CASH_WAWA_ANS, In, Room) \
  X(238, CMD_SEND_AV_STATE, Out, Room) \
  X(239, CMD_AV_STATE_NOTIFY, In, Room) \
  X(240, CMD_MY_DOWN_MIC, In, Room) \
  X(241, CMD_TRANS_ROOM_ID, In, Room) \
  X(242, CMD_WELCOME_MESSAGE, Both, Room) \
  X(243, CMD_BATCH_SEND_GIFT, Out, Room) \
  X(244, CMD_BATCH_SEND_GIFT_ANS, In, Room) \
  X(245, CMD_BATCH_SEND_GIFT_NOTIFY, In, Room) \
  X(246, CMD_GIFT_LIST_NOTIFY, In, Room) \
  X(247, CMD_BATCH_DELETE_MNG, Both, Room) \
  X(248, CMD_BATCH_SET_FROOM_OWNER, Both, Room) \
  X(249, CMD_NEW_MIC_ORDER, In, Room) \
  X(250, CMD_BROAD_MIC_ORDER, Out, Room) \
  X(251, CMD_DISABLE_RECV_CHAT, Both, Room) \
  X(254, CMD_EXCHANGE_PROXY, Out, Both) \
  X(255, CMD_BROAD_MIC_ORDER_NOTIFY, In, Room) \
  X(256, CMD_MIC_AV_RESET, In, Room) \
  X(259, CMD_SEND_HONGBAO, Out, Room) \
  X(260, CMD_SEND_HONGBAO_ANS, In, Room) \
  X(261, CMD_HONGBAO_NOTIFY, In, Room) \
  X(262, CMD_RECIVE_HONGBAO, Out, Room) \
  X(263, CMD_RECIVE_HONGBAO_ANS, In, Room) \
  X(264, CMD_RECIVE_HONGBAO_NOTIFY, In, Room) \
  X(268, CMD_USER_INFO_UPDATE, In, Room) \
  X(269, CMD_TRANS_CHAT_MESSAGE, In, Room) \
  X(270, CMD_SET_TRANS_STATE, Out, Room) \
  X(271, CMD_SET_TRANS_STATE_ANS, In, Room) \
  X(272, CMD_REMOVE_USER, In, Room) \
  X(273, CMD_BIND_QQ, Out, IM) \
  X(274, CMD_TRANS_RECEIVE_GIFT, In, Room) \
  X(275, CMD_BATCH_SET_TRANS_ROOM_STATE, Out, Room) \
  X(276, CMD_BIND_QQ_ANS, In, IM) \
  X(277, CMD_ROOM_RTMP_URL, In, Room) \
  X(278, CMD_ROOM_WEB_URL, In, Room) \
  X(279, CMD_ROOM_APP_NOTIFY, In, Room) \
  X(280, CMD_GET_TRANS_STATE, Out, Room) \
  X(281, CMD_GET_TRANS_STATE_ANS, In, Room) \
  X(286, CMD_GET_IM_PROXY, Out, IM) \
  X(287, CMD_GET_IM_PROXY_ANS, In, IM)
// clang-format on

// The ids as constants: wire::CMD_CHAT_MESSAGE and so on.
#define CHAMBERLY_COMMAND_CONSTANT(id, name, dir, conn) inline constexpr std::uint32_t name = id;
CHAMBERLY_COMMANDS(CHAMBERLY_COMMAND_CONSTANT)
#undef CHAMBERLY_COMMAND_CONSTANT

// The table, in ascending id order.
inline constexpr CommandInfo kCommands[] = {
#define CHAMBERLY_COMMAND_ROW(id, name, dir, conn) {id, #name, Direction::dir, Connection::conn},
    CHAMBERLY_COMMANDS(CHAMBERLY_COMMAND_ROW)
#undef CHAMBERLY_COMMAND_ROW
};

inline constexpr std::size_t kCommandCount = std::size(kCommands);

// The row of an id, or nothing for an id the table does not list.
constexpr const CommandInfo* find_command(std::uint32_t id) {
  const auto* it = std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                                    [](const CommandInfo& row, std::uint32_t v) { return row.id < v; });
  return it != std::end(kCommands) && it->id == id ? it : nullptr;
}

// Whether a received body with this id is handled (In and Both rows).
constexpr bool is_handled(std::uint32_t id) {
  const CommandInfo* row = find_command(id);
  return row != nullptr && row->direction != Direction::Out;
}

// Whether the engine sends this id (Out and Both rows).
constexpr bool is_sent(std::uint32_t id) {
  const CommandInfo* row = find_command(id);
  return row != nullptr && row->direction != Direction::In;
}

// The name of an id; empty for an unknown one.
constexpr std::string_view name(std::uint32_t id) {
  const CommandInfo* row = find_command(id);
  return row != nullptr ? row->name : std::string_view{};
}

namespace detail {
constexpr bool ids_ascending() {
  for (std::size_t i = 1; i < kCommandCount; ++i) {
    if (kCommands[i - 1].id >= kCommands[i].id) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::ids_ascending(), "the lookup needs unique ids in ascending order");

}  // namespace wire
