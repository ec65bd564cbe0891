#include "engine/core/RoomUsers.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "common/GiftList.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/core/RoomChat.h"
#include "engine/html/HtmlFormat.h"
#include "engine/udp/Addresses.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"

namespace engine {

using common::TMicState;
using common::TOnlineState;
using common::TUserInRoomInfo;
using common::TUserLevel;
using common::TUserStateType;

// ---------------------------------------------------------------- shared helpers

OwnUser own_user(const EngineRecords& records) {
  return OwnUser{uint32_t{records.my_hall.UserID}, records.my_room};
}

common::TRoomConfig room_config(const EngineContext& context) {
  auto store = context.config.load();
  return store ? store->RoomConfig() : common::TRoomConfig{};
}

void show_line(const EngineContext& context, const html::SafeHtml& line, uint8_t kind) {
  if (line.empty()) return;
  context.room_sink.call([&](IClientRoomViewSink& s) { s.AddInfoToView(line.str().c_str(), kind); });
}

void show_tip(const EngineContext& context, const html::THtmlFormat& format, std::u16string_view text,
              uint8_t kind) {
  show_line(context, format.FormatTipHtml(html::Escape(html::Plain(text))), kind);
}

namespace {

constexpr size_t kRecordSize = sizeof(TUserInRoomInfo);
constexpr size_t kUserListHeader = 10;
constexpr size_t kGroupRequestSize = 12;
constexpr size_t kChangeOnlineStateSize = 9;
constexpr size_t kChangeMyStateSize = 16;
constexpr size_t kDisableRecvChatSize = 10;
constexpr size_t kGetUserIPSize = 17;
constexpr size_t kLocationUnits = 201;
constexpr size_t kNickUnits = 21;
constexpr uint8_t kKindPresence = 15;
constexpr uint8_t kKindInRoom = 16;
constexpr uint8_t kKindMic = 4;
constexpr uint8_t kKindTip = 19;
// Exit lines say "left by himself" for this logout type.
constexpr uint8_t kLeftBySelf = 1;

bool hidden(const TUserInRoomInfo& user) { return user.State.OnLineState.raw() == uint8_t(TOnlineState::osHide); }

bool may_see(EngineContext& context, uint32_t id) {
  bool answer = false;
  context.room_sink.call([&](IClientRoomViewSink& s) { answer = s.CheckUserOA(id, kSeeHiddenUser); });
  return answer;
}

void send_group_request(MessageHandler& handler, uint16_t index) {
  wire::BodyWriter b(kGroupRequestSize);
  b.u32(0, wire::CMD_GET_USER_LIST_GROUP);
  b.u32(4, 0);
  b.u32(8, index);
  if (auto bytes = b.finish()) handler.SendRoomPack(*bytes);
}

// The lines of one user of the list: the noble's arrival and the mic they
// are on.
void show_listed_user(const RoomServices& s, const TUserInRoomInfo& user, bool is_own) {
  EngineContext& context = *s.context;
  const uint32_t id = user.UserID;
  context.room_sink.call([&](IClientRoomViewSink& sink) { sink.UserEnterRoom(static_cast<int32_t>(id), true); });
  const uint8_t level = user.UserLevel.raw();
  const bool noble = level >= uint8_t(TUserLevel::ulZiJin) && level <= uint8_t(TUserLevel::ulBaWang);
  if (noble && !is_own && (!hidden(user) || may_see(context, id))) {
    show_line(context, s.format->FormatUserInRoomHtml(&user), kKindInRoom);
  }
  const uint8_t mic = user.State.MicState.raw();
  if (mic == uint8_t(TMicState::msPublic) && level != uint8_t(TUserLevel::ulShouMai)) {
    show_line(context, s.format->FormatPublicMicTip(&user), kKindMic);
  } else if (mic == uint8_t(TMicState::msVip) || mic == uint8_t(TMicState::msAccept)) {
    show_line(context, s.format->FormatPrivateMicHtml(&user, mic), kKindMic);
  }
}

void on_user_list(const RoomServices& s, MessageHandler& handler, wire::BodyReader r) {
  const uint16_t group_count = r.u16(6);
  const uint16_t index = r.u16(8);
  const bool take = handler.with_user_list([&](MessageHandler::UserListState& l) {
    if (l.groups.empty()) {
      l.groups.assign(group_count, 0);
      l.asked.assign(group_count, 0);
    }
    // A group past the count the list began with has no flag to set.
    if (index >= l.groups.size() || l.groups[index] != 0) return false;
    l.groups[index] = 1;
    return true;
  });
  if (!take) return;

  const size_t n = r.count(r.u16(4), kUserListHeader, kRecordSize);
  std::vector<TUserInRoomInfo> received;
  received.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto user = r.record<TUserInRoomInfo>(kUserListHeader + kRecordSize * i);
    if (user.UserID != 0) received.push_back(user);
  }
  const OwnUser own = s.context->records.write([&](EngineRecords& rec) {
    for (TUserInRoomInfo& user : received) {
      rec.users.AddUser(user);
      user = *rec.users.FindUserByID(user.UserID);  // the listed record
    }
    return own_user(rec);
  });
  for (const TUserInRoomInfo& user : received) show_listed_user(s, user, own.is(user.UserID));

