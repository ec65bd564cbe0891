// Room administration and relay rooms: manager rights, muting and horn
// rights, kicks, the room's state bits, gift count and password, batch
// removals of managers and vice owners, favourites, and the relay states of
// linked rooms.

#include <algorithm>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "common/GiftList.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/core/RoomEconomy.h"
#include "engine/core/RoomSend.h"
#include "engine/html/HtmlFormat.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/Commands.h"

namespace engine {

namespace {

using common::TMngLevel;
using common::TUserInRoomInfo;

constexpr size_t kMaxBatchIds = 200;
constexpr size_t kFRoomOwnerIds = 4;
constexpr size_t kMaxTransItemsSent = 100;
constexpr size_t kTransItemSize = 5;
constexpr size_t kKickReasonUnits = 100;
constexpr size_t kRoomPasswordUnits = 32;

void update_user_state(const EngineContext& c, uint32_t user_id) {
  c.room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserState(user_id); });
}

// ---------------------------------------------------------------- handlers

void on_manage_user_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  switch (r.u8(8)) {
    case 0:
      show_text(*s.context, u"设置成功！", 20);
      break;
    case 1:
      show_text(*s.context, u"设置失败！", 20);
      break;
    case 2:
      show_text(*s.context, u"设置失败,管理已到达人数上限！", 20);
      break;
    default:
      break;
  }
}

// One manage change on a record (the stored user's, and the own room
// record's for the own user).
void apply_manage(TUserInRoomInfo& user, common::TManageType type) {
  using common::TManageType;
  using common::TUserStateType;
  switch (type) {
    case TManageType::mtSetTempMng:
      user.State.MngLevel = TMngLevel::mlTempManager;
      break;
    case TManageType::mtUnSetTempMng:
    case TManageType::mtUnSetMng:
      user.State.MngLevel = TMngLevel::mlNone;
      break;
    case TManageType::mtSetMng:
      user.State.MngLevel = TMngLevel::mlRoomManager;
      break;
    case TManageType::mtSetNoSpeak:
      common::set_bit(user.State.StateData, TUserStateType::usCanSpeak, false);
      break;
    case TManageType::mtUnSetNoSpeak:
      common::set_bit(user.State.StateData, TUserStateType::usCanSpeak, true);
      break;
    case TManageType::mtSetSendHorn:
      common::set_bit(user.State.StateData, TUserStateType::usCanSendHorn, true);
      break;
    case TManageType::mtUnSetSendHorn:
      common::set_bit(user.State.StateData, TUserStateType::usCanSendHorn, false);
      break;
  }
}

void on_manage_user_notify(const EconomyServices& s, wire::BodyReader r) {
  using common::TManageType;
  const uint8_t type_raw = r.u8(4);
  const uint32_t manager_id = r.u32(5);
  const uint32_t user_id = r.u32(9);
  if (type_raw > common::ordinal(TManageType::mtUnSetSendHorn)) return;
  const auto type = static_cast<TManageType>(type_raw);
  struct Parties {
    std::optional<TUserInRoomInfo> manager, user;
    bool own = false;
  };
  // The line shows both as they were when the change was made: the copies
  // are taken before the records change.
  const Parties p = s.context->records.write([&](EngineRecords& rec) {
    Parties out;
    const TUserInRoomInfo* manager = rec.users.FindUserByID(manager_id);
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (manager == nullptr || user == nullptr) return out;
    out.manager = *manager;
    out.user = *user;
    apply_manage(*user, type);
    out.own = user_id == rec.my_room.UserID;
    if (out.own) apply_manage(rec.my_room, type);
    return out;
  });
  if (!p.manager || !p.user) return;
  const EngineContext& c = *s.context;
  if (p.own && (type == TManageType::mtSetMng || type == TManageType::mtUnSetMng)) {
    const bool managing = type == TManageType::mtSetMng;
    c.room_sink.call([&](IClientRoomViewSink& v) { v.SetMicManage(managing); });
  }
  html::SafeHtml line;
  if (type == TManageType::mtSetNoSpeak || type == TManageType::mtUnSetNoSpeak) {
    line = s.format->FormatSetUserSpeakHtml({.sender = &*p.manager,
                                             .receiver = &*p.user,
                                             .can_say = type == TManageType::mtUnSetNoSpeak,
                                             .is_me = p.own});
  } else {
    line = s.format->FormatManageUserHtml(
        {.sender = &*p.manager, .receiver = &*p.user, .manage_type = type_raw, .is_me = p.own});
  }
  show_line(c, line, p.own ? 3 : 16);
  update_user_state(c, user_id);
}

