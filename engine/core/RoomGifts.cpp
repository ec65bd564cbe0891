// Gifts, seals, fireworks, acclaims, votes, cash dolls and money: the slots
// that send them, the handlers of their answers and notices, and the gift
// roll's formatter and step.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/AcclaimList.h"
#include "common/DateTime.h"
#include "common/GiftList.h"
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

using common::TUserInRoomInfo;
using html::Plain;
using html::SafeHtml;

constexpr uint8_t kKindTip = 19;
constexpr int32_t kBigFireworkGift = 401;
constexpr int32_t kSmallFireworkGift = 413;
constexpr uint32_t kVoiceMark = 777;
constexpr uint32_t kCashWawaMark = 888;
constexpr size_t kMaxGiftWordUnits = 127;
constexpr size_t kMaxFireWordUnits = 101;
constexpr size_t kMaxBatchReceivers = 200;
constexpr size_t kMaxListReceivers = 100;
constexpr uint32_t kGiftPeriodMs = 200;
constexpr uint32_t kAcclaimPeriodMs = 2000;
constexpr uint32_t kMoneyPeriodMs = 5000;
constexpr int64_t kRunwayMinuteMs = 60000;
constexpr std::u16string_view kAnonymous = u"神秘人";

bool is_cheer_gift(int32_t gift_id) { return gift_id == 102 || gift_id == 103; }

std::u16string decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The own user's "nick(id)", as the received-gift sentence names it.
Plain own_name_with_id(const TUserInRoomInfo& own) {
  return Plain(own.NickName.str() + u"(" + decimal(static_cast<int32_t>(own.UserID.get())) + u")");
}

// ---------------------------------------------------------------- gift notices

struct GiftNotice {
  uint32_t sender = 0;
  uint32_t receiver = 0;
  bool hidden = false;
  int32_t gift_id = 0;
  int32_t this_count = 0;
  int32_t all_count = 0;
};

// One gift notice: shown at once when the roll is hidden, else queued for
// the roll with the links built now.
void gift_notice(const EconomyServices& s, const GiftNotice& n) {
  const common::TRoomConfig config = room_config(*s.context);
  if (config.HideGiftMsg) return;
  const auto gift = s.gifts->GetGiftInfo(n.gift_id);
  if (!gift) return;
  struct Parties {
    std::optional<TUserInRoomInfo> sender, receiver;
    uint32_t own = 0;
  };
  const Parties p = s.context->records.read([&](const EngineRecords& r) {
    Parties out;
    if (const auto* u = r.users.FindUserByID(n.sender)) out.sender = *u;
    if (const auto* u = r.users.FindUserByID(n.receiver)) out.receiver = *u;
    out.own = r.my_room.UserID;
    return out;
  });
  if (!p.sender || !p.receiver) return;
  const Plain name(gift->GiftName);
  const Plain unit(gift->GiftUnit);
  if (config.HideGiftRoll) {
    show_line(*s.context,
              s.format->FormatOnlyGiveHtml({.sender = &*p.sender,
                                            .receiver = &*p.receiver,
                                            .gift_id = n.gift_id,
                                            .gift_count = n.this_count,
                                            .gift_name = name,
                                            .gift_unit = unit,
                                            .all_count = n.all_count,
                                            .is_hide = n.hidden}),
              15);
    return;
  }
  const SafeHtml sender_link = n.hidden ? html::pieces::AnonymousMark14()
                                        : s.format->GetUserLinkWithIDHtml(&*p.sender, html::pieces::RedColor());
  const bool show_receiver = !html::pieces::IsHidden(*p.receiver) || p.receiver->UserID == p.own;
  const SafeHtml receiver_link = show_receiver
                                     ? s.format->GetUserLinkWithIDHtml(&*p.receiver, html::pieces::RedColor())
                                     : html::pieces::AnonymousMark14();
  s.gifts->AddSendGiftItem(n.sender, n.receiver, n.gift_id, n.this_count, n.all_count, n.hidden, name.str(),
                           unit.str(), sender_link.str(), receiver_link.str());
}