  // Missing groups before this one are asked for once per list.
  std::vector<uint16_t> ask;
  std::optional<std::vector<MessageHandler::WelcomeLine>> finished;
  handler.with_user_list([&](MessageHandler::UserListState& l) {
    bool complete = true;
    for (size_t g = 0; g < l.groups.size(); ++g) {
      if (l.groups[g] != 0) continue;
      complete = false;
      if (g < index && l.asked[g] == 0) {
        l.asked[g] = 1;
        ask.push_back(static_cast<uint16_t>(g));
      }
    }
    if (complete) finished.emplace().swap(l.welcome);
  });
  for (uint16_t g : ask) send_group_request(handler, g);
  if (!finished) return;

  const auto own_listed = s.context->records.read([&](const EngineRecords& rec) -> std::optional<TUserInRoomInfo> {
    const TUserInRoomInfo* u = rec.users.FindUserByID(own.room.UserID);
    if (u == nullptr) return std::nullopt;
    return *u;
  });
  if (own_listed) show_line(*s.context, s.format->FormatUserEnterRoomHtml(&*own_listed), kKindInRoom);
  handler.with_state([](MessageHandler::RoomState& st) { st.user_list_finished = true; });
  s.context->room_sink.call([](IClientRoomViewSink& sink) { sink.UserListFinished(); });
  ShowWelcomeLines(s, *finished);
}

void on_user_enter(const RoomServices& s, wire::BodyReader r) {
  const auto user = r.record<TUserInRoomInfo>(4);
  const uint32_t id = user.UserID;
  const bool added = s.context->records.write(
      [&](EngineRecords& rec) { return uint32_t{rec.my_hall.UserID} != id && rec.users.AddUser(user); });
  if (!added) return;
  s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UserEnterRoom(static_cast<int32_t>(id), false); });
  if (hidden(user) && !may_see(*s.context, id)) return;
  if (!room_config(*s.context).HideUserInOut) {
    show_line(*s.context, s.format->FormatUserEnterRoomHtml(&user), kKindPresence);
  }
}

// A listed user other than the own, copied.
std::optional<TUserInRoomInfo> other_user(const EngineContext& context, uint32_t id) {
  return context.records.read([&](const EngineRecords& rec) -> std::optional<TUserInRoomInfo> {
    if (own_user(rec).is(id)) return std::nullopt;
    const TUserInRoomInfo* u = rec.users.FindUserByID(id);
    if (u == nullptr) return std::nullopt;
    return *u;
  });
}

void on_user_exit(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const uint8_t logout_type = r.u8(8);
  const auto user = other_user(*s.context, id);
  if (!user) return;
  if (s.gifts) s.gifts->DeleteByUserID(id);
  if (!room_config(*s.context).HideUserInOut && (!hidden(*user) || may_see(*s.context, id))) {
    show_line(*s.context, s.format->FormatUserExitRoomHtml(&*user, logout_type == kLeftBySelf), kKindPresence);
  }
  s.context->records.write([&](EngineRecords& rec) { rec.users.DeleteByID(id); });
  s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UserExitRoom(id, logout_type); });
}

