// Red envelopes: sending one into the room, grabbing a share, and the lines
// of both as the answers and notices arrive.

#include <string>

#include "common/Endpoints.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/core/RoomEconomy.h"
#include "engine/core/RoomSend.h"
#include "engine/html/HtmlFormat.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/Commands.h"

namespace engine {

namespace {

using common::TUserInRoomInfo;
using html::Plain;

constexpr uint8_t kKindTip = 19;
constexpr size_t kGreetingUnits = 101;

std::u16string decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The own money after an envelope answer: both own records take it, and the
// window is told the stored record's money and tick. Answers the own room
// record as it now stands.
TUserInRoomInfo take_own_money(EngineContext& context, int64_t money) {
  struct Outcome {
    TUserInRoomInfo own;
    int64_t tick = 0;
  };
  const Outcome o = context.records.write([&](EngineRecords& r) {
    r.my_room.UserMoney = money;
    Outcome out;
    out.tick = r.my_room.UserTick;
    if (TUserInRoomInfo* stored = r.users.FindUserByID(r.my_room.UserID)) {
      stored->UserMoney = money;
      out.tick = stored->UserTick;
    }
    out.own = r.my_room;
    return out;
  });
  context.room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMoney(money, o.tick); });
  return o.own;
}

void on_send_hongbao_ans(const EconomyServices& s, wire::BodyReader r) {
  const int32_t envelope_id = r.i32(16);
  const uint8_t kind = r.u8(20);
  const int64_t total = r.i64(21);
  const int32_t shares = r.i32(29);
  const std::u16string kind_name = common::GetHongBaoTypeName(kind);
  const std::u16string failure = u"发送" + decimal(shares) + u"个" + kind_name + u"总价值" + decimal(total) +
                                 u"金币的" + kind_name + u"送失败，余额不足！";
  if (!own_answer_went(s, r, {.failure_at = 33, .failure = failure})) return;
  const TUserInRoomInfo own = take_own_money(*s.context, r.i64(8));
  show_line(*s.context,
            s.format->FormatHongBaoHintHtml({.user_id = static_cast<int32_t>(own.UserID.get()),
                                             .user = &own,
                                             .total_money = total,
                                             .hongbao_id = envelope_id,
                                             .hongbao_type = kind,
                                             .user_count = shares,
                                             .is_hide = false,
                                             .content = Plain(),
                                             .is_me = true}),
            kKindTip);
}

void on_hongbao_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t sender_id = r.u32(8);
  if (own_of(*s.context).is(sender_id)) return;
  const auto sender = s.context->records.find_user(sender_id);
  show_line(*s.context,
            s.format->FormatHongBaoHintHtml({.user_id = static_cast<int32_t>(sender_id),
                                             .user = ptr(sender),
                                             .total_money = r.i64(12),
                                             .hongbao_id = r.i32(4),
                                             .hongbao_type = r.u8(20),
                                             .user_count = r.i32(21),
                                             .is_hide = r.boolean(25),
                                             .content = Plain(r.fixed_text(26, kGreetingUnits)),
                                             .is_me = false}),
            25);
}

void on_recive_hongbao_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_answer_went(s, r, {.user_at = 8, .failure_at = 29, .failure = u"您下手太晚了，没有抢到红包！"})) return;
  const int64_t amount = r.i64(12);
  const uint8_t kind = r.u8(28);
  const TUserInRoomInfo own = take_own_money(*s.context, r.i64(20));
  show_line(*s.context,
            s.format->FormatHongBaoRecvierHintHtml(
                {.user = &own, .get_money = amount, .hongbao_type = kind, .is_hide = false, .is_me = true}),
            kKindTip);
}

void on_recive_hongbao_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(8);
  if (own_of(*s.context).is(user_id)) return;
  const auto user = s.context->records.find_user(user_id);
  if (!user) return;
  show_line(*s.context,
            s.format->FormatHongBaoRecvierHintHtml({.user = &*user,
                                                    .get_money = r.i64(12),
                                                    .hongbao_type = r.u8(20),
                                                    .is_hide = r.boolean(21),
                                                    .is_me = false}),
            2);
}

}  // namespace

void InstallRedEnvelopeHandlers(MessageHandler& handler, const EconomyServices& services) {
  const HandlerInstaller install(handler, services);
  install(wire::CMD_SEND_HONGBAO_ANS, on_send_hongbao_ans);
  install(wire::CMD_HONGBAO_NOTIFY, on_hongbao_notify);
  install(wire::CMD_RECIVE_HONGBAO_ANS, on_recive_hongbao_ans);
  install(wire::CMD_RECIVE_HONGBAO_NOTIFY, on_recive_hongbao_notify);
}

// ---------------------------------------------------------------- the slots

void ClientEngine::SendHongBao(uint8_t hong_bao_type, uint32_t user_id, int64_t total_money, int32_t count,
                               Text content, bool is_hide) {
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 228, wire::CMD_SEND_HONGBAO, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.SessionID.get());
    b.u32(8, user_id);
    b.fixed_text(12, kGreetingUnits, content);
    b.boolean(214, is_hide);
    b.u8(215, hong_bao_type);
    b.i64(216, total_money);
    b.i32(224, count);
  });
}

void ClientEngine::SendReciveHongBao(int32_t hong_bao_id) {
  const OwnUser own = own_of(*context_);
  const uint8_t hall_level = context_->records.read([](const EngineRecords& r) { return r.my_hall.UserLevel.raw(); });
  if (hall_level == common::ordinal(common::TUserLevel::ulYouke)) {
    economy_tip(u"游客不能抢红包！");
    return;
  }
  send_room_body(*this, 12, wire::CMD_RECIVE_HONGBAO, [&](wire::BodyWriter& b) {
    b.i32(4, hong_bao_id);
    b.u32(8, own.room.UserID.get());
  });
}

}  // namespace engine
