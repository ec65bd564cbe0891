/*
 * Turns room messages into short texts that a test can compare. The macro in the class expands the
 * room's message list into On overrides; an override calls the describe overload for its record,
 * which hands the fields to fields(), and that picks a put overload by type and joins the results
 * with commas. The text is built on the handling thread before the lock is taken, then stored with
 * the message number and that thread's id. Tests may read from another thread, since the readers
 * take the same lock and return copies.
 */
#pragma once

// A handler set that writes down every message it gets: its number, the
// thread it ran on and the record's fields as text (texts copied while the
// sender still waits).

#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/room/RoomMessages.h"
#include "platform/Text.h"

namespace client::room::testing {

struct Delivered {
  RoomMsg msg{};
  std::thread::id thread;
  std::string fields;
};

// Nothing inside the quotes is escaped, so a quote or comma within the text comes out unchanged.
inline void put(std::ostringstream& o, std::u16string_view v) {
  o << '"' << platform::to_utf8(v) << '"';
}
// Being a plain function, this wins over the arithmetic template for bool, which would print 1 or
// 0. A raw char16_t pointer would also convert to bool and land here, so texts must be passed as
// strings or views.
inline void put(std::ostringstream& o, bool v) {
  o << (v ? "true" : "false");
}
template <class T>
requires std::is_enum_v<T>
void put(std::ostringstream& o, T v) {
  o << static_cast<int>(v);
}
// The unary plus promotes small integers to int: a uint8_t of 3 prints as "3", not as the
// character with code 3.
template <class T>
requires std::is_arithmetic_v<T>
void put(std::ostringstream& o, T v) {
  o << +v;
}
// A null pointer is a valid input and prints as null. MicID 2, UserID 7 and ProxyerPort 0 give
// mic{2,7,0}.
inline void put(std::ostringstream& o, const common::TUserMicInfo* m) {
  if (m == nullptr) {
    o << "null";
    return;
  }
  o << "mic{" << +m->MicID << ',' << static_cast<uint32_t>(m->UserID) << ','
    << static_cast<uint16_t>(m->ProxyerPort) << '}';
}
inline void put(std::ostringstream& o, const common::TUserPerfile* p) {
  if (p == nullptr) {
    o << "null";
    return;
  }
  o << "profile{" << p->UserID << ',';
  put(o, std::u16string_view(p->NickName));
  o << '}';
}
// Each item ends with a semicolon, the last one too: rooms 5 and 6 with states 1 and 0 give
// list{5:1;6:0;}.
inline void put(std::ostringstream& o, std::span<const engine::TTransStateItem> list) {
  o << "list{";
  for (const auto& item : list) o << item.RoomID << ':' << +item.State << ';';
  o << '}';
}
// Shows only the count and both ends, so 10, 11, 12 gives ids3{10..12} and a change in the middle
// goes unseen. An empty span gives ids0{}; the check is needed because front and back are
// undefined on it.
inline void put(std::ostringstream& o, std::span<const uint32_t> ids) {
  o << "ids" << ids.size() << '{';
  if (!ids.empty()) o << ids.front() << ".." << ids.back();
  o << '}';
}

// The fold runs left to right, so only the first field goes without a comma: 5 and true give
// 5,true. Put overloads for built-in, std or engine types must stand above this template, or the
// call inside it will not find them.
template <class... F>
std::string fields(const F&... f) {
  std::ostringstream o;
  bool first = true;
  ((o << (first ? "" : ","), put(o, f), first = false), ...);
  return o.str();
}

inline std::string describe(const AddInfoToViewMsg& m) {
  return fields(m.info, m.info_type);
}
inline std::string describe(const UserEnterRoomMsg& m) {
  return fields(m.user_id, m.is_show_in_room);
}
inline std::string describe(const InitPublicMicInfoMsg& m) {
  return fields(m.mic_id);
}
inline std::string describe(const SetMyWawaCountMsg& m) {
  return fields(m.count, m.mic_state);
}
inline std::string describe(const UserUpMicMsg& m) {
  return fields(m.user_id, m.mic_state, m.mic_order);
}
inline std::string describe(const UpdateUserMicOrderMsg& m) {
  return fields(m.user_id, m.mic_order);
}
inline std::string describe(const UserDownMicMsg& m) {
  return fields(m.user_id, m.mic_state);
}
inline std::string describe(const StarRecvPrivateMicMsg& m) {
  return fields(m.mic_info);
}
inline std::string describe(const UserExitRoomMsg& m) {
  return fields(m.user_id, m.logout_type);
}
inline std::string describe(const UpdateNickAndHeadMsg& m) {
  return fields(m.nick, m.face_index);
}
inline std::string describe(const ShowSelfInfoMsg& m) {
  return fields(m.user_id, m.face_index, m.nick_name, m.user_level, m.mng_level, m.special_level,
                m.user_money, m.user_tick);
}
inline std::string describe(const UpdateUserMoneyMsg& m) {
  return fields(m.user_money, m.user_tick);
}
inline std::string describe(const ClearViewBySelfMsg& m) {
  return fields(m.mic_state);
}
// The empty text leaves the message number as the only thing that identifies such an entry.
inline std::string describe(const ClearGiftViewMsg&) {
  return {};
}
inline std::string describe(const ShowRoomTitleMsg& m) {
  return fields(m.room_title);
}
inline std::string describe(const AddBounInfoMsg& m) {
  return fields(m.user_id, m.user_name, m.gift_id, m.a10, m.a50, m.a500, m.is_hide, m.gift_name, m.price);
}
inline std::string describe(const ShowCollectRoomTipMsg& m) {
  return fields(m.ok);
}
inline std::string describe(const UpdateUserStateMsg& m) {
  return fields(m.user_id);
}
inline std::string describe(const ShowFireWorksMsg& m) {
  return fields(m.sender, m.fire_type, m.count);
}
inline std::string describe(const CloseAllAVMsg& m) {
  return fields(m.mic_state);
}
inline std::string describe(const SetVoiceCountMsg& m) {
  return fields(m.voice_count);
}
inline std::string describe(const FlashMyWindowMsg&) {
  return {};
}
inline std::string describe(const ShowUserInfoMsg& m) {
  return fields(m.profile, m.user_level, m.consume_star);
}
inline std::string describe(const ShowUserIPInfoMsg& m) {
  return fields(m.info);
}
inline std::string describe(const UserListFinishedMsg&) {
  return {};
}
inline std::string describe(const ChangeUserAVSendStateMsg& m) {
  return fields(m.user_id, m.mic_state, m.mic_id, m.is_send_audio, m.is_send_vedio);
}
inline std::string describe(const SetMicManageMsg& m) {
  return fields(m.is_mng);
}
inline std::string describe(const RefreshRoomMngMsg& m) {
  return fields(m.mng_level);
}
inline std::string describe(const ResetNewMicOrderMsg& m) {
  return fields(m.mic_users);
}
inline std::string describe(const UserSwitchMicMsg& m) {
  return fields(m.mic_id, m.is_open);
}
inline std::string describe(const UserManageMicMsg& m) {
  return fields(m.mic_id, m.is_manage, m.is_me);
}
inline std::string describe(const UserAddMicTimeMsg& m) {
  return fields(m.mic_id, m.mic_time, m.is_me);
}
inline std::string describe(const ReSendAVMsg& m) {
  return fields(m.mic_info, m.mic_state);
}
inline std::string describe(const ReReceiveAVMsg& m) {
  return fields(m.mic_info, m.mic_state, m.sender_id);
}
inline std::string describe(const SetTransViewMsg& m) {
  return fields(m.room_id, m.state);
}
inline std::string describe(const SetTransSateListMsg& m) {
  return fields(m.list);
}
inline std::string describe(const ClearAllViewMsg& m) {
  return fields(m.mic_state);
}
inline std::string describe(const ClearGiftViewMessageMsg&) {
  return {};
}
inline std::string describe(const DisplayGiftMsg&) {
  return {};
}

class RecordingHandlers final : public IRoomHandlers {
 public:
// A list entry UserDownMic becomes On(const UserDownMicMsg&) and records UserDownMicMsg::kMsg, so
// a message added to the list also needs a describe overload above.
#define CHAMBERLY_ROOM_RECORD(Name)      \
  void On(const Name##Msg& m) override { \
    add(Name##Msg::kMsg, describe(m));   \
  }
  CHAMBERLY_ROOM_MESSAGES(CHAMBERLY_ROOM_RECORD)
#undef CHAMBERLY_ROOM_RECORD

  std::vector<Delivered> delivered() const {
    std::lock_guard lock(m_);
    return delivered_;
  }
  // Lets a test poll for progress without copying the whole list.
  size_t count() const {
    std::lock_guard lock(m_);
    return delivered_.size();
  }

 private:
  // Must run on the thread that handles the message, because the thread id is taken here.
  void add(RoomMsg msg, std::string f) {
    std::lock_guard lock(m_);
    delivered_.push_back({msg, std::this_thread::get_id(), std::move(f)});
  }
  mutable std::mutex m_;
  std::vector<Delivered> delivered_;
};

}  // namespace client::room::testing
