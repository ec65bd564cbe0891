// Mics: the own mic requests and a manager's mic settings, the public mic
// records, the mic queue, one-to-one and private mics, and the handlers that
// keep every user's mic state and tell the room window who went on or off
// which mic.

#include <algorithm>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "engine/PublicMicManager.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/core/RoomEconomy.h"
#include "engine/core/RoomSend.h"
#include "engine/html/HtmlFormat.h"
#include "engine/html/HtmlPieces.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/Commands.h"

namespace engine {

namespace {

using common::TMicState;
using common::TUserInRoomInfo;
using common::TUserMicInfo;
using html::Plain;
using html::SafeHtml;

constexpr uint8_t kKindTip = 19;
constexpr int32_t kMaxQueue = 100;

uint8_t raw(TMicState s) { return common::ordinal(s); }
TMicState mic_state(uint8_t raw_state) { return static_cast<TMicState>(raw_state); }

// The queue of ids at `offset` after a count at `count_offset`: at most 100
// ids, never past the body.
std::vector<uint32_t> read_queue(wire::BodyReader& r, size_t count_offset, size_t offset) {
  const int32_t claimed = std::clamp(r.i32(count_offset), 0, kMaxQueue);
  const size_t n = r.count(claimed, offset, 4);
  std::vector<uint32_t> ids(n);
  for (size_t k = 0; k < n; ++k) ids[k] = r.u32(offset + 4 * k);
  return ids;
}

void reset_mic_order(const EngineContext& context, const std::vector<uint32_t>& queue) {
  context.room_sink.call([&](IClientRoomViewSink& v) { v.ResetNewMicOrder(queue); });
}

void user_up_mic(const EngineContext& context, uint32_t user, TMicState state, int32_t order) {
  context.room_sink.call([&](IClientRoomViewSink& v) { v.UserUpMic(user, state, order); });
}

// Sets a listed user's mic state (and the own room record's when the user is
// the own one); answers whether the user is listed.
bool set_mic_state(EngineRecords& rec, uint32_t user_id, TMicState state) {
  TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
  if (user == nullptr) return false;
  user->State.MicState = state;
  if (user_id == rec.my_room.UserID) rec.my_room.State.MicState = state;
  return true;
}

void mic_tip(const EconomyServices& s, const std::u16string& text) {
  if (!text.empty()) show_markup_tip(*s.context, *s.format, text, 3);
}

std::u16string number(int64_t v) {
  const std::string d = std::to_string(v);
  return std::u16string(d.begin(), d.end());
}

// ---------------------------------------------------------------- handlers

void on_public_mic_info(const EconomyServices& s, wire::BodyReader r) {
  const auto mic = r.record<TUserMicInfo>(4);
  const auto user = r.record<TUserInRoomInfo>(23);
  // The service sends the first public mic here, whatever its record says.
  s.mics->SetMicInfo(mic, 1);
  const uint32_t user_id = mic.UserID;
  if (user_id == 0) {
    s.context->room_sink.call([](IClientRoomViewSink& v) { v.InitPublicMicInfo(1); });
    return;
  }
  s.context->records.write([&](EngineRecords& rec) { rec.users.AddUser(user); });
  user_up_mic(*s.context, user_id, TMicState::msPublic, 1);
}

void on_my_up_mic(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const uint8_t state_raw = r.u8(8);
  const auto mic = r.record<TUserMicInfo>(9);
  const bool own = s.context->records.write([&](EngineRecords& rec) {
    if (user_id == 0 || user_id != rec.my_room.UserID) return false;
    rec.my_room.State.MicState.set_raw(state_raw);
    if (TUserInRoomInfo* stored = rec.users.FindUserByID(user_id)) stored->State.MicState.set_raw(state_raw);
    return true;
  });
  if (!own) return;
  std::u16string tip;
  switch (mic_state(state_raw)) {
    case TMicState::msPublic:
      tip = u"您已经上" + number(mic.MicID) + u"号公麦, 开始发送视频<br/>";
      s.mics->SetMicInfo(mic, mic.MicID);
      break;
    case TMicState::msVip:
      tip = u"您已经上VIP麦,开始发送视频<br/>";
      s.mics->SetPrivateSendInfo(mic);
      break;
    case TMicState::msAccept:
      tip = u"您已经上私麦,开始发送视频<br/>";
      s.mics->SetPrivateSendInfo(mic);
      break;
    case TMicState::msOne2One:
      s.mics->SetMyP2PMicInfo(mic);
      break;
    default:
      break;
  }
  user_up_mic(*s.context, user_id, mic_state(state_raw), mic.MicID);
  mic_tip(s, tip);
}

void on_user_up_public_mic(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const auto mic = r.record<TUserMicInfo>(8);
  const auto user = s.context->records.write([&](EngineRecords& rec) -> std::optional<TUserInRoomInfo> {
    if (user_id == rec.my_room.UserID) return std::nullopt;
    if (!set_mic_state(rec, user_id, TMicState::msPublic)) return std::nullopt;
    return *rec.users.FindUserByID(user_id);
  });
  if (!user) return;
  s.mics->SetMicInfo(mic, mic.MicID);
  user_up_mic(*s.context, user_id, TMicState::msPublic, mic.MicID);
  show_line(*s.context, s.format->FormatUserUpPublicMicTip(&*user, mic.MicID == 0 ? 1 : mic.MicID), 3);
}

void on_wait_mic_order(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const int32_t position = r.i32(8);
  const std::vector<uint32_t> queue = read_queue(r, 12, 16);
  struct Outcome {
    bool listed = false;
    bool own = false;
  };
  const Outcome o = s.context->records.write([&](EngineRecords& rec) {
    Outcome out;
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (user == nullptr) return out;
    out.listed = true;
    user->State.MicState = TMicState::msWaitPublic;
    user->State.MicOrderIndex = position + 1;
    if (user_id == rec.my_room.UserID) {
      out.own = true;
      rec.my_room.State.MicState = TMicState::msWaitPublic;
    }
    for (size_t k = 0; k < queue.size(); ++k) {
      if (TUserInRoomInfo* queued = rec.users.FindUserByID(queue[k])) {
        queued->State.MicState = TMicState::msWaitPublic;
        queued->State.MicOrderIndex = static_cast<int32_t>(k + 1);
      }
    }
    return out;
  });
  if (!o.listed) return;
  if (o.own) mic_tip(s, u"您已排麦，您现在的位置是" + number(int64_t{position} + 1) + u"<br/>");
  user_up_mic(*s.context, user_id, TMicState::msWaitPublic, position);
  reset_mic_order(*s.context, queue);
}

void on_user_private_mic(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const uint8_t state_raw = r.u8(8);
  struct Outcome {
    std::optional<TUserInRoomInfo> user;
    bool own = false;
  };
  const Outcome o = s.context->records.write([&](EngineRecords& rec) {
    Outcome out;
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (user == nullptr) return out;
    user->State.MicState.set_raw(state_raw);
    out.user = *user;
    out.own = user_id == rec.my_room.UserID;
    return out;
  });
  if (!o.user || o.own) return;
  user_up_mic(*s.context, user_id, mic_state(state_raw), 0);
  show_line(*s.context, s.format->FormatPrivateMicHtml(&*o.user, state_raw), 4);
}

std::u16string_view down_text(uint8_t which) {
  switch (which) {
    case 1:
      return u"已下公麦";
    case 2:
      return u"已取消麦序";
    case 3:
      return u"已下VIP麦";
    case 4:
      return u"已下私麦";
    default:
      return {};
  }
}

// A user left a mic: state, the line naming the user, the public slots.
void mic_down(const EconomyServices& s, const TUserInRoomInfo& user, uint8_t which) {
  if (which == 1) s.mics->ClearMicInfo(uint32_t{user.UserID});
  const std::u16string_view text = down_text(which);
  if (!text.empty()) {
    show_line(*s.context, s.format->FormatTipHtml(SafeHtml::FromEscaped(std::u16string(text)), &user), 3);
  }
}

void on_user_down_mic(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const uint8_t which = r.u8(8);
  struct Outcome {
    bool own = false;
    std::optional<TUserInRoomInfo> user;
  };
  const Outcome o = s.context->records.write([&](EngineRecords& rec) {
    Outcome out;
    if (user_id != 0 && user_id == rec.my_room.UserID) {
      out.own = true;
      return out;
    }
    if (TUserInRoomInfo* stored = rec.users.FindUserByID(user_id)) {
      stored->State.MicState = TMicState::msNone;
      out.user = *stored;
    }
    return out;
  });
  if (o.own) return;
  if (o.user) mic_down(s, *o.user, which);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UserDownMic(user_id, mic_state(which)); });
}