void on_gift_notify(const EconomyServices& s, wire::BodyReader r) {
  gift_notice(s, {.sender = r.u32(4),
                  .receiver = r.u32(8),
                  .hidden = r.boolean(12),
                  .gift_id = r.i32(13),
                  .this_count = r.i32(17),
                  .all_count = r.i32(21)});
}

void on_gift_list_notify(const EconomyServices& s, wire::BodyReader r) {
  const int32_t claimed = std::clamp<int32_t>(r.i32(17), 0, static_cast<int32_t>(kMaxListReceivers));
  const size_t n = r.count(claimed, 21, 4);
  for (size_t k = 0; k < n; ++k) {
    gift_notice(s, {.sender = r.u32(4),
                    .receiver = r.u32(21 + 4 * k),
                    .hidden = r.boolean(8),
                    .gift_id = r.i32(9),
                    .this_count = r.i32(13),
                    .all_count = r.i32(421 + 4 * k)});
  }
}

void on_batch_notify(const EconomyServices& s, wire::BodyReader r) {
  const auto sender = s.context->records.find_user(r.u32(4));
  const auto gift = s.gifts->GetGiftInfo(r.i32(8));
  if (!sender || !gift) return;
  show_line(*s.context,
            s.format->FormatUserBatchSendGiftHtml(&*sender, gift->GiftID, r.i32(12), Plain(gift->GiftName),
                                                  r.boolean(16)),
            4);
}

// ---------------------------------------------------------------- answers to the own sends

void on_send_gift_ans(const EconomyServices& s, wire::BodyReader r) {
  const uint8_t error = r.u8(36);
  if (error != 0) {
    show_line(*s.context, s.format->FormatSendErrorHtml(error), kKindTip);
    return;
  }
  credit_own_money(*s.context, r.i64(20), r.i64(28));
}

void on_batch_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_answer_went(s, r, {.failure_at = 8, .failure = u"群刷失败！", .kind = 4})) return;
  credit_own_money(*s.context, r.i64(9), std::nullopt);
}

void on_seal_ans(const EconomyServices& s, wire::BodyReader r, std::u16string_view failure) {
  if (!own_answer_went(s, r, {.failure_at = 33, .failure = failure})) return;
  credit_own_money(*s.context, r.i64(17), r.i64(25));
}

void on_fire_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_answer_went(s, r, {.failure_at = 16, .failure = u"发送烟花失败，金币不足！"})) return;
  credit_own_money(*s.context, r.i64(8), std::nullopt);
}

void on_voice_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_answer_went(s, r, {.failure_at = 8, .failure = u"好声音礼物赠送失败！"})) return;
  const int32_t count = r.i32(9);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.SetVoiceCount(count); });
}

void on_voice_count_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const int32_t votes = r.i32(8);
  const int32_t dolls = r.i32(12);
  s.context->room_sink.call([&](IClientRoomViewSink& v) {
    v.SetVoiceCount(votes);
    v.SetMoneyWawaCount(dolls);
  });
}

void on_cash_wawa_ans(const EconomyServices& s, wire::BodyReader r) {
  if (!own_answer_went(s, r, {.failure_at = 8, .failure = u"兑现娃娃赠送失败！"})) return;
  const int32_t count = r.i32(9);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.SetMoneyWawaCount(count); });
}

void on_user_money_ans(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const int64_t money = r.i64(8);
  const auto user = s.context->records.find_user(user_id);
  if (!user) return;
  if (own_of(*s.context).is(user_id)) {
    credit_own_money(*s.context, money, r.i64(16));
    return;
  }
  show_line(*s.context, s.format->FormatUserMoneyHtml(&*user, money), kKindTip);
}

void on_update_my_money(const EconomyServices& s, wire::BodyReader r) {
  if (!own_of(*s.context).is(r.u32(4))) return;
  const int64_t money = r.i64(8);
  const int64_t tick = r.i64(16);
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMoney(money, tick); });
}