void on_remove_user(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const uint8_t logout_type = r.u8(8);
  const bool listed = s.context->records.read(
      [&](const EngineRecords& rec) { return rec.users.FindUserByID(id) != nullptr; });
  if (!listed) return;
  if (s.gifts) s.gifts->DeleteByUserID(id);
  s.context->records.write([&](EngineRecords& rec) { rec.users.DeleteByID(id); });
  s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UserExitRoom(id, logout_type); });
}

void on_user_update(const RoomServices& s, wire::BodyReader r) {
  const auto user = r.record<TUserInRoomInfo>(4);
  const uint32_t id = user.UserID;
  enum class Outcome { kOwn, kNew, kReplaced };
  const Outcome outcome = s.context->records.write([&](EngineRecords& rec) {
    if (uint32_t{rec.my_hall.UserID} == id) return Outcome::kOwn;
    return rec.users.ReplaceUser(user) ? Outcome::kNew : Outcome::kReplaced;
  });
  if (outcome == Outcome::kNew) {
    s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UserEnterRoom(static_cast<int32_t>(id), false); });
  } else if (outcome == Outcome::kReplaced) {
    s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UpdateUserState(id); });
  }
}

void on_change_online_state(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const uint8_t state = r.u8(8);
  const bool known = s.context->records.write([&](EngineRecords& rec) {
    bool found = false;
    if (TUserInRoomInfo* u = rec.users.FindUserByID(id)) {
      u->State.OnLineState.set_raw(state);
      found = true;
    }
    if (id != 0 && uint32_t{rec.my_room.UserID} == id) {
      rec.my_room.State.OnLineState.set_raw(state);
      found = true;
    }
    return found;
  });
  if (known) s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UpdateUserState(id); });
}

void on_disable_recv_chat(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const bool pub = r.boolean(8);
  const bool pri = r.boolean(9);
  s.context->records.write([&](EngineRecords& rec) {
    if (own_user(rec).is(id)) return;
    TUserInRoomInfo* u = rec.users.FindUserByID(id);
    TUserManager::SetUserState(u, TUserStateType::usDisablePubChat, pub);
    TUserManager::SetUserState(u, TUserStateType::usDisablePriChat, pri);
  });
}

void on_update_nick_and_head(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const auto face = static_cast<int32_t>(r.u32(8));
  const std::u16string nick = r.fixed_text(12, kNickUnits);
  const bool listed = s.context->records.write([&](EngineRecords& rec) {
    TUserInRoomInfo* u = rec.users.FindUserByID(id);
    if (u == nullptr) return false;
    u->HeadImgIndex = face;
    u->NickName = nick;  // the whole field: no tail of a longer old nick stays
    return true;
  });
  if (listed) s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UpdateUserState(id); });
}

void on_user_ip_ans(const RoomServices& s, wire::BodyReader r) {
  const uint32_t id = r.u32(4);
  const uint32_t ip = r.u32(8);
  const std::u16string location = r.fixed_text(12, kLocationUnits);
  if (!s.context->records.find_user(id)) return;
  const std::u16string text = CardinalToIP(ip) + u"   " + location;
  s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.ShowUserIPInfo(text.c_str()); });
}

}  // namespace

void InstallRoomUserHandlers(MessageHandler& handler, const RoomServices& services) {
  const HandlerInstaller install(handler, services);
  install(wire::CMD_USER_LIST, on_user_list);
  install(wire::CMD_USER_ENTER_ROOM, on_user_enter);
  install(wire::CMD_USER_EXIT_ROOM, on_user_exit);
  install(wire::CMD_REMOVE_USER, on_remove_user);
  install(wire::CMD_USER_INFO_UPDATE, on_user_update);
  install(wire::CMD_CHANGE_ONLINE_STATE, on_change_online_state);
  install(wire::CMD_DISABLE_RECV_CHAT, on_disable_recv_chat);
  install(wire::CMD_UPDATE_NICK_AND_HEAD, on_update_nick_and_head);
  install(wire::CMD_GET_USER_IP_ANS, on_user_ip_ans);
}