void on_my_down_mic(const EconomyServices& s, wire::BodyReader r) {
  const uint8_t which = r.u8(8);
  const auto own = s.context->records.write([&](EngineRecords& rec) -> std::optional<TUserInRoomInfo> {
    const uint32_t own_id = rec.my_room.UserID;
    TUserInRoomInfo* stored = rec.users.FindUserByID(own_id);
    if (own_id == 0 || stored == nullptr) return std::nullopt;
    stored->State.MicState = TMicState::msNone;
    rec.my_room.State.MicState = TMicState::msNone;
    return *stored;
  });
  if (!own) return;
  mic_down(s, *own, which);
  const uint32_t own_id = own->UserID;
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UserDownMic(own_id, mic_state(which)); });
}

void on_set_user_mic_ans(const EconomyServices& s, wire::BodyReader r) {
  switch (r.u8(4)) {
    case 1:
      show_tip(*s.context, *s.format, u"权限不足！", kKindTip);
      break;
    case 2:
      show_tip(*s.context, *s.format, u"对方设置为禁止抱麦！", kKindTip);
      break;
    default:
      break;
  }
}

void on_set_user_mic_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const uint32_t manager_id = r.u32(5);
  const uint32_t user_id = r.u32(9);
  const int32_t index = r.i32(13);
  const auto mic = r.record<TUserMicInfo>(17);
  const std::vector<uint32_t> queue = read_queue(r, 36, 40);
  if (type > common::ordinal(common::TSetMicType::smtDown)) return;
  const auto set_type = static_cast<common::TSetMicType>(type);
  struct Parties {
    std::optional<TUserInRoomInfo> manager, user;
  };
  const Parties p = s.context->records.write([&](EngineRecords& rec) {
    Parties out;
    const TUserInRoomInfo* manager = rec.users.FindUserByID(manager_id);
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (manager == nullptr || user == nullptr) return out;
    switch (set_type) {
      case common::TSetMicType::smtSetTo:
        set_mic_state(rec, user_id, TMicState::msPublic);
        break;
      case common::TSetMicType::smtInsert:
      case common::TSetMicType::smtPrepare:
        set_mic_state(rec, user_id, TMicState::msWaitPublic);
        break;
      default:
        break;
    }
    out.manager = *manager;
    out.user = *user;
    return out;
  });
  if (!p.manager || !p.user) return;
  const EngineContext& c = *s.context;
  switch (set_type) {
    case common::TSetMicType::smtSetTo:
      s.mics->SetMicInfo(mic, mic.MicID);
      user_up_mic(c, user_id, TMicState::msPublic, index);
      break;
    case common::TSetMicType::smtInsert:
      user_up_mic(c, user_id, TMicState::msWaitPublic, index);
      reset_mic_order(c, queue);
      break;
    case common::TSetMicType::smtMove:
      c.room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMicOrder(user_id, index); });
      reset_mic_order(c, queue);
      break;
    case common::TSetMicType::smtPrepare:
      user_up_mic(c, user_id, TMicState::msWaitPublic, index);
      c.room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMicOrder(user_id, 0); });
      reset_mic_order(c, queue);
      break;
    case common::TSetMicType::smtDown:
      break;
  }
  show_line(c,
            s.format->FormatMicSetHtml(
                {.sender = &*p.manager, .receiver = &*p.user, .set_type = type, .mic_index = index}),
            3);
}