// The exchange answer names a user: that user's stored record takes the new
// money; the own room record and the window's money only when it is the own
// user (another user's balance is not the own one).
void on_tick_to_money_ans(const EconomyServices& s, wire::BodyReader r) {
  if (r.u8(40) == 0) {
    show_text(*s.context, u"积分兑换失败!", 3);
    return;
  }
  const uint32_t user_id = r.u32(4);
  const int64_t money = r.i64(24);
  const int64_t tick = r.i64(32);
  struct Outcome {
    bool listed = false;
    bool own = false;
  };
  const Outcome o = s.context->records.write([&](EngineRecords& rec) {
    Outcome out;
    TUserInRoomInfo* user = rec.users.FindUserByID(user_id);
    if (user == nullptr) return out;
    out.listed = true;
    user->UserMoney = money;
    user->UserTick = tick;
    if (user_id != 0 && user_id == rec.my_room.UserID) {
      out.own = true;
      rec.my_room.UserMoney = money;
      rec.my_room.UserTick = tick;
    }
    return out;
  });
  if (o.own) s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMoney(money, tick); });
}

// ---------------------------------------------------------------- received gifts and effects

void on_receive_gift(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t sender_id = r.u32(4);
  const int32_t count = r.i32(12);
  const int64_t money = r.i64(16);
  const int64_t tick = r.i64(24);
  const bool hidden = r.boolean(32);
  const auto gift = s.gifts->GetGiftInfo(r.i32(8));
  if (!gift) return;
  if (gift->Price * count >= room_config(*s.context).GiftValue) {
    const OwnUser own = own_of(*s.context);
    const auto sender = s.context->records.find_user(sender_id);
    show_line(*s.context,
              s.format->FormatReceiveHtml({.receiver = own_name_with_id(own.room),
                                           .sender = ptr(sender),
                                           .gift_id = gift->GiftID,
                                           .gift_count = count,
                                           .gift_name = Plain(gift->GiftName),
                                           .gift_unit = Plain(gift->GiftUnit),
                                           .gift_price = gift->Price,
                                           .is_hide = hidden}),
              20);
    s.context->room_sink.call([](IClientRoomViewSink& v) { v.FlashMyWindow(); });
  }
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMoney(money, tick); });
}

void on_trans_receive_gift(const EconomyServices& s, wire::BodyReader r) {
  const int32_t count = r.i32(120);
  const int64_t money = r.i64(124);
  const int64_t tick = r.i64(132);
  const auto gift = s.gifts->GetGiftInfo(r.i32(116));
  if (!gift) return;
  if (gift->Price * count >= room_config(*s.context).GiftValue) {
    const OwnUser own = own_of(*s.context);
    show_line(*s.context,
              s.format->FormatTransReceiveHtml({.receiver = own_name_with_id(own.room),
                                                .sender_id = r.i32(70),
                                                .sender_name = Plain(r.fixed_text(74, 21)),
                                                .room_id = r.i32(4),
                                                .room_name = Plain(r.fixed_text(8, 31)),
                                                .gift_id = gift->GiftID,
                                                .gift_count = count,
                                                .gift_name = Plain(gift->GiftName),
                                                .gift_unit = Plain(gift->GiftUnit),
                                                .gift_price = gift->Price,
                                                .is_hide = r.boolean(140)}),
              20);
    s.context->room_sink.call([](IClientRoomViewSink& v) { v.FlashMyWindow(); });
  }
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserMoney(money, tick); });
}

