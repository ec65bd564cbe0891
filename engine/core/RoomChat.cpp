#include "engine/core/RoomChat.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/BitSet.h"
#include "common/GiftList.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/html/HtmlFormat.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"

namespace engine {

using common::TMngLevel;
using common::TOnlineState;
using common::TRoomStateType;
using common::TSysFontStyle;
using common::TUserInRoomInfo;
using common::TUserStateType;
using html::Plain;
using html::SafeHtml;

// ---------------------------------------------------------------- state

bool RoomChatState::too_soon(uint32_t now, uint32_t gap) const {
  const int64_t last = last_send_.load();
  return last >= 0 && now - static_cast<uint32_t>(last) < gap;
}

void RoomChatState::set_horn_prices(int32_t small, int32_t large) {
  small_horn_.store(small);
  large_horn_.store(large);
}

void RoomChatState::set_emotion_folder(const std::filesystem::path& folder) {
  SafeHtml prefix = folder.empty() ? SafeHtml() : html::FileUrlPrefix(folder);
  std::lock_guard lock(folder_mutex_);
  emotion_prefix_ = std::move(prefix);
}

SafeHtml RoomChatState::emotion_prefix() const {
  std::lock_guard lock(folder_mutex_);
  return emotion_prefix_;
}

// ---------------------------------------------------------------- texts

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of an emoticon code at `at` ("[", digits, any one unit, "gif",
// "]"), or 0. The digits give back their last one when that is what lets
// "gif]" follow, as a backtracking match would.
size_t emoticon_at(std::u16string_view s, size_t at) {
  static constexpr std::u16string_view kTail = u"gif]";
  if (at >= s.size() || s[at] != u'[') return 0;
  size_t digits_end = at + 1;
  while (digits_end < s.size() && is_digit(s[digits_end])) ++digits_end;
  if (digits_end == at + 1) return 0;
  // The "any one unit" is the unit after the digits, or their last digit;
  // a text that ends before the unit and the tail holds no code (digits that
  // run to the end are text as written).
  for (size_t any : {digits_end, digits_end - 1}) {
    if (any < at + 2 || any >= s.size() || s.size() - (any + 1) < kTail.size()) continue;
    if (s.substr(any + 1, kTail.size()) == kTail) return any + 1 + kTail.size() - at;
  }
  return 0;
}

}  // namespace

std::u16string DecodeEmotion(std::u16string_view escaped, const SafeHtml& folder_prefix) {
  std::u16string out;
  out.reserve(escaped.size());
  size_t i = 0;
  while (i < escaped.size()) {
    const size_t n = emoticon_at(escaped, i);
    if (n == 0) {
      out += escaped[i++];
      continue;
    }
    out += u"<IMG src=\"";
    out += folder_prefix.str();
    out += escaped.substr(i + 1, n - 2);
    out += u"\" align=\"absmiddle\">";
    i += n;
  }
  return out;
}

SafeHtml UserText(std::u16string_view text, const SafeHtml& folder_prefix) {
  const SafeHtml escaped = html::Escape(Plain(text));
  return SafeHtml::FromEscaped(html::TrimBlanks(DecodeEmotion(escaped.str(), folder_prefix)));
}

// ---------------------------------------------------------------- handlers

namespace {

constexpr uint8_t kKindAllChat = 2;
constexpr uint8_t kKindNotice = 4;
constexpr uint8_t kKindOthers = 15;
constexpr uint8_t kKindTip = 19;
constexpr uint8_t kKindAdvert = 23;
constexpr uint8_t kKindWelcome = 24;
constexpr uint8_t kKindPrivate = 26;
// Formatter kinds of a chat line.
constexpr int kBetweenOthers = 1;
constexpr int kFromMe = 2;
constexpr int kToMe = 3;
constexpr size_t kWelcomeUnits = 200;
constexpr size_t kNickUnits = 21;
constexpr size_t kTransRoomUnits = 31;
constexpr size_t kAppTopicUnits = 100;
constexpr std::u16string_view kRelaySeparator = u"：";

enum ChatType : uint8_t { kPublicToOne = 1, kPublicToAll = 2, kPrivate = 3, kAutoReply = 6, kWelcome = 24 };
enum HornType : uint8_t { kSmall = 7, kLarge = 8, kSystem = 9, kGift = 10, kGame = 11, kBonus = 12, kFire = 14 };
enum RoomText : uint8_t { kTitle = 1, kAnnouncement = 2, kAdvert = 3 };

const TUserInRoomInfo* ptr(const std::optional<TUserInRoomInfo>& u) { return u ? &*u : nullptr; }

// The own user and the parties of a line, copied under one lock.
struct Parties {
  OwnUser own;
  std::optional<TUserInRoomInfo> sender;
  std::optional<TUserInRoomInfo> receiver;
};
Parties parties(const EngineContext& context, uint32_t sender, uint32_t receiver) {
  return context.records.read([&](const EngineRecords& r) {
    Parties p{own_user(r), std::nullopt, std::nullopt};
    if (const TUserInRoomInfo* u = r.users.FindUserByID(sender)) p.sender = *u;
    if (const TUserInRoomInfo* u = r.users.FindUserByID(receiver)) p.receiver = *u;
    return p;
  });
}

bool away(const OwnUser& own) { return own.room.State.OnLineState.raw() == uint8_t(TOnlineState::osLeave); }
bool senior(const OwnUser& own) { return own.room.State.MngLevel.raw() >= uint8_t(TMngLevel::mlGaoGuan); }

// What a line addressed to the own user triggers besides itself.
void answer_to_me(const EngineContext& context, const Parties& p, uint32_t sender) {
  context.room_sink.call([&](IClientRoomViewSink& s) {
    if (away(p.own)) s.CheckAutoReply(sender);
    s.FlashMyWindow();
  });
}

void on_chat(const RoomServices& s, MessageHandler& handler, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const uint32_t sender = r.u32(5);
  const uint32_t receiver = r.u32(9);
  const auto font = r.record<TSysFontStyle>(13);
  const std::u16string raw = r.text(wire::TextForm::Len16, 63);
  EngineContext& context = *s.context;
  const html::THtmlFormat& f = *s.format;
  const Parties p = parties(context, sender, receiver);
  const bool from_me = p.own.is(sender);
  const bool to_me = p.own.is(receiver);
  // The own user accepts chat lines from senders marked so.
  const bool accepted = TUserManager::CheckUserState(ptr(p.sender), TUserStateType::usRecvChatMsg);
  const common::TRoomConfig config = room_config(context);
  const SafeHtml prefix = s.chat->emotion_prefix();

  switch (type) {
    case kPublicToOne:
      if (to_me) {
        if (!accepted || config.HidePublicChat) return;
        show_line(context, f.FormatPublicChat(ptr(p.sender), &p.own.room, UserText(raw, prefix), font, kToMe),
                  kKindPrivate);
        answer_to_me(context, p, sender);
      } else if (!from_me) {
        show_line(context,
                  f.FormatPublicChat(ptr(p.sender), ptr(p.receiver), UserText(raw, prefix), font, kBetweenOthers),
                  kKindOthers);
      }
      return;
    case kPublicToAll:
      if (from_me || config.HidePublicChat) return;
      show_line(context, f.FonrmatPublicToAllChat(ptr(p.sender), UserText(raw, prefix), font, kBetweenOthers),
                kKindAllChat);
      return;
    case kPrivate:
      if (to_me) {
        if (!accepted) return;
        if (!config.HidePrivateChat) {
          show_line(context, f.FormatPrivateChat(ptr(p.sender), &p.own.room, UserText(raw, prefix), font, kToMe),
                    kKindPrivate);
        }
        answer_to_me(context, p, sender);
      } else if (!from_me && senior(p.own)) {
        show_line(context,
                  f.FormatPrivateChat(ptr(p.sender), ptr(p.receiver), UserText(raw, prefix), font, kBetweenOthers),
                  kKindPrivate);
      }
      return;
    case kAutoReply:
      if (!to_me) return;
      show_line(context, f.FormatAutoReplyChat(ptr(p.sender), UserText(raw, prefix), font, kToMe), kKindPrivate);
      context.room_sink.call([](IClientRoomViewSink& sink) { sink.FlashMyWindow(); });
      return;
    case kWelcome:
      if (!to_me) return;
      if (sender == 0) {
        show_line(context, f.FormatWelcomeChat(UserText(raw, prefix), font), kKindWelcome);
        return;
      }
      if (config.HidePrivateChat) return;
      if (p.sender) {
        show_line(context, f.FormatPrivateChat(ptr(p.sender), nullptr, UserText(raw, prefix), font, kToMe),
                  kKindPrivate);
        return;
      }
      handler.with_user_list([&](MessageHandler::UserListState& l) {
        if (l.welcome.size() >= MessageHandler::kMaxWelcomeLines) return;
        l.welcome.push_back(MessageHandler::WelcomeLine{
            sender, font, type, UserText(std::u16string_view(raw).substr(0, kWelcomeUnits), prefix).str()});
      });
      return;
    default:
      return;
  }
}

void on_trans_chat(const RoomServices& s, wire::BodyReader r) {
  const Plain room_name(r.fixed_text(12, kTransRoomUnits));
  const uint32_t sender = r.u32(74);
  const Plain sender_name(r.fixed_text(78, kNickUnits));
  const uint8_t type = r.u8(120);
  const uint32_t receiver = r.u32(121);
  const auto font = r.record<TSysFontStyle>(125);
  const std::u16string raw = r.text(wire::TextForm::Len16, 175);
  EngineContext& context = *s.context;
  const html::THtmlFormat& f = *s.format;
  const Parties p = parties(context, sender, receiver);
  const bool to_me = p.own.is(receiver);
  const bool from_me = p.own.is(sender);
  const common::TRoomConfig config = room_config(context);
  const SafeHtml text = UserText(raw, s.chat->emotion_prefix());
  const auto id = static_cast<int32_t>(sender);

  if (type == kPublicToOne) {
    if (to_me) {
      if (config.HidePublicChat) return;
      show_line(context, f.FormatTransPublicChat(&p.own.room, room_name, sender_name, id, text, font, kToMe),
                kKindPrivate);
      answer_to_me(context, p, sender);
    } else if (!from_me) {
      show_line(context,
                f.FormatTransPublicChat(ptr(p.receiver), room_name, sender_name, id, text, font, kBetweenOthers),
                kKindOthers);
    }
  } else if (type == kPrivate) {
    if (to_me) {
      if (!config.HidePrivateChat) {
        show_line(context,
                  f.FormatTransPrivateChat(ptr(p.sender), &p.own.room, room_name, sender_name, id, text, font, kToMe),
                  kKindPrivate);
      }
      answer_to_me(context, p, sender);
    } else if (!from_me && senior(p.own)) {
      show_line(context,
                f.FormatTransPrivateChat(ptr(p.sender), ptr(p.receiver), room_name, sender_name, id, text, font,
                                         kBetweenOthers),
                kKindPrivate);
    }
  }
}

void on_notice(const RoomServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const uint32_t sender = r.u32(5);
  const bool is_hide = r.boolean(9);
  const uint32_t room_id = r.u32(10);
  const uint32_t room_ip = r.u32(14);
  const uint16_t room_port = r.u16(18);
  const auto font = r.record<TSysFontStyle>(20);
  const std::u16string raw = r.text(wire::TextForm::Len16, 70);
  EngineContext& context = *s.context;
  const html::THtmlFormat& f = *s.format;
  const SafeHtml prefix = s.chat->emotion_prefix();
  const auto [current_room, user] = context.records.read([&](const EngineRecords& rec) {
    const TUserInRoomInfo* u = rec.users.FindUserByID(sender);
    return std::pair{uint32_t{rec.base_room.RoomID}, u != nullptr ? std::optional(*u) : std::nullopt};
  });

  SafeHtml line;
  if (type == 4 && room_id == current_room) {
    line = f.FormatRoomNoticeHtml(ptr(user), UserText(raw, prefix), font, is_hide);
  } else if (type == 4) {
    // Relayed from a linked room: "description：notice".
    const std::u16string_view whole(raw);
    const size_t cut = whole.find(kRelaySeparator);
    const std::u16string_view description = cut == whole.npos ? std::u16string_view() : whole.substr(0, cut);
    const std::u16string_view notice = cut == whole.npos ? whole : whole.substr(cut + kRelaySeparator.size());
    line = f.FormatTransRoomNoticeHtml(ptr(user), UserText(notice, prefix), font, is_hide,
                                       UserText(description, prefix));
  } else if (type == 5) {
    line = f.FormatSysNoticeHtml(html::SysNoticeArgs{.text = UserText(raw, prefix),
                                                     .font = font,
                                                     .room_id = static_cast<int32_t>(room_id),
                                                     .room_ip = room_ip,
                                                     .room_port = room_port});
  }
  show_line(context, line, type);
}

void on_horn(const RoomServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const auto user_id = static_cast<int32_t>(r.u32(5));
  const Plain user_name(r.fixed_text(9, kNickUnits));
  const int user_level = r.u8(51);
  const int special_level = r.u8(52);
  const auto room_id = static_cast<int32_t>(r.u32(53));
  const Plain room_name(r.fixed_text(57, kNickUnits));
  const uint32_t room_ip = r.u32(99);
  const uint16_t room_port = r.u16(103);
  const auto gift_id = static_cast<int32_t>(r.u32(107));
  const auto count = static_cast<int32_t>(r.u32(111));
  const auto receiver_id = static_cast<int32_t>(r.u32(115));
  const int receiver_level = r.u8(119);
  const int receiver_special = r.u8(120);
  const Plain receiver_name(r.fixed_text(121, kNickUnits));
  const auto font = r.record<TSysFontStyle>(163);
  const bool is_hide = r.boolean(213);
  const std::u16string raw = r.text(wire::TextForm::Len16, 214);
  const html::THtmlFormat& f = *s.format;

  // Gift, bonus and fireworks horns name a gift of the list.
  std::shared_ptr<const common::TGiftInfo> gift;
  if (type == kGift || type == kBonus || type == kFire) {
    if (s.gifts) gift = s.gifts->GetGiftInfo(gift_id);
    if (!gift) return;
  }

  SafeHtml line;
  switch (type) {
    case kSmall:
    case kLarge: {
      const html::HornArgs args{.user_id = user_id,
                                .user_name = user_name,
                                .user_level = user_level,
                                .special_level = special_level,
                                .text = UserText(raw, s.chat->emotion_prefix()),
                                .font = font,
                                .room_id = room_id,
                                .room_name = room_name,
                                .room_ip = room_ip,
                                .room_port = room_port,
                                .is_hide = is_hide};
      line = type == kSmall ? f.FormatSmallHornHtml(args) : f.FormatLargeHornHtml(args);
      break;
    }
    case kSystem:
      line = f.FormatSysHornHtml(html::ServiceHtml(raw));
      break;
    case kGame:
      line = f.FormatGameHornHtml(html::ServiceHtml(raw));
      break;
    case kGift:
      line = f.FormatGiftHornHtml(html::GiftHornArgs{.user_id = user_id,
                                                      .receiver_id = receiver_id,
                                                      .user_name = user_name,
                                                      .receiver_name = receiver_name,
                                                      .user_level = user_level,
                                                      .receiver_level = receiver_level,
                                                      .user_special_level = special_level,
                                                      .receiver_special_level = receiver_special,
                                                      .gift_name = Plain(gift->GiftName),
                                                      .gift_unit = Plain(gift->GiftUnit),
                                                      .gift_count = count,
                                                      .is_hide = is_hide});
      break;
    case kBonus:
      line = f.FormatBounsHornHtml(html::BonusHornArgs{.user_id = user_id,
                                                        .user_level = user_level,
                                                        .user_special_level = special_level,
                                                        .user_name = user_name,
                                                        .gift_name = Plain(gift->GiftName),
                                                        .gift_price = gift->Price,
                                                        .is_hide = is_hide,
                                                        .gift_count = count});
      break;
    case kFire:
      line = f.FormatFireHornHtml(html::FireHornArgs{.user_id = user_id,
                                                      .user_name = user_name,
                                                      .user_level = user_level,
                                                      .special_level = special_level,
                                                      .gift_name = Plain(gift->GiftName),
                                                      .gift_unit = Plain(gift->GiftUnit),
                                                      .gift_count = count,
                                                      .room_id = room_id,
                                                      .room_name = room_name,
                                                      .room_ip = room_ip,
                                                      .room_port = room_port,
                                                      .is_hide = is_hide});
      break;
    default:
      return;
  }
  show_line(*s.context, line, type);
}

void on_horn_ans(const RoomServices& s, wire::BodyReader r) {
  const uint8_t result = r.u8(4);
  const int64_t money = r.i64(5);
  if (result != 0) {
    show_tip(*s.context, *s.format, u"发送喇叭失败，金币不足！", kKindTip);
    return;
  }
  s.context->room_sink.call([&](IClientRoomViewSink& sink) { sink.UpdateUserMoney(money, 0); });
}

void on_room_msg(const RoomServices& s, wire::BodyReader r) {
  const uint8_t type = r.u8(4);
  const std::u16string raw = r.text(wire::TextForm::Len32, 5);
  EngineContext& context = *s.context;
  // Labels and the settings dialog take the plain text; the view the line.
  const std::u16string plain = html::TrimBlanks(raw);
  switch (type) {
    case kTitle:
      context.room_sink.call([&](IClientRoomViewSink& sink) { sink.ShowRoomTitle(plain.c_str()); });
      return;
    case kAnnouncement:
      show_line(context, s.format->FormatRoomGongGaoHtml(UserText(raw, s.chat->emotion_prefix())), kKindNotice);
      context.room_sink.call([&](IClientRoomViewSink& sink) { sink.SetRoomText(plain.c_str(), kKindNotice); });
      return;
    case kAdvert: {
      const SafeHtml text = UserText(raw, s.chat->emotion_prefix());
      if (!text.empty()) {
        show_line(context,
                  html::Fill<u"<div style =\"margin:7px 0px 0px 0px;\">%s</div>">(text), kKindAdvert);
      }
      context.room_sink.call([&](IClientRoomViewSink& sink) { sink.SetRoomText(plain.c_str(), kKindAdvert); });
      return;
    }
    default:
      return;
  }
}

void on_room_app_notify(const RoomServices& s, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  const uint32_t room_id = r.u32(8);
  const uint8_t app_type = r.u8(12);
  const int32_t app_id = r.i32(13);
  const int32_t item_id = r.i32(17);
  const Plain topic(r.fixed_text(21, kAppTopicUnits));
  const auto [own, user, current_room] = s.context->records.read([&](const EngineRecords& rec) {
    const TUserInRoomInfo* u = rec.users.FindUserByID(user_id);
    return std::tuple{own_user(rec), u != nullptr ? std::optional(*u) : std::nullopt, uint32_t{rec.base_room.RoomID}};
  });
  show_line(*s.context,
            s.format->FormatRooAppNotifyHtml(html::RoomAppNotifyArgs{.user = ptr(user),
                                                                     .app_type = app_type,
                                                                     .app_topic = topic,
                                                                     .app_id = app_id,
                                                                     .item_id = item_id,
                                                                     .is_self = own.is(user_id),
                                                                     .is_self_room = room_id == current_room}),
            kKindNotice);
}

}  // namespace

void ShowWelcomeLines(const RoomServices& services, const std::vector<MessageHandler::WelcomeLine>& lines) {
  for (const MessageHandler::WelcomeLine& line : lines) {
    const auto sender = services.context->records.find_user(line.sender);
    show_line(*services.context,
              services.format->FormatPrivateChat(ptr(sender), nullptr, SafeHtml::FromEscaped(line.text), line.font,
                                                 kToMe),
              line.chat_type);
  }
}

void InstallRoomChatHandlers(MessageHandler& handler, const RoomServices& services) {
  const HandlerInstaller install(handler, services);
  // 242 shares the chat body and its handler.
  install(wire::CMD_CHAT_MESSAGE, on_chat);
  install(wire::CMD_TRANS_CHAT_MESSAGE, on_trans_chat);
  install(wire::CMD_NOTICE, on_notice);
  install(wire::CMD_HORN, on_horn);
  install(wire::CMD_HORN_MONEY, [](const RoomServices& s, wire::BodyReader r) {
    s.chat->set_horn_prices(r.i32(4), r.i32(8));
  });
  install(wire::CMD_HORN_ANS, on_horn_ans);
  install(wire::CMD_ROOM_MSG, on_room_msg);
  install(wire::CMD_ROOM_APP_NOTIFY, on_room_app_notify);
}

// ---------------------------------------------------------------- the senders

namespace {

constexpr size_t kChatHeader = 65;
constexpr size_t kNoticeHeader = 72;
constexpr size_t kHornHeader = 216;
constexpr size_t kSetRoomMsgHeader = 17;
constexpr uint8_t kKindTooFast = 4;
constexpr int kNoticeTypeRoom = 4;
constexpr int kNoticeTypeSystem = 5;

bool too_long(std::u16string_view text) { return text.size() * 2 > wire::kMaxTextBytes; }

// The own record, the room and the store's fonts, as a sender needs them.
struct SendView {
  TUserInRoomInfo me;
  common::TRoomInfo room;
};
SendView send_view(const EngineContext& context) {
  return context.records.read([](const EngineRecords& r) { return SendView{r.my_room, r.base_room}; });
}

TSysFontStyle store_font(const EngineContext& context, common::TFontType type) {
  auto store = context.config.load();
  return store ? store->FontStyle(type) : TSysFontStyle{};
}

bool room_forbids(const common::TRoomInfo& room, TRoomStateType state) { return common::get_bit(room.RoomState, state); }
bool can_speak(const TUserInRoomInfo& me) { return TUserManager::CheckUserState(&me, TUserStateType::usCanSpeak); }

// A chat or welcome body.
std::optional<std::vector<uint8_t>> chat_body(uint32_t id, uint8_t type, uint32_t sender, uint32_t receiver,
                                              const TSysFontStyle& font, std::u16string_view text) {
  wire::BodyWriter b(kChatHeader);
  b.u32(0, id);
  b.u8(4, type);
  b.u32(5, sender);
  b.u32(9, receiver);
  b.record(13, font);
  b.text(wire::TextForm::Len16, 63, text);
  return b.finish();
}

constexpr std::u16string_view kPreviewMark =
    u"<div style =\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; color:#ff0000;font-family:宋体;\">"
    u"预览：</font></div>";

}  // namespace

bool ClientEngine::SendChatMessage(uint32_t receiver_id, uint8_t chat_type, Text text) {
  auto fmt = format();
  if (!fmt || !chat_) return false;
  if (RefusesChatLine(*fmt, text)) return false;
  const SendView v = send_view(*context_);
  // The local echo tells why.
  if ((chat_type == kPublicToOne && room_forbids(v.room, TRoomStateType::rsNoPublicChat)) || !can_speak(v.me))
    return false;
  const uint32_t id = chat_type == kWelcome ? wire::CMD_WELCOME_MESSAGE : wire::CMD_CHAT_MESSAGE;
  const auto body = chat_body(id, chat_type, v.me.UserID, receiver_id,
                              store_font(*context_, common::TFontType::ftChat), text);
  if (!body) return false;
  const bool sent = SendRoomPack(*body);
  chat_->mark_sent(context_->clock().tick_ms());
  return sent;
}

bool ClientEngine::SendWelcomeMessage(uint32_t receiver_id, uint8_t chat_type, Text text, bool no_welcome_name) {
  auto fmt = format();
  if (!fmt) return false;
  const SendView v = send_view(*context_);
  if ((chat_type == kPublicToOne && room_forbids(v.room, TRoomStateType::rsNoPublicChat)) || !can_speak(v.me))
    return false;
  if (too_long(text)) {
    show_tip(*context_, *fmt, u"发送失败：内容过长！超750字节", kKindTooFast);
    return false;
  }
  const auto body = chat_body(wire::CMD_WELCOME_MESSAGE, chat_type, no_welcome_name ? 0 : uint32_t{v.me.UserID},
                              receiver_id, store_font(*context_, common::TFontType::ftWelCome), text);
  return body && SendRoomPack(*body);
}

// The pace and length a chat line must keep, with the tip that says why it
// does not go. The echo asks first, so a line that cannot go is never shown
// as said.
bool ClientEngine::RefusesChatLine(html::THtmlFormat& fmt, Text text) {
  if (chat_->too_soon(context_->clock().tick_ms(), RoomChatState::kChatGapMs)) {
    show_tip(*context_, fmt, u"文字消息发送过快，请休息一下！", kKindTooFast);
    return true;
  }
  if (too_long(text)) {
    show_tip(*context_, fmt, u"发送失败：内容过长超750字节！", kKindTooFast);
    return true;
  }
  return false;
}

bool ClientEngine::ShowMySendChat(uint8_t chat_type, uint32_t receiver_id, Text info) {
  auto fmt = format();
  if (!fmt || !chat_) return false;
  if (RefusesChatLine(*fmt, info)) return false;
  const auto [v, receiver] = context_->records.read([&](const EngineRecords& r) {
    const TUserInRoomInfo* u = r.users.FindUserByID(receiver_id);
    return std::pair{SendView{r.my_room, r.base_room}, u != nullptr ? std::optional(*u) : std::nullopt};
  });
  if (chat_type == kPublicToOne && TUserManager::CheckUserState(ptr(receiver), TUserStateType::usDisablePubChat)) {
    show_tip(*context_, *fmt, u"对方屏蔽公聊！", kKindTooFast);
    return false;
  }
  if (chat_type == kPrivate && TUserManager::CheckUserState(ptr(receiver), TUserStateType::usDisablePriChat)) {
    show_tip(*context_, *fmt, u"对方屏蔽私聊！", kKindTooFast);
    return false;
  }
  if (!can_speak(v.me)) {
    show_tip(*context_, *fmt, u"您被禁止发言", kKindTip);
    return false;
  }
  const SafeHtml text = UserText(info, chat_->emotion_prefix());
  const TSysFontStyle font = store_font(*context_, common::TFontType::ftChat);
  SafeHtml line;
  switch (chat_type) {
    case kPublicToOne:
    case kPublicToAll:
      if (room_forbids(v.room, TRoomStateType::rsNoPublicChat)) {
        show_tip(*context_, *fmt, u"本房间禁止公聊", kKindTip);
        return false;
      }
      line = chat_type == kPublicToOne ? fmt->FormatPublicChat(nullptr, ptr(receiver), text, font, kFromMe)
                                       : fmt->FonrmatPublicToAllChat(nullptr, text, font, kFromMe);
      break;
    case kPrivate:
      if (room_forbids(v.room, TRoomStateType::rsNoPrivateChat)) {
        show_tip(*context_, *fmt, u"本房间禁止私聊", kKindTip);
        return false;
      }
      line = fmt->FormatPrivateChat(nullptr, ptr(receiver), text, font, kFromMe);
      break;
    default:
      return false;
  }
  show_line(*context_, line, kKindPrivate);
  return true;
}

void ClientEngine::SendNotice(uint8_t info_type, Text html_text, bool is_default_font, bool test) {
  auto fmt = format();
  if (!fmt || !chat_) return;
  const uint32_t now = context_->clock().tick_ms();
  if (chat_->too_soon(now, RoomChatState::kNoticeGapMs)) {
    show_tip(*context_, *fmt, u"公告发送过快，请休息一下！", kKindTooFast);
    return;
  }
  chat_->mark_sent(now);
  if (too_long(html_text)) {
    show_tip(*context_, *fmt, u"发送失败：内容过长！超750字节", kKindTooFast);
    return;
  }
  TSysFontStyle font{};
  if (is_default_font) {
    font.FontName = u"宋体";
    font.FontSize = 14;
  } else {
    font = store_font(*context_, common::TFontType::ftNotice);
  }
  const SendView v = send_view(*context_);
  const bool hidden = v.me.State.OnLineState.raw() == uint8_t(TOnlineState::osHide);
  const uint32_t ip = room_server_ip();
  const uint16_t port = room_server_port();

  if (test) {
    const SafeHtml text = UserText(html_text, chat_->emotion_prefix());
    SafeHtml line;
    if (info_type == kNoticeTypeRoom) {
      line = fmt->FormatRoomNoticeHtml(&v.me, text, font, hidden);
    } else if (info_type == kNoticeTypeSystem) {
      line = fmt->FormatSysNoticeHtml(html::SysNoticeArgs{.text = text,
                                                          .font = font,
                                                          .room_id = static_cast<int32_t>(uint32_t{v.room.RoomID}),
                                                          .room_ip = ip,
                                                          .room_port = port});
    } else {
      line = fmt->FormatTipHtml(text);
    }
    if (!line.empty()) show_line(*context_, SafeHtml::FromEscaped(std::u16string(kPreviewMark)) + line, info_type);
    return;
  }

  wire::BodyWriter b(kNoticeHeader);
  b.u32(0, wire::CMD_NOTICE);
  b.u8(4, info_type);
  b.u32(5, v.me.UserID);
  b.boolean(9, hidden);
  b.u32(10, v.room.RoomID);
  b.u32(14, ip);
  b.u16(18, port);
  b.record(20, font);
  b.text(wire::TextForm::Len16, 70, html_text);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

void ClientEngine::SendHorn(uint8_t info_type, bool b_room_id, Text html_text) {
  auto fmt = format();
  if (!fmt) return;
  if (too_long(html_text)) {
    show_tip(*context_, *fmt, u"发送失败：内容过长！<=750字符", kKindTooFast);
    return;
  }
  const SendView v = send_view(*context_);
  wire::BodyWriter b(kHornHeader);
  b.u32(0, wire::CMD_HORN);
  b.u8(4, info_type);
  b.u32(5, v.me.UserID);
  b.fixed_text(9, kNickUnits, v.me.NickName.str());
  b.u8(51, v.me.UserLevel.raw());
  b.u8(52, v.me.State.SpecialLevel.raw());
  if (b_room_id) {
    b.u32(53, v.room.RoomID);
    b.fixed_text(57, kNickUnits, v.room.RoomName.str());
    b.u32(99, room_server_ip());
    b.u16(103, room_server_port());
  }
  b.u16(105, static_cast<uint16_t>(int32_t{v.room.ExtInfo.AreaID}));
  b.record(163, store_font(*context_, common::TFontType::ftHorn));
  b.boolean(213, v.me.State.OnLineState.raw() == uint8_t(TOnlineState::osHide));
  b.text(wire::TextForm::Len16, 214, html_text);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

void ClientEngine::SendSetRoomMsg(Text msg, uint8_t type) {
  auto fmt = format();
  if (!fmt) return;
  if (too_long(msg)) {
    show_tip(*context_, *fmt, u"发送失败：内容过长超过750字节！", kKindTooFast);
    return;
  }
  const TUserInRoomInfo me = context_->records.read([](const EngineRecords& r) { return r.my_room; });
  wire::BodyWriter b(kSetRoomMsgHeader);
  b.u32(0, wire::CMD_SET_ROOM_MSG);
  b.u32(4, me.UserID);
  b.u32(8, me.SessionID);
  b.u8(12, type);
  b.text(wire::TextForm::Len32, 13, msg);
  if (auto bytes = b.finish()) SendRoomPack(*bytes);
}

void ClientEngine::GetHornMoney(int32_t& s_horn_money, int32_t& l_horn_money) {
  s_horn_money = chat_ ? chat_->small_horn_price() : 0;
  l_horn_money = chat_ ? chat_->large_horn_price() : 0;
}

void ClientEngine::ShowTips(Text tip) {
  if (auto fmt = format()) show_tip(*context_, *fmt, tip, kKindTip);
}

}  // namespace engine
