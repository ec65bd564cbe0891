#include "tests/peer/EconomyBuilders.h"

#include <stdexcept>

namespace fakepeer {
namespace {

constexpr size_t kMaxListReceivers = 100;

Body queue_body(uint32_t command, size_t count_offset, const std::vector<uint32_t>& queue, int32_t count) {
  const size_t first = count_offset + 4;
  Body b = command_body(command, first + 4 * queue.size());
  b.i32(count_offset, count == -1 ? int32_t(queue.size()) : count);
  for (size_t k = 0; k < queue.size(); ++k) b.u32(first + 4 * k, queue[k]);
  return b;
}

Body manager_notice(uint32_t command, const ManagerNotice& a) {
  return command_body(command, 13).u8(4, a.type).u32(5, a.manager).u32(9, a.user);
}

}  // namespace

void write_mic_info(Body& b, size_t at, const MicInfo& m) {
  b.u8(at, m.mic_id).u32(at + 1, m.user_id).ip(at + 5, m.ct_ip).ip(at + 9, m.cnc_ip).port(at + 13, m.port);
  b.u16(at + 15, m.mic_tick).u8(at + 17, m.is_user_tick).u8(at + 18, m.is_open);
}

Body send_gift_ans(const SendGiftAns& a) {
  return command_body(cmd::kSendGiftAns, 37).i64(20, a.money).i64(28, a.tick).u8(36, a.error);
}

Body gift_notify(const GiftNotify& a) {
  Body b = command_body(cmd::kGiftNotify, 25);
  b.u32(4, a.sender).u32(8, a.receiver).u8(12, a.hidden);
  b.i32(13, a.gift).i32(17, a.this_count).i32(21, a.all_count);
  return b;
}

Body gift_list_notify(const GiftListNotify& a) {
  if (a.receivers.size() > kMaxListReceivers) throw std::invalid_argument("more than 100 receivers");
  Body b = command_body(cmd::kGiftListNotify, 821);
  b.u32(4, a.sender).u8(8, a.hidden).i32(9, a.gift).i32(13, a.this_count);
  b.i32(17, a.count == -1 ? int32_t(a.receivers.size()) : a.count);
  for (size_t k = 0; k < a.receivers.size(); ++k) {
    b.u32(21 + 4 * k, a.receivers[k]);
    b.i32(421 + 4 * k, k < a.all_counts.size() ? a.all_counts[k] : 0);
  }
  return b;
}

Body receive_gift(const ReceiveGift& a) {
  Body b = command_body(cmd::kReceiveGift, 33);
  b.u32(4, a.sender).i32(8, a.gift).i32(12, a.count);
  b.i64(16, a.money).i64(24, a.tick).u8(32, a.hidden);
  return b;
}

Body bonus_info(const BonusInfo& a) {
  Body b = command_body(cmd::kBonusInfo, 25);
  b.u32(4, a.winner).i32(8, a.gift).u8(12, a.hidden);
  b.i32(13, a.wins_10).i32(17, a.wins_50).i32(21, a.wins_500);
  return b;
}

Body runway(const Runway& a) {
  Body b = command_body(cmd::kRunway, 306);
  b.u32(8, a.sender).u8(12, a.sender_level).u8(16, a.receiver_level);
  b.utf16(20, 20, a.sender_name).u32(60, a.receiver).utf16(64, 20, a.receiver_name).utf16(104, 20, a.gift_name);
  b.i32(144, a.gift).i32(148, a.count).f64(152, a.time_given).utf16(160, 40, a.word);
  b.u8(240, a.sender_hidden).u8(241, a.receiver_hidden).u32(242, a.room_id).utf16(246, 30, a.room_name);
  return b;
}

Body seal_notify(const SealNotify& a) {
  Body b = command_body(cmd::kSealNotify, 17);
  b.u32(4, a.sender).u32(8, a.receiver).u32(12, a.seal).u8(16, a.action);
  return b;
}

Body send_seal_ans(const SendSealAns& a) {
  return command_body(cmd::kSendSealAns, 34).u32(4, a.user).i64(17, a.money).i64(25, a.tick).u8(33, a.result);
}

Body cancel_seal_ans(const SendSealAns& a) {
  Body b = send_seal_ans(a);
  b.u32(0, cmd::kCancelSealAns);
  return b;
}

Body horn_money(const HornMoney& a) {
  return command_body(cmd::kHornMoney, 12).i32(4, a.small).i32(8, a.large);
}

Body horn_ans(const HornAns& a) { return command_body(cmd::kHornAns, 13).u8(4, a.result).i64(5, a.money); }

Body fire_notify(const FireNotify& a) {
  Body b = command_body(cmd::kFireNotify, 283);
  b.u32(4, a.sender).i64(54, a.own_money).u8(268, a.hidden).u8(269, a.type);
  b.i64(270, a.amount).u8(278, a.not_credited).i32(279, a.count);
  return b;
}

Body send_fire_ans(const SendFireAns& a) {
  return command_body(cmd::kSendFireAns, 17).u32(4, a.user).i64(8, a.money).u8(16, a.result);
}

Body room_app_notify(const RoomAppNotify& a) {
  Body b = command_body(cmd::kRoomAppNotify, 221);
  b.u32(4, a.user).u32(8, a.room_id).u8(12, a.app_type).i32(13, a.app).i32(17, a.item);
  b.utf16(21, 100, a.topic);
  return b;
}

Body user_money_ans(const UserMoneyAns& a) {
  return command_body(cmd::kGetUserMoneyAns, 24).u32(4, a.user).i64(8, a.money).i64(16, a.tick);
}

Body tick_to_money_ans(const TickToMoneyAns& a) {
  Body b = command_body(cmd::kTickToMoneyAns, 41);
  b.u32(4, a.user).i64(24, a.money).i64(32, a.tick).u8(40, a.result);
  return b;
}

Body public_mic_info(const PublicMicInfo& a) {
  Body b = command_body(cmd::kPublicMicInfo, 23 + kRoomUserSize);
  write_mic_info(b, 4, a.mic);
  write_room_user(b, 23, a.user);
  return b;
}

Body my_up_mic(const MyUpMic& a) {
  Body b = command_body(cmd::kMyUpMic, 9 + kMicInfoSize);
  b.u32(4, a.user).u8(8, a.state);
  write_mic_info(b, 9, a.mic);
  return b;
}

Body user_up_public_mic(const UserUpPublicMic& a) {
  Body b = command_body(cmd::kUserUpPublicMic, 8 + kMicInfoSize);
  b.u32(4, a.user);
  write_mic_info(b, 8, a.mic);
  return b;
}

Body wait_mic_order(const WaitMicOrder& a) {
  Body b = queue_body(cmd::kWaitMicOrder, 12, a.queue, a.count);
  b.u32(4, a.user).i32(8, a.position);
  return b;
}

Body user_down_mic(const UserDownMic& a) { return command_body(a.command, 9).u32(4, a.user).u8(8, a.which); }

Body set_user_mic_notify(const SetUserMicNotify& a) {
  Body b = queue_body(cmd::kSetUserMicNotify, 36, a.queue, -1);
  b.u8(4, a.type).u32(5, a.manager).u32(9, a.user).i32(13, a.index);
  write_mic_info(b, 17, a.mic);
  return b;
}

Body set_user_public_mic_notify(const SetUserPublicMicNotify& a) {
  Body b = command_body(cmd::kSetUserPublicMicNotify, 20);
  b.u8(4, a.type).u32(5, a.manager).u32(9, a.user).u8(13, a.mic);
  b.i32(14, a.mic_time).u8(18, a.open).u8(19, a.managed);
  return b;
}

Body recv_private_mic_req(const RecvPrivateMicReq& a) {
  return command_body(cmd::kRecvPrivateMicReq, 16).u32(4, a.requester).u32(12, a.asked);
}

Body recv_private_mic_ans(const RecvPrivateMicAns& a) {
  Body b = command_body(cmd::kRecvPrivateMicAns, 17 + kMicInfoSize);
  b.u32(4, a.asked).u32(12, a.requester).u8(16, a.accepted);
  write_mic_info(b, 17, a.mic);
  return b;
}

Body user_private_mic(const UserPrivateMic& a) {
  return command_body(cmd::kUserPrivateMic, 9).u32(4, a.user).u8(8, a.state);
}

Body p2p_mic_req(const P2PMicReq& a) {
  return command_body(cmd::kP2PMicReq, 16).u32(4, a.inviting).u32(12, a.invited);
}

Body p2p_mic_open(const P2PMicOpen& a) {
  return command_body(cmd::kP2PMicOpen, 12).u32(4, a.first).u32(8, a.second);
}

Body my_p2p_mic_info(const MyP2PMicInfo& a) {
  Body b = command_body(cmd::kMyP2PMicInfo, 8 + kMicInfoSize);
  b.u32(4, a.user);
  write_mic_info(b, 8, a.mic);
  return b;
}

Body av_state_notify(const AVStateNotify& a) {
  Body b = command_body(cmd::kAVStateNotify, 12);
  b.u32(4, a.user).u8(8, a.state).u8(9, a.mic).u8(10, a.audio).u8(11, a.video);
  return b;
}

Body new_mic_order(const NewMicOrder& a) { return queue_body(cmd::kNewMicOrder, 4, a.queue, -1); }

Body broad_mic_order_notify(const BroadMicOrderNotify& a) {
  Body b = queue_body(cmd::kBroadMicOrderNotify, 8, a.queue, -1);
  b.u32(4, a.sender);
  return b;
}

Body change_room_state_notify(const ChangeRoomStateNotify& a) {
  Body b = command_body(cmd::kChangeRoomStateNotify, 80);
  b.u32(4, a.changer).u32(8, a.room_state).i32(12, a.gift_count);
  b.utf16(16, 32, a.password);
  return b;
}

Body kick_user_notify(const KickUserNotify& a) { return manager_notice(cmd::kKickUserNotify, a); }

Body manage_user_notify(const ManageUserNotify& a) { return manager_notice(cmd::kManageUserNotify, a); }

Body trans_state_ans(const TransStateAns& a) {
  Body b = command_body(cmd::kGetTransStateAns, 20 + 5 * a.items.size());
  b.u32(4, a.user).i32(8, a.pages).i32(12, a.page).i32(16, int32_t(a.items.size()));
  for (size_t k = 0; k < a.items.size(); ++k) b.u32(20 + 5 * k, a.items[k].room_id).u8(24 + 5 * k, a.items[k].state);
  return b;
}

Body voice_count_ans(const VoiceCountAns& a) {
  return command_body(cmd::kGetVoiceCountAns, 16).u32(4, a.user).i32(8, a.votes).i32(12, a.cash_dolls);
}

Body send_voice_ans(const SendVoiceAns& a) {
  return command_body(cmd::kSendVoiceAns, 13).u32(4, a.user).u8(8, a.result).i32(9, a.votes);
}

Body give_voice_notify(const GiveVoiceNotify& a) {
  return command_body(cmd::kGiveVoiceNotify, 12).u32(4, a.receiver).i32(8, a.count);
}

Body batch_send_gift_ans(const BatchSendGiftAns& a) {
  return command_body(cmd::kBatchSendGiftAns, 17).u32(4, a.user).u8(8, a.result).i64(9, a.money);
}

Body batch_send_gift_notify(const BatchSendGiftNotify& a) {
  Body b = command_body(cmd::kBatchSendGiftNotify, 17);
  b.u32(4, a.sender).i32(8, a.gift).i32(12, a.count).u8(16, a.hidden ? 1 : 0);
  return b;
}

Body send_hongbao_ans(const SendHongbaoAns& a) {
  Body b = command_body(cmd::kSendHongbaoAns, 34);
  b.u32(4, a.user).i64(8, a.money).i32(16, a.envelope).u8(20, a.kind);
  b.i64(21, a.total).i32(29, a.shares).u8(33, a.result);
  return b;
}

Body hongbao_notify(const HongbaoNotify& a) {
  Body b = command_body(cmd::kHongbaoNotify, 228);
  b.i32(4, a.envelope).u32(8, a.sender).i64(12, a.total).u8(20, a.kind);
  b.i32(21, a.shares).u8(25, a.hidden).utf16(26, 101, a.text);
  return b;
}

Body recive_hongbao_ans(const ReciveHongbaoAns& a) {
  Body b = command_body(cmd::kReciveHongbaoAns, 30);
  b.u32(8, a.user).i64(12, a.amount).i64(20, a.money).u8(28, a.kind);
  b.u8(29, a.result);
  return b;
}

Body recive_hongbao_notify(const ReciveHongbaoNotify& a) {
  Body b = command_body(cmd::kReciveHongbaoNotify, 22);
  b.u32(8, a.user).i64(12, a.amount).u8(20, a.kind).u8(21, a.hidden);
  return b;
}

}  // namespace fakepeer