void on_bonus_info(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t winner_id = r.u32(4);
  const bool hidden = r.boolean(12);
  const int32_t wins_10 = r.i32(13);
  const int32_t wins_50 = r.i32(17);
  const int32_t wins_500 = r.i32(21);
  const auto winner = s.context->records.find_user(winner_id);
  const auto gift = s.gifts->GetGiftInfo(r.i32(8));
  if (!winner || !gift) return;
  const auto price = static_cast<int32_t>(gift->Price);  // the low 32 bits, as the window shows prices
  if (own_of(*s.context).is(winner_id)) {
    const int64_t prize =
        int64_t{price} * (10 * int64_t{wins_10} + 50 * int64_t{wins_50} + 500 * int64_t{wins_500});
    show_line(*s.context,
              s.format->FormatBounsInfoHtml({.wins_10 = wins_10,
                                             .wins_50 = wins_50,
                                             .wins_500 = wins_500,
                                             .gift_name = Plain(gift->GiftName),
                                             .bonus = Plain(decimal(prize))}),
              13);
  }
  const auto config = room_config(*s.context);
  const std::u16string nick = winner->NickName.str();
  if (!config.HideBouns) {
    s.context->room_sink.call([&](IClientRoomViewSink& v) {
      v.AddBounInfo(winner_id, nick.c_str(), gift->GiftID, wins_10, wins_50, wins_500, hidden,
                    gift->GiftName.c_str(), price);
    });
  }
  if (wins_500 > 1 && !config.HideFlash) {
    const std::u16string shown = hidden ? std::u16string(kAnonymous) : nick;
    s.context->room_sink.call(
        [&](IClientRoomViewSink& v) { v.ShowRewordEffict(wins_500, shown.c_str(), gift->GiftID); });
  }
}

// "hh:mm" of a time given; empty for a value that is no date.
Plain hours_minutes(double time_given) {
  const auto t = common::from_tdatetime(time_given);
  if (!t) return Plain();
  const auto day_time = std::chrono::hh_mm_ss(*t - std::chrono::floor<std::chrono::days>(*t));
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(day_time.hours().count()),
                static_cast<int>(day_time.minutes().count()));
  const std::string hm(buf);
  return Plain(std::u16string(hm.begin(), hm.end()));
}

// Whether two times given lie at least one whole minute apart (in whole
// milliseconds); a value that is no date is never a minute away.
bool minute_apart(double a, double b) {
  const auto ta = common::from_tdatetime(a);
  const auto tb = common::from_tdatetime(b);
  if (!ta || !tb) return false;
  return std::llabs((*ta - *tb).count()) >= kRunwayMinuteMs;
}

void on_runway(const EconomyServices& s, MessageHandler& handler, wire::BodyReader r) {
  const int32_t count = r.i32(148);
  const double time_given = r.f64(152);
  const auto gift = s.gifts->GetGiftInfo(r.i32(144));
  if (!gift) return;
  const int64_t value = gift->Price * count;
  const uint32_t clears = handler.queue_clears();
  bool show = false;
  {
    std::lock_guard lock(s.state->mutex);
    EconomyState::Runway& rw = s.state->runway;
    const bool first = !rw.shown || rw.queue_clears != clears;
    show = first || minute_apart(time_given, rw.last_give_time) || value >= rw.gift_money;
    if (show) rw = {.shown = true, .queue_clears = clears, .last_give_time = time_given, .gift_money = value};
  }
  if (!show) return;
  const SafeHtml line = s.format->FormatRunwayHtml({.sender_id = r.i32(8),
                                                    .sender_name = Plain(r.fixed_text(20, 20)),
                                                    .sender_level = r.u8(12),
                                                    .receiver_id = r.i32(60),
                                                    .receiver_name = Plain(r.fixed_text(64, 20)),
                                                    .receiver_level = r.u8(16),
                                                    .gift_id = gift->GiftID,
                                                    .gift_name = Plain(r.fixed_text(104, 20)),
                                                    .gift_unit = Plain(gift->GiftUnit),
                                                    .gift_count = count,
                                                    .res_word = Plain(r.fixed_text(160, 40)),
                                                    .occur_time = hours_minutes(time_given),
                                                    .room_name = Plain(r.fixed_text(246, 30)),
                                                    .room_id = r.i32(242),
                                                    .is_hide = r.boolean(240),
                                                    .recv_is_hide = r.boolean(241)});
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.ShowRunway(line.str().c_str()); });
}