void on_kick_user_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const uint8_t result = r.u8(8);
  if (result == 0) return;
  show_tip(*s.context, *s.format, result == 2 ? u"你没有操作权限！" : u"操作失败！", 20);
}

void on_kick_user_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const uint32_t manager_id = r.u32(5);
  const uint32_t user_id = r.u32(9);
  const EngineContext& c = *s.context;
  if (own_of(c).is(user_id)) {
    c.hall_sink.call([&](IClientHallViewSink& v) { v.CloseRoomByKick(static_cast<common::TKickType>(type)); });
    return;
  }
  const auto manager = c.records.find_user(manager_id);
  const auto user = c.records.find_user(user_id);
  show_line(c, s.format->FormatKickUserHtml(ptr(manager), ptr(user), type), 17);
  s.context->records.write([&](EngineRecords& rec) { rec.users.DeleteByID(user_id); });
  c.room_sink.call([&](IClientRoomViewSink& v) { v.UserExitRoom(user_id, 0); });
}

void on_change_room_state_ans(const EconomyServices& s, wire::BodyReader r) {
  if (r.u8(4) != 0) show_tip(*s.context, *s.format, u"修改房间设置失败！", 20);
}

void on_change_room_state_notify(const EconomyServices& s, MessageHandler& handler, wire::BodyReader r) {
  const uint32_t changer_id = r.u32(4);
  const uint32_t state = r.u32(8);
  const int32_t gift_count = r.i32(12);
  const std::u16string password = r.fixed_text(16, kRoomPasswordUnits);
  const bool own = s.context->records.write([&](EngineRecords& rec) {
    rec.base_room.RoomState = state;
    if (!password.empty()) rec.base_room.RoomPassword = password;
    rec.base_room.ExtInfo.GiftCount = gift_count;
    return changer_id != 0 && changer_id == rec.my_room.UserID;
  });
  // Later logins of this room (automatic ones included) send the new password.
  if (!password.empty()) handler.with_state([&](MessageHandler::RoomState& st) { st.login_room.RoomPassword = password; });
  if (own && gift_count != 0) s.gifts->SetShowCount(gift_count);
  if (const auto changer = s.context->records.find_user(changer_id)) {
    show_line(*s.context, s.format->FormatChangeRoomStateHtml(&*changer), 4);
  }
}

// Sets the manager level of each listed id; answers the ids changed.
std::vector<uint32_t> set_levels(EngineContext& c, const std::vector<uint32_t>& ids, TMngLevel level) {
  return c.records.write([&](EngineRecords& rec) {
    std::vector<uint32_t> changed;
    for (uint32_t id : ids) {
      if (TUserInRoomInfo* user = rec.users.FindUserByID(id)) {
        user->State.MngLevel = level;
        changed.push_back(id);
      }
    }
    return changed;
  });
}

void refresh_room_mng(const EconomyServices& s, uint32_t manager_id, uint8_t level) {
  if (!own_of(*s.context).is(manager_id)) return;
  s.context->room_sink.call(
      [&](IClientRoomViewSink& v) { v.RefreshRoomMng(static_cast<common::TMngLevel>(level)); });
}

void on_batch_delete_mng(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t manager_id = r.u32(4);
  const uint8_t level = r.u8(12);
  const int32_t claimed = std::clamp<int32_t>(r.i32(13), 0, static_cast<int32_t>(kMaxBatchIds));
  const size_t n = r.count(claimed, 17, 4);
  std::vector<uint32_t> ids(n);
  for (size_t k = 0; k < n; ++k) ids[k] = r.u32(17 + 4 * k);
  for (uint32_t id : set_levels(*s.context, ids, TMngLevel::mlNone)) update_user_state(*s.context, id);
  refresh_room_mng(s, manager_id, level);
}

