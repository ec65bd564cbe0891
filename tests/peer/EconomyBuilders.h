// Notices and answers of gifts and money, mics, room administration and red
// envelopes, each at its table size, with named arguments (designated
// initialisers): gift_notify({.sender = 2001, .receiver = 1000, .gift = 10}).
#pragma once

#include "tests/peer/Records.h"

#include <string>
#include <vector>

namespace fakepeer {

namespace cmd {
inline constexpr uint32_t kPublicMicInfo = 55;
inline constexpr uint32_t kRunway = 57;
inline constexpr uint32_t kSendSeal = 78;
inline constexpr uint32_t kSendSealAns = 79;
inline constexpr uint32_t kSealNotify = 84;
inline constexpr uint32_t kCancelSeal = 80;
inline constexpr uint32_t kCancelSealAns = 81;
inline constexpr uint32_t kSendGift = 89;
inline constexpr uint32_t kSendGiftAns = 90;
inline constexpr uint32_t kReceiveGift = 92;
inline constexpr uint32_t kBonusInfo = 93;
inline constexpr uint32_t kTickToMoneyAns = 96;
inline constexpr uint32_t kUpMicRequest = 97;
inline constexpr uint32_t kRecvPrivateMicReq = 104;
inline constexpr uint32_t kRecvPrivateMicAns = 105;
inline constexpr uint32_t kUserPrivateMic = 211;
inline constexpr uint32_t kDownMicRequest = 212;
inline constexpr uint32_t kSetUserPublicMic = 218;
inline constexpr uint32_t kP2PMicReq = 219;
inline constexpr uint32_t kP2PMicAns = 220;
inline constexpr uint32_t kP2PMicOpen = 221;
inline constexpr uint32_t kMyP2PMicInfo = 222;
inline constexpr uint32_t kAVStateNotify = 239;
inline constexpr uint32_t kSendAVState = 238;
inline constexpr uint32_t kGetUserMoneyAns = 114;
inline constexpr uint32_t kChangeRoomStateNotify = 121;
inline constexpr uint32_t kGiftNotify = 140;
inline constexpr uint32_t kFireNotify = 147;
inline constexpr uint32_t kSendFire = 149;
inline constexpr uint32_t kSendFireAns = 150;
inline constexpr uint32_t kMyUpMic = 207;
inline constexpr uint32_t kUserUpPublicMic = 208;
inline constexpr uint32_t kWaitMicOrder = 209;
inline constexpr uint32_t kUserDownMic = 213;
inline constexpr uint32_t kSetUserMicNotify = 216;
inline constexpr uint32_t kSetUserPublicMicNotify = 217;
inline constexpr uint32_t kKickUserNotify = 226;
inline constexpr uint32_t kManageUserNotify = 230;
inline constexpr uint32_t kMyDownMic = 240;
inline constexpr uint32_t kGiftListNotify = 246;
inline constexpr uint32_t kNewMicOrder = 249;
inline constexpr uint32_t kBroadMicOrderNotify = 255;
inline constexpr uint32_t kSendHongbao = 259;
inline constexpr uint32_t kSendHongbaoAns = 260;
inline constexpr uint32_t kHongbaoNotify = 261;
inline constexpr uint32_t kReciveHongbao = 262;
inline constexpr uint32_t kReciveHongbaoAns = 263;
inline constexpr uint32_t kReciveHongbaoNotify = 264;
inline constexpr uint32_t kRoomAppNotify = 279;
inline constexpr uint32_t kGetTransStateAns = 281;
inline constexpr uint32_t kHornMoney = 232;
inline constexpr uint32_t kHornAns = 235;
inline constexpr uint32_t kSendVoice = 70;
inline constexpr uint32_t kSendVoiceAns = 71;
inline constexpr uint32_t kGetVoiceCount = 145;
inline constexpr uint32_t kGetVoiceCountAns = 146;
inline constexpr uint32_t kGiveVoiceNotify = 233;
inline constexpr uint32_t kBatchSendGift = 243;
inline constexpr uint32_t kBatchSendGiftAns = 244;
inline constexpr uint32_t kBatchSendGiftNotify = 245;
}  // namespace cmd

// A mic and its media proxy: 19 bytes, packed.
inline constexpr size_t kMicInfoSize = 19;
struct MicInfo {
  uint8_t mic_id = 0;
  uint32_t user_id = 0;
  std::string ct_ip = "0.0.0.0";
  std::string cnc_ip = "0.0.0.0";
  uint16_t port = 0;
  uint16_t mic_tick = 0;
  bool is_user_tick = false;
  bool is_open = false;
};
void write_mic_info(Body& body, size_t offset, const MicInfo& mic);

// ---- gifts and money

struct SendGiftAns {  // 90, 37 bytes
  int64_t money = 0;
  int64_t tick = 0;
  uint8_t error = 0;
};
Body send_gift_ans(const SendGiftAns& a);

struct VoiceCountAns {  // 146, 16 bytes
  uint32_t user = 0;
  int32_t votes = 0;
  int32_t cash_dolls = 0;
};
Body voice_count_ans(const VoiceCountAns& a);

struct SendVoiceAns {  // 71, 13 bytes
  uint32_t user = 0;
  uint8_t result = 0;  // 0 done
  int32_t votes = 0;   // the own votes left
};
Body send_voice_ans(const SendVoiceAns& a);

struct GiveVoiceNotify {  // 233, 12 bytes
  uint32_t receiver = 0;
  int32_t count = 0;
};
Body give_voice_notify(const GiveVoiceNotify& a);

struct BatchSendGiftAns {  // 244, 17 bytes
  uint32_t user = 0;
  uint8_t result = 0;  // 0 done
  int64_t money = 0;
};
Body batch_send_gift_ans(const BatchSendGiftAns& a);

struct BatchSendGiftNotify {  // 245, 17 bytes
  uint32_t sender = 0;
  int32_t gift = 0;
  int32_t count = 0;
  bool hidden = false;
};
Body batch_send_gift_notify(const BatchSendGiftNotify& a);

struct GiftNotify {  // 140, 25 bytes
  uint32_t sender = 0;
  uint32_t receiver = 0;
  bool hidden = false;
  int32_t gift = 0;
  int32_t this_count = 0;
  int32_t all_count = 0;
};
Body gift_notify(const GiftNotify& a);

struct GiftListNotify {  // 246, 821 bytes
  uint32_t sender = 0;
  bool hidden = false;
  int32_t gift = 0;
  int32_t this_count = 0;
  std::vector<uint32_t> receivers;  // at most 100 fit
  std::vector<int32_t> all_counts;  // per receiver
  int32_t count = -1;               // the count field; -1: the receivers' number
};
Body gift_list_notify(const GiftListNotify& a);

struct ReceiveGift {  // 92, 33 bytes
  uint32_t sender = 0;
  int32_t gift = 0;
  int32_t count = 0;
  int64_t money = 0;
  int64_t tick = 0;
  bool hidden = false;
};
Body receive_gift(const ReceiveGift& a);

struct BonusInfo {  // 93, 25 bytes
  uint32_t winner = 0;
  int32_t gift = 0;
  bool hidden = false;
  int32_t wins_10 = 0;
  int32_t wins_50 = 0;
  int32_t wins_500 = 0;
};
Body bonus_info(const BonusInfo& a);

struct Runway {  // 57, 306 bytes
  uint32_t sender = 0;
  uint8_t sender_level = 0;
  uint8_t receiver_level = 0;
  std::u16string sender_name;
  uint32_t receiver = 0;
  std::u16string receiver_name;
  std::u16string gift_name;
  int32_t gift = 0;
  int32_t count = 0;
  double time_given = 0;  // days since 1899-12-30, the fraction the time of day
  std::u16string word;
  bool sender_hidden = false;
  bool receiver_hidden = false;
  uint32_t room_id = 0;
  std::u16string room_name;
};
Body runway(const Runway& a);

struct SealNotify {  // 84, 17 bytes
  uint32_t sender = 0;
  uint32_t receiver = 0;
  uint32_t seal = 0;
  uint8_t action = 0;  // 0 given, 1 removed, 2 expired
};
Body seal_notify(const SealNotify& a);

struct SendSealAns {  // 79, 34 bytes
  uint32_t user = 0;
  int64_t money = 0;
  int64_t tick = 0;
  uint8_t result = 0;  // 0 done
};
Body send_seal_ans(const SendSealAns& a);
// 81: as 79.
Body cancel_seal_ans(const SendSealAns& a);

struct HornMoney {  // 232, 12 bytes
  int32_t small = 0;
  int32_t large = 0;
};
Body horn_money(const HornMoney& a);

struct HornAns {  // 235, 13 bytes
  uint8_t result = 0;  // 0 sent
  int64_t money = 0;
};
Body horn_ans(const HornAns& a);

struct FireNotify {  // 147, 283 bytes
  uint32_t sender = 0;
  int64_t own_money = 0;
  bool hidden = false;
  uint8_t type = 0;
  int64_t amount = 0;
  uint8_t not_credited = 0;  // 0 when the own user was credited
  int32_t count = 0;
};
Body fire_notify(const FireNotify& a);

struct SendFireAns {  // 150, 17 bytes
  uint32_t user = 0;
  int64_t money = 0;
  uint8_t result = 0;  // 0 done
};
Body send_fire_ans(const SendFireAns& a);

struct UserMoneyAns {  // 114, 24 bytes
  uint32_t user = 0;
  int64_t money = 0;
  int64_t tick = 0;
};
Body user_money_ans(const UserMoneyAns& a);

struct TickToMoneyAns {  // 96, 41 bytes
  uint32_t user = 0;
  int64_t money = 0;
  int64_t tick = 0;
  uint8_t result = 0;  // not 0: exchanged
};
Body tick_to_money_ans(const TickToMoneyAns& a);

// ---- mics

struct PublicMicInfo {  // 55, 136 bytes
  MicInfo mic;
  RoomUser user;
};
Body public_mic_info(const PublicMicInfo& a);

struct MyUpMic {  // 207, 28 bytes
  uint32_t user = 0;
  uint8_t state = 0;
  MicInfo mic;
};
Body my_up_mic(const MyUpMic& a);

struct UserUpPublicMic {  // 208, 27 bytes
  uint32_t user = 0;
  MicInfo mic;
};
Body user_up_public_mic(const UserUpPublicMic& a);

struct WaitMicOrder {  // 209, 16 + 4 n bytes
  uint32_t user = 0;
  int32_t position = 0;
  std::vector<uint32_t> queue;
  int32_t count = -1;  // the count field; -1: the queue's length
};
Body wait_mic_order(const WaitMicOrder& a);

struct UserDownMic {  // 213 or 240, 9 bytes
  uint32_t command = cmd::kUserDownMic;
  uint32_t user = 0;
  uint8_t which = 1;  // 1 public, 2 queue, 3 VIP, 4 private
};
Body user_down_mic(const UserDownMic& a);

struct SetUserMicNotify {  // 216, 40 + 4 n bytes
  uint8_t type = 0;
  uint32_t manager = 0;
  uint32_t user = 0;
  int32_t index = 0;
  MicInfo mic;
  std::vector<uint32_t> queue;
};
Body set_user_mic_notify(const SetUserMicNotify& a);

struct SetUserPublicMicNotify {  // 217, 20 bytes
  uint8_t type = 0;
  uint32_t manager = 0;
  uint32_t user = 0;
  uint8_t mic = 0;
  int32_t mic_time = 0;
  bool open = false;
  bool managed = false;
};
Body set_user_public_mic_notify(const SetUserPublicMicNotify& a);

struct RecvPrivateMicReq {  // 104, 16 bytes: `requester` asks to receive `asked`'s private mic
  uint32_t requester = 0;
  uint32_t asked = 0;
};
Body recv_private_mic_req(const RecvPrivateMicReq& a);

struct RecvPrivateMicAns {  // 105, 36 bytes: the answer to `requester`'s 104 for `asked`'s private mic
  uint32_t asked = 0;
  uint32_t requester = 0;
  bool accepted = false;
  MicInfo mic;  // the mic to receive
};
Body recv_private_mic_ans(const RecvPrivateMicAns& a);

struct UserPrivateMic {  // 211, 9 bytes: `user` is now on a private mic of `state` (3 VIP, 4 accepted)
  uint32_t user = 0;
  uint8_t state = 3;
};
Body user_private_mic(const UserPrivateMic& a);

struct P2PMicReq {  // 219, 16 bytes: `inviting` asks `invited` for a one-to-one mic
  uint32_t inviting = 0;
  uint32_t invited = 0;
};
Body p2p_mic_req(const P2PMicReq& a);

struct P2PMicOpen {  // 221, 12 bytes: the two users of a one-to-one mic
  uint32_t first = 0;
  uint32_t second = 0;
};
Body p2p_mic_open(const P2PMicOpen& a);

struct MyP2PMicInfo {  // 222, 27 bytes: to `user`, the peer's mic record
  uint32_t user = 0;
  MicInfo mic;
};
Body my_p2p_mic_info(const MyP2PMicInfo& a);

struct AVStateNotify {  // 239, 12 bytes: what a mic user sends
  uint32_t user = 0;
  uint8_t state = 1;
  uint8_t mic = 1;
  bool audio = true;
  bool video = true;
};
Body av_state_notify(const AVStateNotify& a);

struct NewMicOrder {  // 249, 8 + 4 n bytes
  std::vector<uint32_t> queue;
};
Body new_mic_order(const NewMicOrder& a);

struct BroadMicOrderNotify {  // 255, 12 + 4 n bytes
  uint32_t sender = 0;
  std::vector<uint32_t> queue;
};
Body broad_mic_order_notify(const BroadMicOrderNotify& a);

// ---- administration

struct ChangeRoomStateNotify {  // 121, 80 bytes
  uint32_t changer = 0;
  uint32_t room_state = 0;
  int32_t gift_count = 0;
  std::u16string password;
};
Body change_room_state_notify(const ChangeRoomStateNotify& a);

// A manager's operation on a user as the room is told it: the kick (226)
// and the manage (230) notices share this body.
struct ManagerNotice {  // 13 bytes
  uint8_t type = 0;
  uint32_t manager = 0;
  uint32_t user = 0;
};
using KickUserNotify = ManagerNotice;
using ManageUserNotify = ManagerNotice;
Body kick_user_notify(const KickUserNotify& a);
Body manage_user_notify(const ManageUserNotify& a);

struct TransState {
  uint32_t room_id = 0;
  uint8_t state = 0;
};
struct TransStateAns {  // 281, 20 + 5 n bytes
  uint32_t user = 0;
  int32_t pages = 1;
  int32_t page = 1;
  std::vector<TransState> items;
};
Body trans_state_ans(const TransStateAns& a);

// ---- red envelopes

struct SendHongbaoAns {  // 260, 34 bytes
  uint32_t user = 0;
  int64_t money = 0;
  int32_t envelope = 0;
  uint8_t kind = 0;
  int64_t total = 0;
  int32_t shares = 0;
  uint8_t result = 0;  // 0 sent
};
Body send_hongbao_ans(const SendHongbaoAns& a);

struct HongbaoNotify {  // 261, 228 bytes
  int32_t envelope = 0;
  uint32_t sender = 0;
  int64_t total = 0;
  uint8_t kind = 0;
  int32_t shares = 0;
  bool hidden = false;
  std::u16string text;
};
Body hongbao_notify(const HongbaoNotify& a);

struct ReciveHongbaoAns {  // 263, 30 bytes
  uint32_t user = 0;
  int64_t amount = 0;
  int64_t money = 0;
  uint8_t kind = 0;
  uint8_t result = 0;  // 0 grabbed
};
Body recive_hongbao_ans(const ReciveHongbaoAns& a);

struct ReciveHongbaoNotify {  // 264, 22 bytes
  uint32_t user = 0;
  int64_t amount = 0;
  uint8_t kind = 0;
  bool hidden = false;
};
Body recive_hongbao_notify(const ReciveHongbaoNotify& a);

// ---- apps

struct RoomAppNotify {  // 279, 221 bytes: a user opened an app's item
  uint32_t user = 0;
  uint32_t room_id = 0;
  uint8_t app_type = 0;
  int32_t app = 0;
  int32_t item = 0;
  std::u16string topic;  // at most 99 units
};
Body room_app_notify(const RoomAppNotify& a);

}  // namespace fakepeer