void on_seal_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t sender_id = r.u32(4);
  const uint32_t receiver_id = r.u32(8);
  const uint32_t seal_id = r.u32(12);
  const uint8_t action = r.u8(16);
  if (action > 2) return;
  const uint32_t stored_seal = action == 0 ? seal_id : 0;
  const bool own = s.context->records.write([&](EngineRecords& rec) {
    if (TUserInRoomInfo* user = rec.users.FindUserByID(receiver_id)) user->SealID = stored_seal;
    const bool is_own = receiver_id != 0 && receiver_id == rec.my_room.UserID;
    if (is_own) rec.my_room.SealID = stored_seal;
    return is_own;
  });
  if (own && action != 2) {
    const auto sender = s.context->records.find_user(sender_id);
    show_line(*s.context, s.format->FormatGiveSealHtml(ptr(sender), static_cast<int32_t>(seal_id), action == 0),
              kKindTip);
  }
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.UpdateUserState(receiver_id); });
}

void on_fire_notify(const EconomyServices& s, wire::BodyReader r) {
  const auto sender = s.context->records.find_user(r.u32(4));
  if (!sender) return;
  const bool hidden = r.boolean(268);
  const uint8_t type = r.u8(269);
  const int32_t count = r.i32(279);
  if (r.u8(278) == 0) {
    credit_own_money(*s.context, r.i64(54), std::nullopt);
    show_line(*s.context,
              s.format->FormatFireworkMoneyHtml(
                  {.sender = &*sender, .type = type, .money = r.i64(270), .count = count, .is_hide = hidden}),
              kKindTip);
  }
  if (room_config(*s.context).HideFirework) return;
  const std::u16string shown = hidden ? std::u16string(kAnonymous) : sender->NickName.str();
  s.context->room_sink.call([&](IClientRoomViewSink& v) { v.ShowFireWorks(shown.c_str(), type, count); });
}

// Whether a mic state puts its user on a mic (the queue is not one).
bool on_a_mic(common::TMicState state) {
  return state != common::TMicState::msNone && state != common::TMicState::msWaitPublic;
}

void on_acclaim_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t sender_id = r.u32(4);
  const int32_t item = r.i32(8);
  const uint32_t receiver_id = r.u32(12);
  const int32_t count = r.i32(16);
  if (is_cheer_gift(item)) {
    struct Own {
      bool is = false;
      common::TMicState mic = common::TMicState::msNone;
    };
    const Own own = s.context->records.write([&](EngineRecords& rec) {
      Own out;
      if (receiver_id == 0 || receiver_id != rec.my_room.UserID) return out;
      out.is = true;
      rec.my_room.SingerCount = count;
      if (TUserInRoomInfo* stored = rec.users.FindUserByID(receiver_id)) stored->SingerCount = count;
      out.mic = rec.my_room.State.MicState.value_or(common::TMicState::msNone);
      return out;
    });
    if (own.is && on_a_mic(own.mic)) {
      s.context->room_sink.call([&](IClientRoomViewSink& v) { v.SetMyWawaCount(count, own.mic); });
    }
  }
  if (room_config(*s.context).HideAccliam) return;
  const auto sender = s.context->records.find_user(sender_id);
  const auto receiver = s.context->records.find_user(receiver_id);
  show_line(*s.context,
            s.format->FormatAccliamHtml(
                {.sender = ptr(sender), .receiver = ptr(receiver), .kind = 1, .acclaim_index = item}),
            22);
}

void on_give_voice_notify(const EconomyServices& s, wire::BodyReader r) {
  const uint32_t receiver_id = r.u32(4);
  const auto receiver = s.context->records.find_user(receiver_id);
  if (!receiver) return;
  const bool own = own_of(*s.context).is(receiver_id);
  show_line(*s.context, s.format->FormatGiveVoiceHtml(&*receiver, r.i32(8), own), own ? 4 : 15);
}

}  // namespace