void on_batch_set_froom_owner(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t manager_id = r.u32(4);
  std::vector<uint32_t> removed(kFRoomOwnerIds), added(kFRoomOwnerIds);
  for (size_t k = 0; k < kFRoomOwnerIds; ++k) {
    removed[k] = r.u32(12 + 4 * k);
    added[k] = r.u32(28 + 4 * k);
  }
  for (uint32_t id : set_levels(*s.context, removed, TMngLevel::mlNone)) update_user_state(*s.context, id);
  for (uint32_t id : set_levels(*s.context, added, TMngLevel::mlFRoomOwner)) update_user_state(*s.context, id);
  refresh_room_mng(s, manager_id, common::ordinal(TMngLevel::mlFRoomOwner));
}

void on_collect_room_ans(const EconomyServices& s, wire::BodyReader r) {
  const bool done = r.boolean(8);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.ShowCollectRoomTip(done); });
}

// The relay states arrive in pages; the list goes to the window once, after
// the last page, and is valid during that call only.
void on_get_trans_state_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const int32_t pages = r.i32(8);
  const int32_t page = r.i32(12);
  const size_t n = r.count(r.i32(16), 20, kTransItemSize);
  std::vector<TTransStateItem> finished;
  {
    std::lock_guard lock(s.state->mutex);
    std::vector<TTransStateItem>& list = s.state->trans_states;
    if (page == 1) list.clear();
    for (size_t k = 0; k < n && list.size() < EconomyState::kMaxTransStates; ++k) {
      list.push_back(TTransStateItem{r.u32(20 + kTransItemSize * k), r.u8(24 + kTransItemSize * k)});
    }
    if (page != pages) return;
    finished.swap(list);
  }
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.SetTransSateList(finished); });
}

void on_set_trans_state_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!r.boolean(9)) return;
  const uint32_t room_id = r.u32(4);
  const uint8_t state = r.u8(8);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.SetTransView(state, room_id); });
}

void on_trans_room_id(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  std::lock_guard lock(s.state->mutex);
  s.state->trans_room_id = r.u32(8);
}

}  // namespace

void InstallAdminHandlers(MessageHandler& handler, const EconomyServices& services) {
  const HandlerInstaller install(handler, services);
  install(wire::CMD_MANAGE_USER_ANS, on_manage_user_ans);
  install(wire::CMD_MANAGE_USER_NOTIFY, on_manage_user_notify);
  install(wire::CMD_KICK_USER_ANS, on_kick_user_ans);
  install(wire::CMD_KICK_USER_NOTIFY, on_kick_user_notify);
  install(wire::CMD_CHANGE_ROOM_STATE_ANS, on_change_room_state_ans);
  install(wire::CMD_CHANGE_ROOM_STATE_NOTIFY, on_change_room_state_notify);
  install(wire::CMD_BATCH_DELETE_MNG, on_batch_delete_mng);
  install(wire::CMD_BATCH_SET_FROOM_OWNER, on_batch_set_froom_owner);
  install(wire::CMD_COLLECT_ROOM_ANS, on_collect_room_ans);
  install(wire::CMD_GET_TRANS_STATE_ANS, on_get_trans_state_ans);
  install(wire::CMD_SET_TRANS_STATE_ANS, on_set_trans_state_ans);
  install(wire::CMD_TRANS_ROOM_ID, on_trans_room_id);
}

// ---------------------------------------------------------------- the slots

void ClientEngine::SendManageUser(uint32_t receiver, common::TManageType manage_type) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 17, wire::CMD_MANAGE_USER, [&](wire::BodyWriter& b) {
    b.u8(4, common::ordinal(manage_type));
    b.u32(5, own.room.UserID.get());
    b.u32(9, own.room.SessionID.get());
    b.u32(13, receiver);
  });
}

void ClientEngine::SendKickUser(uint32_t receiver, common::TKickType kick_type, int32_t kick_time, Text reason) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 221, wire::CMD_KICK_USER, [&](wire::BodyWriter& b) {
    b.u8(4, common::ordinal(kick_type));
    b.u32(5, own.room.UserID.get());
    b.u32(9, own.room.SessionID.get());
    b.u32(13, receiver);
    b.i32(17, kick_time);
    b.fixed_text(21, kKickReasonUnits, reason);
  });
}

