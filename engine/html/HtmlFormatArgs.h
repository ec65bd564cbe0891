#pragma once

// Named inputs of the formatter operations that take several arguments of
// one type (names, counts, flags), so that a call cannot swap two of them.
// User records are the caller's copies, read only during the call
// (nullptr: no record).

#include <cstdint>

#include "common/Records.h"
#include "engine/html/HtmlText.h"

namespace html {

using common::TSysFontStyle;
using common::TUserInRoomInfo;

// ---- gifts

// A gift line between two room users (the records form).
struct GiveRecordsArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  std::int32_t gift_id = 0;
  std::int32_t gift_count = 0;  // printed
  std::int64_t show_count = 0;  // pictures shown (capped)
  Plain gift_name;
  Plain gift_unit;
  std::int64_t all_count = 0;  // the received total
  bool is_hide = false;
  bool is_me = false;  // the local user is the receiver
};

// A gift line with one picture.
struct OnlyGiveArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  std::int32_t gift_id = 0;
  std::int32_t gift_count = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int64_t all_count = 0;
  bool is_hide = false;
};

// The gift roll's lines: sender and receiver are the links (or the anonymous
// mark) the gift handler built.
struct GiveRollArgs {
  SafeHtml sender;
  SafeHtml receiver;
  std::int32_t gift_id = 0;
  std::int64_t gift_count = 0;  // printed on every line
  std::int64_t show_count = 0;  // gifts per line; pictures shown (capped)
  Plain gift_name;
  Plain gift_unit;
  std::int64_t all_count = 0;   // the received total of the newest line
  bool is_hide = false;         // not used: the links are already built
  bool is_me = false;           // not used
  bool last = false;            // one line with all_count
  std::int64_t loop_count = 1;  // lines, at most kMaxRollLines
};

// A gift the local user sent.
struct SendArgs {
  const TUserInRoomInfo* receiver = nullptr;
  std::int32_t gift_id = 0;  // not used
  std::int32_t gift_count = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int64_t gift_price = 0;
  bool is_hide = false;
};

// A gift the local user received.
struct ReceiveArgs {
  Plain receiver;  // the local user's name for the thanks sentence
  const TUserInRoomInfo* sender = nullptr;
  std::int32_t gift_id = 0;  // not used
  std::int32_t gift_count = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int64_t gift_price = 0;
  bool is_hide = false;
};

// A gift relayed from another room to the local user.
struct TransReceiveArgs {
  Plain receiver;  // not used
  std::int32_t sender_id = 0;
  Plain sender_name;
  std::int32_t room_id = 0;  // not used
  Plain room_name;
  std::int32_t gift_id = 0;  // not used
  std::int32_t gift_count = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int64_t gift_price = 0;
  bool is_hide = false;
};

// ---- horns

// A small or large horn: the text is already markup (with its emoticons).
struct HornArgs {
  std::int32_t user_id = 0;
  Plain user_name;
  int user_level = 0;
  int special_level = 0;
  SafeHtml text;
  TSysFontStyle font{};
  std::int32_t room_id = 0;
  Plain room_name;
  std::uint32_t room_ip = 0;
  std::uint16_t room_port = 0;
  bool is_hide = false;
};

struct GiftHornArgs {
  std::int32_t user_id = 0;
  std::int32_t receiver_id = 0;
  Plain user_name;
  Plain receiver_name;
  int user_level = 0;
  int receiver_level = 0;
  int user_special_level = 0;
  int receiver_special_level = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int32_t gift_count = 0;
  bool is_hide = false;
};

struct FireHornArgs {
  std::int32_t user_id = 0;
  Plain user_name;
  int user_level = 0;
  int special_level = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int32_t gift_count = 0;
  std::int32_t room_id = 0;
  Plain room_name;
  std::uint32_t room_ip = 0;
  std::uint16_t room_port = 0;
  bool is_hide = false;
};

// A 500-fold bonus win, announced to everybody.
struct BonusHornArgs {
  std::int32_t user_id = 0;
  int user_level = 0;
  int user_special_level = 0;
  Plain user_name;
  Plain gift_name;
  std::int64_t gift_price = 0;
  bool is_hide = false;
  std::int32_t gift_count = 0;
};

// ---- effects

struct FireworkMoneyArgs {
  const TUserInRoomInfo* sender = nullptr;
  int type = 0;  // 1: large
  std::int64_t money = 0;
  std::int32_t count = 0;
  bool is_hide = false;
};

// The local user's bonus card.
struct BonusInfoArgs {
  std::int32_t wins_10 = 0;
  std::int32_t wins_50 = 0;
  std::int32_t wins_500 = 0;
  Plain gift_name;
  Plain bonus;  // the total won, as the service wrote it
};

struct RunwayArgs {
  std::int32_t sender_id = 0;
  Plain sender_name;
  int sender_level = 0;
  std::int32_t receiver_id = 0;
  Plain receiver_name;
  int receiver_level = 0;
  std::int32_t gift_id = 0;
  Plain gift_name;
  Plain gift_unit;
  std::int32_t gift_count = 0;  // printed; pictures capped
  Plain res_word;
  Plain occur_time;
  Plain room_name;
  std::int32_t room_id = 0;
  bool is_hide = false;
  bool recv_is_hide = false;
};

// ---- chat

// kind 1: between two other users, 2: sent by the local user, 3: received by
// the local user. acclaim_index is the list position (100 at most).
struct AcclaimArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  int kind = 0;
  int acclaim_index = 0;
};

// ---- mics and administration

struct PublicMicSetArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  int type = 0;  // TSetPubMicType: 0 take back, 2 close or open
  bool is_open = false;
  bool is_manage = false;  // not used
  std::int32_t mic_id = 0;
};

struct MicSetArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  int set_type = 0;  // TSetMicType
  std::int32_t mic_index = 0;
};

struct ManageUserArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  int manage_type = 0;  // TManageType
  bool is_me = false;   // the local user is the receiver
};

struct SetUserSpeakArgs {
  const TUserInRoomInfo* sender = nullptr;
  const TUserInRoomInfo* receiver = nullptr;
  bool can_say = false;
  bool is_me = false;  // the local user is the receiver
};

// ---- red envelopes and apps

struct HongBaoHintArgs {
  std::int32_t user_id = 0;
  const TUserInRoomInfo* user = nullptr;  // the sender's record, when known
  std::int64_t total_money = 0;
  std::int32_t hongbao_id = 0;
  int hongbao_type = 0;
  std::int32_t user_count = 0;
  bool is_hide = false;
  Plain content;  // the greeting
  bool is_me = false;
};

struct HongBaoReceiverHintArgs {
  const TUserInRoomInfo* user = nullptr;
  std::int64_t get_money = 0;
  int hongbao_type = 0;
  bool is_hide = false;
  bool is_me = false;
};

struct RoomAppNotifyArgs {
  const TUserInRoomInfo* user = nullptr;
  int app_type = 0;
  Plain app_topic;
  std::int32_t app_id = 0;
  std::int32_t item_id = 0;
  bool is_self = false;
  bool is_self_room = false;
};

}  // namespace html