void on_set_public_mic_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const uint32_t manager_id = r.u32(5);
  const uint32_t user_id = r.u32(9);
  const uint8_t mic_id = r.u8(13);
  const int32_t mic_time = r.i32(14);
  const bool open = r.boolean(18);
  const bool managed = r.boolean(19);
  const auto manager = s.context->records.find_user(manager_id);
  const auto user = user_id == 0 ? std::nullopt : s.context->records.find_user(user_id);
  if (!manager || (user_id != 0 && !user)) return;
  const bool own = own_of(*s.context).is(user_id);
  const EngineContext& c = *s.context;
  SafeHtml line;
  using common::TSetPubMicType;
  switch (static_cast<TSetPubMicType>(type)) {
    case TSetPubMicType::spmtShou:
      line = s.format->FormatPublicMicSetTip(
          {.sender = &*manager, .receiver = ptr(user), .type = type, .is_open = false, .is_manage = false,
           .mic_id = mic_id});
      break;
    case TSetPubMicType::spmtGuan:
      line = s.format->FormatPublicMicSetTip(
          {.sender = &*manager, .receiver = ptr(user), .type = type, .is_open = open, .is_manage = managed,
           .mic_id = mic_id});
      c.room_sink.call([&](IClientRoomViewSink& v) { v.UserSwitchMic(mic_id, open); });
      break;
    case TSetPubMicType::spmtManage:
      c.room_sink.call([&](IClientRoomViewSink& v) { v.UserManageMic(mic_id, managed, own); });
      break;
    case TSetPubMicType::spmtAddTime:
      c.room_sink.call([&](IClientRoomViewSink& v) { v.UserAddMicTime(mic_id, mic_time, own); });
      break;
    default:
      break;
  }
  show_line(c, line, 20);
}