void ClientEngine::SendChangeRoomState(uint32_t room_state, int32_t gift_count) {
  send_own_body(*this, 20, wire::CMD_CHANGE_ROOM_STATE, [&](wire::BodyWriter& b) {
    b.u32(12, room_state);
    b.i32(16, gift_count);
  });
}

void ClientEngine::SetRoomLockState(bool is_lock, Text password) {
  send_own_body(*this, 77, wire::CMD_SET_ROOM_LOCK_STATE, [&](wire::BodyWriter& b) {
    if (is_lock) b.fixed_text(12, kRoomPasswordUnits, password);
    b.boolean(76, is_lock);
  });
}

void ClientEngine::BatchDeleteMng(common::TMngLevel mng_level, std::span<const uint32_t> user_ids) {
  const size_t n = std::min(user_ids.size(), kMaxBatchIds);
  send_own_body(*this, 817, wire::CMD_BATCH_DELETE_MNG, [&](wire::BodyWriter& b) {
    b.u8(12, common::ordinal(mng_level));
    b.i32(13, static_cast<int32_t>(n));
    for (size_t k = 0; k < n; ++k) b.u32(17 + 4 * k, user_ids[k]);
  });
}

void ClientEngine::BatchSetFRoomOwner(std::span<const uint32_t> del_ids, std::span<const uint32_t> add_ids) {
  send_own_body(*this, 44, wire::CMD_BATCH_SET_FROOM_OWNER, [&](wire::BodyWriter& b) {
    for (size_t k = 0; k < std::min(del_ids.size(), kFRoomOwnerIds); ++k) b.u32(12 + 4 * k, del_ids[k]);
    for (size_t k = 0; k < std::min(add_ids.size(), kFRoomOwnerIds); ++k) b.u32(28 + 4 * k, add_ids[k]);
  });
}

void ClientEngine::SendCollectRoom() {
  const OwnUser own = own_of(*context_);
  const uint32_t room_id = context_->current_room_id();
  send_room_body(*this, 16, wire::CMD_COLLECT_ROOM, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.SessionID.get());
    b.u32(8, own.room.UserID.get());
    b.u32(12, room_id);
  });
}

void ClientEngine::SendGetTransState() {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 8, wire::CMD_GET_TRANS_STATE, [&](wire::BodyWriter& b) { b.u32(4, own.room.UserID.get()); });
}

void ClientEngine::SetTransState(uint32_t room_id, uint8_t state) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 13, wire::CMD_SET_TRANS_STATE, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.u32(8, room_id);
    b.u8(12, state);
  });
}

void ClientEngine::BatchSetTransRoomState(std::span<const TTransStateItem> items) {
  const size_t n = std::min(items.size(), kMaxTransItemsSent);
  send_room_body(*this, 512, wire::CMD_BATCH_SET_TRANS_ROOM_STATE, [&](wire::BodyWriter& b) {
    b.u32(4, 0);
    b.i32(8, static_cast<int32_t>(n));
    for (size_t k = 0; k < n; ++k) {
      b.u32(12 + kTransItemSize * k, items[k].RoomID);
      b.u8(16 + kTransItemSize * k, items[k].State);
    }
  });
}

bool ClientEngine::CheckRoomState(common::TRoomStateType state) {
  if (state > common::TRoomStateType::rsNoAccliam) return false;
  return context_->records.read([&](const EngineRecords& r) { return common::get_bit(r.base_room.RoomState, state); });
}

void ClientEngine::SetRoomState(common::TRoomStateType state, bool is_true) {
  // The lock and acclaim bits are the service's to change.
  if (state > common::TRoomStateType::rsCloseVideo) return;
  context_->records.write([&](EngineRecords& r) { common::set_bit(r.base_room.RoomState, state, is_true); });
}

uint32_t ClientEngine::trans_room_id() const {
  std::lock_guard lock(economy_->mutex);
  return economy_->trans_room_id;
}

}  // namespace engine