// ---------------------------------------------------------------- the gift roll

std::u16string DoFormatGiveHtml(const html::THtmlFormat& format, const common::TGiveHtmlArgs& a) {
  return format
      .FormatGiveHtml(html::GiveRollArgs{.sender = SafeHtml::FromEscaped(a.SenderHtml),
                                         .receiver = SafeHtml::FromEscaped(a.ReceiverHtml),
                                         .gift_id = a.GiftID,
                                         .gift_count = a.ThisCount,
                                         .show_count = a.ShowCount,
                                         .gift_name = Plain(a.GiftName),
                                         .gift_unit = Plain(a.GiftUnit),
                                         .all_count = a.AllCount,
                                         .is_hide = a.IsHide,
                                         .is_me = false,
                                         .last = a.bLast,
                                         .loop_count = a.ALoopCount})
      .str();
}

void GiftRollStep(const EngineContext& context, common::TGiftManager& gifts) {
  const common::TRoomConfig config = room_config(context);
  if (config.HideGiftRoll || config.HideGiftMsg) gifts.ClearSendGiftList();
  bool clear_view = false;
  const std::u16string text = gifts.GetMoreSendGiftItem(clear_view);
  // A cleared view still shows the text just taken: its gifts were counted
  // and have left the queue.
  if (clear_view) context.room_sink.call([](IClientRoomViewSink& v) { v.ClearGiftViewMessage(); });
  if (!text.empty()) context.room_sink.call([&](IClientRoomViewSink& v) { v.DisplaySendGift(text.c_str()); });
}

void InstallGiftHandlers(MessageHandler& handler, const EconomyServices& services) {
  const HandlerInstaller install(handler, services);
  using S = const EconomyServices&;
  using R = wire::BodyReader;
  install(wire::CMD_SEND_GIFT_ANS, on_send_gift_ans);
  install(wire::CMD_GIFT_NOTIFY, on_gift_notify);
  install(wire::CMD_GIFT_LIST_NOTIFY, on_gift_list_notify);
  install(wire::CMD_BATCH_SEND_GIFT_NOTIFY, on_batch_notify);
  install(wire::CMD_BATCH_SEND_GIFT_ANS, on_batch_ans);
  install(wire::CMD_RECEIVE_GIFT, on_receive_gift);
  install(wire::CMD_TRANS_RECEIVE_GIFT, on_trans_receive_gift);
  install(wire::CMD_BOUNS_INFO, on_bonus_info);
  install(wire::CMD_RUNWAY, on_runway);
  install(wire::CMD_SEND_SEAL_ANS, [](S s, R r) { on_seal_ans(s, r, u"盖章失败！"); });
  install(wire::CMD_CANCEL_SEAL_ANS, [](S s, R r) { on_seal_ans(s, r, u"清除印章失败！"); });
  install(wire::CMD_SEAL_NOTIFY, on_seal_notify);
  install(wire::CMD_SEND_FIRE_ANS, on_fire_ans);
  install(wire::CMD_FIRE_NOTIFY, on_fire_notify);
  install(wire::CMD_ACCALIM_NOTIFY, on_acclaim_notify);
  install(wire::CMD_SEND_VOICE_ANS, on_voice_ans);
  install(wire::CMD_GIVE_VOICE_NOTIFY, on_give_voice_notify);
  install(wire::CMD_GET_VOICE_COUNT_ANS, on_voice_count_ans);
  install(wire::CMD_SEND_CASH_WAWA_ANS, on_cash_wawa_ans);
  install(wire::CMD_GET_USER_MONEY_ANS, on_user_money_ans);
  install(wire::CMD_UPDATE_MY_MONEY, on_update_my_money);
  install(wire::CMD_TICK_TO_MONEY_ANS, on_tick_to_money_ans);
}

// ---------------------------------------------------------------- the slots

