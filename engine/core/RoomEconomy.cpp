#include "engine/core/RoomEconomy.h"

#include "engine/html/HtmlFormat.h"

namespace engine {

void show_markup_tip(const EngineContext& context, const html::THtmlFormat& format, std::u16string_view text,
                     uint8_t kind) {
  show_line(context, format.FormatTipHtml(html::SafeHtml::FromEscaped(std::u16string(text))), kind);
}

void show_text(const EngineContext& context, std::u16string_view text, uint8_t kind) {
  show_line(context, html::SafeHtml::FromEscaped(std::u16string(text)), kind);
}

bool own_answer_went(const EconomyServices& s, wire::BodyReader r, const OwnAnswer& answer) {
  if (!own_of(*s.context).is(r.u32(answer.user_at))) return false;
  if (r.u8(answer.failure_at) == 0) return true;
  show_tip(*s.context, *s.format, answer.failure, answer.kind);
  return false;
}

void credit_own_money(EngineContext& context, int64_t money, std::optional<int64_t> tick) {
  context.records.write([&](EngineRecords& r) {
    r.my_room.UserMoney = money;
    if (tick) r.my_room.UserTick = *tick;
    if (common::TUserInRoomInfo* stored = r.users.FindUserByID(r.my_room.UserID)) {
      stored->UserMoney = money;
      if (tick) stored->UserTick = *tick;
    }
  });
  const int64_t shown_tick = tick.value_or(0);
  context.room_sink.call([&](IClientRoomViewSink& s) { s.UpdateUserMoney(money, shown_tick); });
}

}  // namespace engine