void on_p2p_mic_req(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(12))) return;
  const auto inviting = s.context->records.find_user(r.u32(4));
  show_line(*s.context, s.format->FormatAskP2PMicHtml(ptr(inviting)), 20);
}

void on_p2p_mic_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const auto invited = s.context->records.find_user(r.u32(8));
  if (!invited) return;
  const bool accepted = r.boolean(12);
  const bool busy = r.boolean(13);
  const SafeHtml line = busy       ? s.format->FormatP2PMicReqAnsHtml(&*invited, false, 1)
                        : accepted ? s.format->FormatP2PMicReqAnsHtml(&*invited, true, 0)
                                   : s.format->FormatP2PMicReqAnsHtml(&*invited, false, 0);
  show_line(*s.context, line, 20);
}

void on_p2p_mic_open(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t ids[2] = {r.u32(4), r.u32(8)};
  bool listed[2] = {false, false};
  s.context->records.write([&](EngineRecords& rec) {
    for (int k = 0; k < 2; ++k) {
      if (TUserInRoomInfo* user = rec.users.FindUserByID(ids[k])) {
        user->State.MicState = TMicState::msOne2One;
        listed[k] = true;
      }
    }
  });
  for (int k = 0; k < 2; ++k) {
    if (listed[k]) s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserState(ids[k]); });
  }
}

void on_my_p2p_mic_info(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const auto mic = r.record<TUserMicInfo>(8);
  s.mics->SetP2PMicInfo(mic);
  user_up_mic(*s.context, mic.UserID, TMicState::msOne2One, 0);
}

void on_recv_private_mic_req(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(12))) return;
  const auto requester = s.context->records.find_user(r.u32(4));
  show_line(*s.context, s.format->FormatAskAcceptMicHtml(ptr(requester)), 20);
}

void on_recv_private_mic_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!r.boolean(16)) {
    show_text(*s.context, u"对方拒绝或没有权限！<br/>", 20);
    return;
  }
  const auto mic = r.record<TUserMicInfo>(17);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.StarRecvPrivateMic(mic); });
}

void on_av_state_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const uint8_t state_raw = r.u8(8);
  const uint8_t mic_id = r.u8(9);
  const bool audio = r.boolean(10);
  const bool video = r.boolean(11);
  const bool listed = s.context->records.write([&](EngineRecords& rec) {
    if (user_id == rec.my_room.UserID) return false;
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (user == nullptr) return false;
    common::set_bit(user->State.StateData, common::TUserStateType::usSendAudio, audio);
    common::set_bit(user->State.StateData, common::TUserStateType::usSendVedio, video);
    return true;
  });
  if (!listed) return;
  s.context->room_sink.call(
      [&](IClientRoomViewSink& v) { v.ChangeUserAVSendState(user_id, mic_state(state_raw), mic_id, audio, video); });
}