namespace {

// The refusal of a gift to `receiver`, as the last failing check words it;
// empty when the gift may go.
std::u16string_view gift_refusal(const std::optional<TUserInRoomInfo>& receiver, const TUserInRoomInfo& own,
                                 int32_t gift_id) {
  if (!receiver) return u"用户信息异常，不能赠送！";
  std::u16string_view text;
  if (receiver->UserLevel.raw() == common::ordinal(common::TUserLevel::ulShouMai)) text = u"您不能赠送礼物给守麦员！";
  if (is_cheer_gift(gift_id)) {
    const uint8_t theirs = receiver->State.SpecialLevel.raw();
    if (theirs == common::ordinal(common::TSpecialLevel::slNone) ||
        theirs == common::ordinal(common::TSpecialLevel::slLiangH)) {
      text = u"对方不能接收此礼物！";
    }
    const uint8_t mine = own.State.SpecialLevel.raw();
    if (mine >= common::ordinal(common::TSpecialLevel::slSinger1) &&
        mine <= common::ordinal(common::TSpecialLevel::slDancer3)) {
      text = u"您不能赠送此礼物！";
    }
  }
  return text;
}

bool is_shou_mai(const TUserInRoomInfo& user) {
  return user.UserLevel.raw() == common::ordinal(common::TUserLevel::ulShouMai);
}

}  // namespace

void ClientEngine::economy_tip(std::u16string_view text) {
  if (auto fmt = format()) show_tip(*context_, *fmt, text, kKindTip);
}

bool ClientEngine::SendGift(uint32_t receiver_id, int32_t gift_id, int32_t send_count, Text send_word, bool is_hide) {
  const OwnUser own = own_of(*context_);
  if (gift_id != kBigFireworkGift && gift_id != kSmallFireworkGift) {
    const std::u16string_view refusal = gift_refusal(context_->records.find_user(receiver_id), own.room, gift_id);
    if (!refusal.empty()) {
      economy_tip(refusal);
      return false;
    }
  }
  const std::u16string_view word = std::u16string_view(send_word).substr(0, kMaxGiftWordUnits);
  send_own_body(*this, 26, wire::CMD_SEND_GIFT, [&](wire::BodyWriter& b) {
    b.u32(12, receiver_id);
    b.u8(16, 0);
    b.i32(17, gift_id);
    b.i32(21, send_count);
    b.boolean(25, is_hide);
    b.text(wire::TextForm::Len8, 26, word);
  });
  gift_throttle_.record(context_->clock().tick_ms());
  return true;
}

void ClientEngine::BatchSendGift(int32_t gift_id, int32_t gift_count, std::span<const uint32_t> user_ids) {
  const OwnUser own = own_of(*context_);
  const size_t n = std::min(user_ids.size(), kMaxBatchReceivers);
  send_own_body(*this, 825, wire::CMD_BATCH_SEND_GIFT, [&](wire::BodyWriter& b) {
    b.i32(12, gift_id);
    b.i32(16, gift_count);
    b.i32(20, static_cast<int32_t>(n));
    b.boolean(24, own.room.State.OnLineState.raw() == common::ordinal(common::TOnlineState::osHide));
    for (size_t k = 0; k < n; ++k) b.u32(25 + 4 * k, user_ids[k]);
  });
}

void ClientEngine::SendFire(uint8_t type, bool is_hide, Text reword, int32_t count, int32_t index) {
  if (!gift_throttle_.try_pass(context_->clock().tick_ms(), kGiftPeriodMs)) return;
  const OwnUser own = own_of(*context_);
  const uint32_t room_id = context_->current_room_id();
  send_room_body(*this, 267, wire::CMD_SEND_FIRE, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.fixed_text(8, 21, own.room.NickName.str());
    b.u32(50, own.room.SessionID.get());
    b.u8(54, type);
    b.u8(55, static_cast<uint8_t>(index));
    b.fixed_text(56, kMaxFireWordUnits, reword);
    b.u32(258, room_id);
    b.boolean(262, is_hide);
    b.i32(263, count);
  });
}