// ---------------------------------------------------------------- the slots of the own state

namespace {

bool is_my_settable_state(TUserStateType state) {
  switch (state) {
    case TUserStateType::usOpenSund:
    case TUserStateType::usOpenMic:
    case TUserStateType::usHideGift:
    case TUserStateType::usNoDUiliaoFlag:
    case TUserStateType::usDisablePubChat:
    case TUserStateType::usDisablePriChat:
      return true;
    default:
      return false;
  }
}

bool is_user_settable_state(TUserStateType state) {
  return state == TUserStateType::usRecvChatMsg || state == TUserStateType::usSendAudio ||
         state == TUserStateType::usSendVedio;
}

}  // namespace

void ClientEngine::SetMyStateData(TUserStateType state, bool value) {
  if (!is_my_settable_state(state)) return;
  context_->records.write([&](EngineRecords& r) { TUserManager::SetUserState(&r.my_room, state, value); });
}

void ClientEngine::SetUserStateData(uint32_t user_id, TUserStateType state, bool value) {
  if (!is_user_settable_state(state)) return;
  context_->records.write([&](EngineRecords& r) { r.users.SetUserState(user_id, state, value); });
}

void ClientEngine::SendChangeMyState() {
  const TUserInRoomInfo me = context_->records.read([](const EngineRecords& r) { return r.my_room; });
  wire::BodyWriter b(kChangeMyStateSize);
  b.u32(0, wire::CMD_CHANGE_MY_STATE);
  b.u32(4, me.UserID);
  b.u32(8, me.SessionID);
  b.u32(12, me.State.StateData);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

bool ClientEngine::ChangeOnlineState(TOnlineState online_state) {
  const TUserInRoomInfo me = context_->records.read([](const EngineRecords& r) { return r.my_room; });
  if (me.State.MicState.raw() != uint8_t(TMicState::msNone) && online_state == TOnlineState::osHide) {
    if (auto fmt = format()) show_tip(*context_, *fmt, u"您在麦上，请下麦后再设置隐身", kKindTip);
    return false;
  }
  wire::BodyWriter b(kChangeOnlineStateSize);
  b.u32(0, wire::CMD_CHANGE_ONLINE_STATE);
  b.u32(4, me.UserID);
  b.enum8(8, online_state);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
  context_->records.write([&](EngineRecords& r) {
    if (TUserInRoomInfo* listed = r.users.FindUserByID(r.my_room.UserID)) listed->State.OnLineState = online_state;
    r.my_room.State.OnLineState = online_state;
  });
  context_->room_sink.call([&](IClientRoomViewSink& s) { s.UpdateUserState(me.UserID); });
  return true;
}

void ClientEngine::DisableRecvChat(bool disable_pub_chat, bool disable_pri_chat) {
  const uint32_t me = context_->records.read([](const EngineRecords& r) { return uint32_t{r.my_room.UserID}; });
  wire::BodyWriter b(kDisableRecvChatSize);
  b.u32(0, wire::CMD_DISABLE_RECV_CHAT);
  b.u32(4, me);
  b.boolean(8, disable_pub_chat);
  b.boolean(9, disable_pri_chat);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

void ClientEngine::SendGetUserIP(uint32_t receiver_id) {
  const TUserInRoomInfo me = context_->records.read([](const EngineRecords& r) { return r.my_room; });
  wire::BodyWriter b(kGetUserIPSize);
  b.u32(0, wire::CMD_GET_USER_IP);
  b.u32(4, me.UserID);
  b.u32(8, me.SessionID);
  b.u32(12, receiver_id);
  b.u8(16, me.UserLevel.raw());
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

void ClientEngine::ShowUserIPToAddress(uint32_t user_id, Text ip, Text address) {
  auto fmt = format();
  if (!fmt) return;
  const auto user = context_->records.find_user(user_id);
  if (!user) return;
  show_line(*context_, fmt->FormatUserIPHtml(&*user, html::Plain(ip), html::Plain(address)), kKindTip);
}

}  // namespace engine