void on_new_mic_order(const EconomyServices& s, wire::BodyReader r) { reset_mic_order(*s.context, read_queue(r, 4, 8)); }

void on_broad_mic_order_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t sender_id = r.u32(4);
  const std::vector<uint32_t> queue = read_queue(r, 8, 12);
  SafeHtml text = html::Fill<u"当前麦序(%s):<br/>">(s.format->NowText());
  std::optional<TUserInRoomInfo> sender;
  s.context->records.read([&](const EngineRecords& rec) {
    for (size_t k = 0; k < queue.size(); ++k) {
      if (const TUserInRoomInfo* user = rec.users.FindUserByID(queue[k])) {
        text += html::Fill<u" 【%d】%s">(static_cast<int64_t>(k + 1), Plain(user->NickName.str()));
      }
    }
    if (const TUserInRoomInfo* u = rec.users.FindUserByID(sender_id)) sender = *u;
  });
  if (!sender) return;
  show_line(*s.context, s.format->FormatMicOrderBroadHtml(text, &*sender), 4);
}

void on_mic_av_reset(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const auto mic = r.record<TUserMicInfo>(8);
  const uint8_t state_raw = r.u8(27);
  if (mic_state(state_raw) == TMicState::msPublic) s.mics->SetMicInfo(mic, mic.MicID);
  if (own_of(*s.context).is(user_id)) {
    s.context->room_sink.call([&](IClientRoomViewSink& v) { v.ReSendAV(mic, mic_state(state_raw)); });
  } else {
    s.context->room_sink.call([&](IClientRoomViewSink& v) { v.ReReceiveAV(mic, mic_state(state_raw), user_id); });
  }
}

}  // namespace

void InstallMicHandlers(MessageHandler& handler, const EconomyServices& services) {
  const HandlerInstaller install(handler, services);
  install(wire::CMD_PUBLIC_MIC_INFO, on_public_mic_info);
  install(wire::CMD_MY_UP_MIC, on_my_up_mic);
  install(wire::CMD_USER_UP_PUBLIC_MIC, on_user_up_public_mic);
  install(wire::CMD_WAIT_MIC_ORDER, on_wait_mic_order);
  install(wire::CMD_USER_PRIVATE_MIC, on_user_private_mic);
  install(wire::CMD_USER_DOWN_MIC, on_user_down_mic);
  install(wire::CMD_MY_DOWN_MIC, on_my_down_mic);
  install(wire::CMD_SET_USER_MIC_ANS, on_set_user_mic_ans);
  install(wire::CMD_SET_USER_MIC_NOTIFY, on_set_user_mic_notify);
  install(wire::CMD_SET_USER_PUBLIC_MIC_NOTIFY, on_set_public_mic_notify);
  install(wire::CMD_P2P_MIC_REQ, on_p2p_mic_req);
  install(wire::CMD_P2P_MIC_ANS, on_p2p_mic_ans);
  install(wire::CMD_P2P_MIC_OPEN, on_p2p_mic_open);
  install(wire::CMD_MY_P2P_MIC_INFO, on_my_p2p_mic_info);
  install(wire::CMD_RECV_PRIVATE_MIC_REQ, on_recv_private_mic_req);
  install(wire::CMD_RECV_PRIVATE_MIC_ANS, on_recv_private_mic_ans);
  install(wire::CMD_AV_STATE_NOTIFY, on_av_state_notify);
  install(wire::CMD_NEW_MIC_ORDER, on_new_mic_order);
  install(wire::CMD_BROAD_MIC_ORDER_NOTIFY, on_broad_mic_order_notify);
  install(wire::CMD_MIC_AV_RESET, on_mic_av_reset);
  // The outcome of a mic request arrives as its own notice.
  install(wire::CMD_UP_MIC_REQUEST_ANS, [](const EconomyServices&, wire::BodyReader) {});
}

// ---------------------------------------------------------------- the slots

void ClientEngine::UpMicRequest(common::TMicState mic_state, uint32_t receiver_id, uint8_t mic_index) {
  send_own_body(*this, 18, wire::CMD_UP_MIC_REQUEST, [&](wire::BodyWriter& b) {
    b.u8(12, raw(mic_state));
    b.u32(13, receiver_id);
    b.u8(17, mic_index);
  });
}