void ClientEngine::SendSeal(uint32_t receiver_id, uint8_t seal_type, int32_t seal_id) {
  const auto receiver = context_->records.find_user(receiver_id);
  if (!receiver) return;
  if (is_shou_mai(*receiver)) {
    economy_tip(u"不能给守麦员盖章！");
    return;
  }
  send_own_body(*this, 21, wire::CMD_SEND_SEAL, [&](wire::BodyWriter& b) {
    b.u32(12, receiver_id);
    b.u8(16, seal_type);
    b.i32(17, seal_id);
  });
}

void ClientEngine::CancelSeal(uint32_t receiver_id) {
  send_own_with_user(*this, 21, wire::CMD_CANCEL_SEAL, receiver_id);
}

void ClientEngine::SendAccalim(uint32_t receiver_id) {
  const uint32_t now = context_->clock().tick_ms();
  if (!acclaim_throttle_.passed(now, kAcclaimPeriodMs)) {
    economy_tip(u"彩条间隔时间为2秒");
    return;
  }
  if (CheckRoomState(common::TRoomStateType::rsNoAccliam)) {
    economy_tip(u"本房间禁止喝彩");
    return;
  }
  if (!acclaim_throttle_.try_pass(now, kAcclaimPeriodMs)) return;
  std::shared_ptr<common::TAccalimManager> acclaims;
  {
    std::lock_guard lock(members_mutex_);
    acclaims = acclaim_list_;
  }
  const int32_t item = acclaims ? acclaims->GetOneAccalim() : 0;
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 20, wire::CMD_SEND_ACCALIM, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.i32(8, item);
    b.u32(12, own.room.SessionID.get());
    b.u32(16, receiver_id);
  });
}

void ClientEngine::SendVoice(uint32_t receiver_id, int32_t gift_count) {
  const auto receiver = context_->records.find_user(receiver_id);
  if (!receiver) {
    economy_tip(u"用户数据有误，不能赠送！");
    return;
  }
  if (is_shou_mai(*receiver)) {
    economy_tip(u"您不能赠送礼物给守麦员！");
    return;
  }
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 20, wire::CMD_SEND_VOICE, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.u32(8, receiver_id);
    b.u32(12, kVoiceMark);
    b.i32(16, gift_count);
  });
}

void ClientEngine::SendCashWawa(uint32_t receiver_id, int32_t gift_count) {
  const auto receiver = context_->records.find_user(receiver_id);
  if (!receiver) {
    economy_tip(u"用户数据有误，不能赠送！");
    return;
  }
  if (receiver->State.SpecialLevel.raw() != common::ordinal(common::TSpecialLevel::slDaili)) {
    economy_tip(u"对方不能接收兑现娃娃！");
    return;
  }
  const OwnUser own = own_of(*context_);
  send_room_body(*this, 20, wire::CMD_SEND_CASH_WAWA, [&](wire::BodyWriter& b) {
    b.u32(4, own.room.UserID.get());
    b.u32(8, receiver_id);
    b.u32(12, kCashWawaMark);
    b.i32(16, gift_count);
  });
}

void ClientEngine::GetVoiceCount() {
  send_own_body(*this, 12, wire::CMD_GET_VOICE_COUNT, [](wire::BodyWriter&) {});
}

void ClientEngine::GetUserMoney(uint32_t receiver_id) {
  send_own_with_user(*this, 16, wire::CMD_GET_USER_MONEY, receiver_id);
}

void ClientEngine::RefreshUserMoney() {
  if (!money_throttle_.try_pass(context_->clock().tick_ms(), kMoneyPeriodMs)) return;
  GetUserMoney(own_of(*context_).room.UserID.get());
}

void ClientEngine::SendTickToMoney(int64_t tick) {
  send_own_body(*this, 20, wire::CMD_TICK_TO_MONEY, [&](wire::BodyWriter& b) {
    b.i64(12, tick);
  });
}

}  // namespace engine