void ClientEngine::DownMicRequest() {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 9, wire::CMD_DOWN_MIC_REQUEST, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.u8(8, own.room.State.MicState.raw());
  });
}

void ClientEngine::SetUserMic(uint32_t receiver_id, common::TSetMicType set_type, int32_t mic_index) {
  using common::TSetMicType;
  const OwnUser own = own_of(*context_);
  if (set_type == TSetMicType::smtSetTo || set_type == TSetMicType::smtInsert || set_type == TSetMicType::smtPrepare) {
    const auto user = context_->records.find_user(receiver_id);
    if (!user) return;
    if (html::pieces::IsHidden(*user)) {
      economy_tip(own.is(receiver_id) ? u"您处于隐身状态，不能上麦" : u"对方隐身不能抱麦");
      return;
    }
  }
  send_room_body(*this, 17, wire::CMD_SET_USER_MIC, [&](wire::BodyWriter& b) {
    b.u8(4, common::ordinal(set_type));
    b.u32(5, own.room.UserID.get());
    b.u32(9, receiver_id);
    b.i32(13, mic_index);
  });
}

void ClientEngine::SetUserPublicMic(uint8_t mic_id, common::TSetPubMicType set_type, uint32_t mic_time, bool is_open,
                                    bool is_manage) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 16, wire::CMD_SET_USER_PUBLIC_MIC, [&](wire::BodyWriter& b) {
    b.u8(4, common::ordinal(set_type));
    b.u32(5, own.room.UserID.get());
    b.u8(9, mic_id);
    b.u32(10, mic_time);
    b.boolean(14, is_open);
    b.boolean(15, is_manage);
  });
}

void ClientEngine::BroadMicOrder() {
  send_own_body(*this, 12, wire::CMD_BROAD_MIC_ORDER, [](wire::BodyWriter&) {});
}

void ClientEngine::RecvPrivateMicReq(uint32_t user_id) {
  send_own_with_user(*this, 16, wire::CMD_RECV_PRIVATE_MIC_REQ, user_id);
}

void ClientEngine::AnsAskAcceptMic(uint32_t sender_id, bool is_accept) {
  send_own_body(*this, 36, wire::CMD_RECV_PRIVATE_MIC_ANS, [&](wire::BodyWriter& b) {
    b.u32(12, sender_id);
    b.boolean(16, is_accept);
  });
}

void ClientEngine::SendP2PMicReq(uint32_t receiver_id) {
  send_own_with_user(*this, 16, wire::CMD_P2P_MIC_REQ, receiver_id);
  const auto user = context_->records.find_user(receiver_id);
  auto fmt = format();
  if (user && fmt) show_line(*context_, fmt->FormatWaitP2PMicHtml(&*user), kKindTip);
}

void ClientEngine::AnsAskP2PMic(uint32_t sender_id, bool is_accept) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 14, wire::CMD_P2P_MIC_ANS, [&](wire::BodyWriter& b) {
    b.u32(4, sender_id);
    b.u32(8, own.room.UserID.get());
    b.boolean(12, is_accept);
  });
}

void ClientEngine::SendAVState(uint8_t mic_id, bool is_send_audio, bool is_send_video) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 12, wire::CMD_SEND_AV_STATE, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.u8(8, own.room.State.MicState.raw());
    b.u8(9, mic_id);
    b.boolean(10, is_send_audio);
    b.boolean(11, is_send_video);
  });
}

common::TUserMicInfo ClientEngine::GetMicInfo(uint8_t mic_id) { return mics_->GetMicInfo(mic_id); }
common::TUserMicInfo ClientEngine::GetP2PMicInfo(bool is_me) { return mics_->GetP2PMicInfo(is_me); }
void ClientEngine::ReSetP2PMic() { mics_->SetP2PMicInfo(common::TUserMicInfo{}); }
void ClientEngine::ClearMicInfo(uint8_t mic_id) { mics_->ClearMicInfo(mic_id); }
common::TUserMicInfo ClientEngine::GetPrivateMicInfo() { return mics_->GetPrivateSendInfo(); }

}  // namespace engine
