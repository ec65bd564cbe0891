#include "tests/peer/ScriptFile.h"

#include "tests/peer/Builders.h"
#include "tests/peer/EconomyBuilders.h"

#include <fstream>
#include <optional>
#include <stdexcept>

namespace fakepeer {
namespace {

using json = nlohmann::json;

constexpr Millis kDefaultRunLimit{60000};

[[noreturn]] void bad(const std::string& what) {
  throw std::runtime_error(what);
}

template <typename F>
auto at_path(const std::string& path, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

int64_t number(const json& v, const PortOf& port_of) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (s.rfind("port:", 0) == 0) return port_of(s.substr(5));
  }
  bad("expected a number or \"port:ROLE\", got " + v.dump());
}

template <typename T>
void take(const json& j, const char* key, T& out, const PortOf& port_of) {
  if (!j.contains(key)) return;
  const json& v = j.at(key);
  at_path(key, [&] {
    if constexpr (std::is_same_v<T, std::u16string>) {
      out = utf16_from_utf8(v.get<std::string>());
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
      out = number(v, port_of) != 0;
    } else {
      out = T(number(v, port_of));
    }
  });
}

Address address(const json& j, const PortOf& p) {
  Address a;
  take(j, "ip", a.ip, p);
  take(j, "port", a.port, p);
  return a;
}

uint32_t bits(const json& j, const PortOf& p) {
  uint32_t v = 0;
  if (j.contains("state_data")) v = uint32_t(number(j.at("state_data"), p));
  if (j.contains("state_bits")) {
    for (const auto& n : j.at("state_bits")) v |= state_bits({int(n.get<int>())});
  }
  return v;
}

}  // namespace

HallUser hall_user_from_json(const json& j, const PortOf& p) {
  HallUser u;
  take(j, "user_id", u.user_id, p);
  take(j, "level", u.level, p);
  take(j, "session", u.session, p);
  take(j, "money", u.money, p);
  take(j, "tick", u.tick, p);
  take(j, "face", u.face, p);
  take(j, "is_mark", u.is_mark, p);
  take(j, "nick", u.nick, p);
  take(j, "password", u.password, p);
  take(j, "mark", u.mark, p);
  return u;
}

RoomUser room_user_from_json(const json& j, const PortOf& p) {
  RoomUser u;
  take(j, "user_id", u.user_id, p);
  take(j, "session", u.session, p);
  take(j, "level", u.level, p);
  take(j, "nick", u.nick, p);
  take(j, "head", u.head, p);
  take(j, "money", u.money, p);
  take(j, "tick", u.tick, p);
  take(j, "week_star", u.week_star, p);
  take(j, "mic_state", u.mic_state, p);
  take(j, "special_level", u.special_level, p);
  take(j, "mng_level", u.mng_level, p);
  take(j, "consume_star", u.consume_star, p);
  u.state_data = bits(j, p);
  take(j, "mic_order", u.mic_order, p);
  take(j, "online_state", u.online_state, p);
  take(j, "seal_id", u.seal_id, p);
  take(j, "car_id", u.car_id, p);
  take(j, "ip", u.ip, p);
  return u;
}

RoomInfo room_info_from_json(const json& j, const PortOf& p) {
  RoomInfo r;
  take(j, "room_id", r.room_id, p);
  take(j, "port", r.port, p);
  take(j, "password", r.password, p);
  take(j, "name", r.name, p);
  take(j, "path", r.path, p);
  take(j, "owner", r.owner, p);
  take(j, "max_users", r.max_users, p);
  take(j, "area_id", r.area_id, p);
  take(j, "gift_count", r.gift_count, p);
  take(j, "room_state", r.room_state, p);
  return r;
}

FontStyle font_from_json(const json& j, const PortOf& p) {
  FontStyle f;
  take(j, "name", f.name, p);
  take(j, "size", f.size, p);
  take(j, "color", f.color, p);
  take(j, "bold", f.bold, p);
  take(j, "italic", f.italic, p);
  take(j, "underline", f.underline, p);
  return f;
}

namespace {

// ---- gifts and money, mics, administration, red envelopes

template <typename T>
std::vector<T> numbers(const json& j, const char* key, const PortOf& p) {
  std::vector<T> out;
  if (!j.contains(key)) return out;
  for (const auto& v : j.at(key)) out.push_back(T(number(v, p)));
  return out;
}

MicInfo mic_info(const json& j, const PortOf& p) {
  MicInfo m;
  take(j, "mic_id", m.mic_id, p);
  take(j, "user_id", m.user_id, p);
  take(j, "ct_ip", m.ct_ip, p);
  take(j, "cnc_ip", m.cnc_ip, p);
  take(j, "port", m.port, p);
  take(j, "mic_tick", m.mic_tick, p);
  take(j, "is_user_tick", m.is_user_tick, p);
  take(j, "is_open", m.is_open, p);
  return m;
}

// The builders of EconomyBuilders.h by name; nothing for another name.
std::optional<Body> economy_builder(const std::string& name, const json& a, const PortOf& p) {
  const json none = json::object();
  const auto sub = [&](const char* key) -> const json& { return a.contains(key) ? a.at(key) : none; };
  if (name == "send_gift_ans") {
    SendGiftAns x;
    take(a, "money", x.money, p);
    take(a, "tick", x.tick, p);
    take(a, "error", x.error, p);
    return send_gift_ans(x);
  }
  if (name == "gift_notify") {
    GiftNotify x;
    take(a, "sender", x.sender, p);
    take(a, "receiver", x.receiver, p);
    take(a, "hidden", x.hidden, p);
    take(a, "gift", x.gift, p);
    take(a, "this_count", x.this_count, p);
    take(a, "all_count", x.all_count, p);
    return gift_notify(x);
  }
  if (name == "gift_list_notify") {
    GiftListNotify x;
    take(a, "sender", x.sender, p);
    take(a, "hidden", x.hidden, p);
    take(a, "gift", x.gift, p);
    take(a, "this_count", x.this_count, p);
    x.receivers = numbers<uint32_t>(a, "receivers", p);
    x.all_counts = numbers<int32_t>(a, "all_counts", p);
    take(a, "count", x.count, p);
    return gift_list_notify(x);
  }
  if (name == "receive_gift") {
    ReceiveGift x;
    take(a, "sender", x.sender, p);
    take(a, "gift", x.gift, p);
    take(a, "count", x.count, p);
    take(a, "money", x.money, p);
    take(a, "tick", x.tick, p);
    take(a, "hidden", x.hidden, p);
    return receive_gift(x);
  }
  if (name == "bonus_info") {
    BonusInfo x;
    take(a, "winner", x.winner, p);
    take(a, "gift", x.gift, p);
    take(a, "hidden", x.hidden, p);
    take(a, "wins_10", x.wins_10, p);
    take(a, "wins_50", x.wins_50, p);
    take(a, "wins_500", x.wins_500, p);
    return bonus_info(x);
  }
  if (name == "runway") {
    Runway x;
    take(a, "sender", x.sender, p);
    take(a, "sender_level", x.sender_level, p);
    take(a, "receiver_level", x.receiver_level, p);
    take(a, "sender_name", x.sender_name, p);
    take(a, "receiver", x.receiver, p);
    take(a, "receiver_name", x.receiver_name, p);
    take(a, "gift_name", x.gift_name, p);
    take(a, "gift", x.gift, p);
    take(a, "count", x.count, p);
    if (a.contains("time_given")) x.time_given = a.at("time_given").get<double>();
    take(a, "word", x.word, p);
    take(a, "sender_hidden", x.sender_hidden, p);
    take(a, "receiver_hidden", x.receiver_hidden, p);
    take(a, "room_id", x.room_id, p);
    take(a, "room_name", x.room_name, p);
    return runway(x);
  }
  if (name == "seal_notify") {
    SealNotify x;
    take(a, "sender", x.sender, p);
    take(a, "receiver", x.receiver, p);
    take(a, "seal", x.seal, p);
    take(a, "action", x.action, p);
    return seal_notify(x);
  }
  if (name == "fire_notify") {
    FireNotify x;
    take(a, "sender", x.sender, p);
    take(a, "own_money", x.own_money, p);
    take(a, "hidden", x.hidden, p);
    take(a, "type", x.type, p);
    take(a, "amount", x.amount, p);
    take(a, "not_credited", x.not_credited, p);
    take(a, "count", x.count, p);
    return fire_notify(x);
  }
  if (name == "send_fire_ans") {
    SendFireAns x;
    take(a, "user", x.user, p);
    take(a, "money", x.money, p);
    take(a, "result", x.result, p);
    return send_fire_ans(x);
  }
  if (name == "room_app_notify") {
    RoomAppNotify x;
    take(a, "user", x.user, p);
    take(a, "room_id", x.room_id, p);
    take(a, "app_type", x.app_type, p);
    take(a, "app", x.app, p);
    take(a, "item", x.item, p);
    take(a, "topic", x.topic, p);
    return room_app_notify(x);
  }
  if (name == "user_money_ans") {
    UserMoneyAns x;
    take(a, "user", x.user, p);
    take(a, "money", x.money, p);
    take(a, "tick", x.tick, p);
    return user_money_ans(x);
  }
  if (name == "tick_to_money_ans") {
    TickToMoneyAns x;
    take(a, "user", x.user, p);
    take(a, "money", x.money, p);
    take(a, "tick", x.tick, p);
    take(a, "result", x.result, p);
    return tick_to_money_ans(x);
  }
  if (name == "public_mic_info") {
    return public_mic_info({.mic = mic_info(sub("mic"), p), .user = room_user_from_json(sub("user"), p)});
  }
  if (name == "my_up_mic") {
    MyUpMic x;
    take(a, "user", x.user, p);
    take(a, "state", x.state, p);
    x.mic = mic_info(sub("mic"), p);
    return my_up_mic(x);
  }
  if (name == "user_up_public_mic") {
    UserUpPublicMic x;
    take(a, "user", x.user, p);
    x.mic = mic_info(sub("mic"), p);
    return user_up_public_mic(x);
  }
  if (name == "wait_mic_order") {
    WaitMicOrder x;
    take(a, "user", x.user, p);
    take(a, "position", x.position, p);
    x.queue = numbers<uint32_t>(a, "queue", p);
    take(a, "count", x.count, p);
    return wait_mic_order(x);
  }
  if (name == "recv_private_mic_ans") {
    RecvPrivateMicAns x;
    take(a, "asked", x.asked, p);
    take(a, "requester", x.requester, p);
    take(a, "accepted", x.accepted, p);
    x.mic = mic_info(sub("mic"), p);
    return recv_private_mic_ans(x);
  }
  if (name == "user_private_mic") {
    UserPrivateMic x;
    take(a, "user", x.user, p);
    take(a, "state", x.state, p);
    return user_private_mic(x);
  }
  if (name == "p2p_mic_req") {
    P2PMicReq x;
    take(a, "inviting", x.inviting, p);
    take(a, "invited", x.invited, p);
    return p2p_mic_req(x);
  }
  if (name == "p2p_mic_open") {
    P2PMicOpen x;
    take(a, "first", x.first, p);
    take(a, "second", x.second, p);
    return p2p_mic_open(x);
  }
  if (name == "my_p2p_mic_info") {
    MyP2PMicInfo x;
    take(a, "user", x.user, p);
    x.mic = mic_info(sub("mic"), p);
    return my_p2p_mic_info(x);
  }
  if (name == "av_state_notify") {
    AVStateNotify x;
    take(a, "user", x.user, p);
    take(a, "state", x.state, p);
    take(a, "mic", x.mic, p);
    take(a, "audio", x.audio, p);
    take(a, "video", x.video, p);
    return av_state_notify(x);
  }
  if (name == "user_down_mic" || name == "my_down_mic") {
    UserDownMic x;
    if (name == "my_down_mic") x.command = cmd::kMyDownMic;
    take(a, "user", x.user, p);
    take(a, "which", x.which, p);
    return user_down_mic(x);
  }
  if (name == "set_user_mic_notify") {
    SetUserMicNotify x;
    take(a, "type", x.type, p);
    take(a, "manager", x.manager, p);
    take(a, "user", x.user, p);
    take(a, "index", x.index, p);
    x.mic = mic_info(sub("mic"), p);
    x.queue = numbers<uint32_t>(a, "queue", p);
    return set_user_mic_notify(x);
  }
  if (name == "set_user_public_mic_notify") {
    SetUserPublicMicNotify x;
    take(a, "type", x.type, p);
    take(a, "manager", x.manager, p);
    take(a, "user", x.user, p);
    take(a, "mic", x.mic, p);
    take(a, "mic_time", x.mic_time, p);
    take(a, "open", x.open, p);
    take(a, "managed", x.managed, p);
    return set_user_public_mic_notify(x);
  }
  if (name == "new_mic_order") return new_mic_order({.queue = numbers<uint32_t>(a, "queue", p)});
  if (name == "broad_mic_order_notify") {
    BroadMicOrderNotify x;
    take(a, "sender", x.sender, p);
    x.queue = numbers<uint32_t>(a, "queue", p);
    return broad_mic_order_notify(x);
  }
  if (name == "change_room_state_notify") {
    ChangeRoomStateNotify x;
    take(a, "changer", x.changer, p);
    take(a, "room_state", x.room_state, p);
    take(a, "gift_count", x.gift_count, p);
    take(a, "password", x.password, p);
    return change_room_state_notify(x);
  }
  if (name == "kick_user_notify" || name == "manage_user_notify") {
    uint8_t type = 0;
    uint32_t manager = 0, user = 0;
    take(a, "type", type, p);
    take(a, "manager", manager, p);
    take(a, "user", user, p);
    if (name == "kick_user_notify") return kick_user_notify({.type = type, .manager = manager, .user = user});
    return manage_user_notify({.type = type, .manager = manager, .user = user});
  }
  if (name == "trans_state_ans") {
    TransStateAns x;
    take(a, "user", x.user, p);
    take(a, "pages", x.pages, p);
    take(a, "page", x.page, p);
    for (const auto& i : sub("items").is_array() ? sub("items") : json::array()) {
      TransState t;
      take(i, "room_id", t.room_id, p);
      take(i, "state", t.state, p);
      x.items.push_back(t);
    }
    return trans_state_ans(x);
  }
  if (name == "send_hongbao_ans") {
    SendHongbaoAns x;
    take(a, "user", x.user, p);
    take(a, "money", x.money, p);
    take(a, "envelope", x.envelope, p);
    take(a, "kind", x.kind, p);
    take(a, "total", x.total, p);
    take(a, "shares", x.shares, p);
    take(a, "result", x.result, p);
    return send_hongbao_ans(x);
  }
  if (name == "hongbao_notify") {
    HongbaoNotify x;
    take(a, "envelope", x.envelope, p);
    take(a, "sender", x.sender, p);
    take(a, "total", x.total, p);
    take(a, "kind", x.kind, p);
    take(a, "shares", x.shares, p);
    take(a, "hidden", x.hidden, p);
    take(a, "text", x.text, p);
    return hongbao_notify(x);
  }
  if (name == "recive_hongbao_ans") {
    ReciveHongbaoAns x;
    take(a, "user", x.user, p);
    take(a, "amount", x.amount, p);
    take(a, "money", x.money, p);
    take(a, "kind", x.kind, p);
    take(a, "result", x.result, p);
    return recive_hongbao_ans(x);
  }
  if (name == "recive_hongbao_notify") {
    ReciveHongbaoNotify x;
    take(a, "user", x.user, p);
    take(a, "amount", x.amount, p);
    take(a, "kind", x.kind, p);
    take(a, "hidden", x.hidden, p);
    return recive_hongbao_notify(x);
  }
  return std::nullopt;
}

Body builder(const std::string& name, const json& a, const PortOf& p) {
  const json none = json::object();
  const auto sub = [&](const char* key) -> const json& { return a.contains(key) ? a.at(key) : none; };
  if (name == "im_proxy_ans") {
    return im_proxy_ans({.first = address(sub("first"), p),
                         .second = address(sub("second"), p),
                         .third = address(sub("third"), p)});
  }
  if (name == "login_im_ans") {
    LoginImAns x;
    take(a, "result", x.result, p);
    x.user = hall_user_from_json(sub("user"), p);
    x.server1 = address(sub("server1"), p);
    x.server2 = address(sub("server2"), p);
    take(a, "net_type", x.net_type, p);
    take(a, "version", x.version, p);
    take(a, "max_clients", x.max_clients, p);
    take(a, "installer_url", x.installer_url, p);
    return login_im_ans(x);
  }
  if (name == "im_shake_hands_ans") {
    ImShakeHandsAns x;
    take(a, "user_count", x.user_count, p);
    return im_shake_hands_ans(x);
  }
  if (name == "room_info_ans") {
    RoomInfoAns x;
    take(a, "room_id", x.room_id, p);
    take(a, "open", x.open, p);
    take(a, "needs_password", x.needs_password, p);
    for (const auto& s : sub("servers").is_array() ? sub("servers") : json::array()) {
      x.servers.push_back(address(s, p));
    }
    return room_info_ans(x);
  }
  if (name == "login_room_ans") {
    LoginRoomAns x;
    take(a, "result", x.result, p);
    x.user = room_user_from_json(sub("user"), p);
    x.room = room_info_from_json(sub("room"), p);
    return login_room_ans(x);
  }
  if (name == "user_list") {
    UserList x;
    take(a, "group_count", x.group_count, p);
    take(a, "group_index", x.group_index, p);
    for (const auto& u : sub("users").is_array() ? sub("users") : json::array())
      x.users.push_back(room_user_from_json(u, p));
    return user_list(x);
  }
  if (name == "chat_line") {
    ChatLine x;
    take(a, "command", x.command, p);
    take(a, "chat_type", x.chat_type, p);
    take(a, "sender", x.sender, p);
    take(a, "receiver", x.receiver, p);
    if (a.contains("font")) x.font = font_from_json(a.at("font"), p);
    take(a, "text", x.text, p);
    return chat_line(x);
  }
  if (name == "user_enter" || name == "user_info_update") {
    UserEnter x;
    if (name == "user_info_update") x.command = cmd::kUserInfoUpdate;
    x.user = room_user_from_json(sub("user"), p);
    return user_enter(x);
  }
  if (name == "user_exit" || name == "remove_user") {
    UserExit x;
    if (name == "remove_user") x.command = cmd::kRemoveUser;
    take(a, "user_id", x.user_id, p);
    take(a, "logout_type", x.logout_type, p);
    return user_exit(x);
  }
  if (name == "notice") {
    Notice x;
    take(a, "type", x.type, p);
    take(a, "sender", x.sender, p);
    take(a, "sender_hidden", x.sender_hidden, p);
    take(a, "room_id", x.room_id, p);
    if (a.contains("room_server")) x.room_server = address(a.at("room_server"), p);
    if (a.contains("font")) x.font = font_from_json(a.at("font"), p);
    take(a, "text", x.text, p);
    return notice(x);
  }
  if (name == "horn") {
    Horn x;
    take(a, "type", x.type, p);
    take(a, "sender", x.sender, p);
    take(a, "sender_nick", x.sender_nick, p);
    take(a, "sender_level", x.sender_level, p);
    take(a, "sender_special_level", x.sender_special_level, p);
    take(a, "room_id", x.room_id, p);
    take(a, "room_name", x.room_name, p);
    if (a.contains("room_server")) x.room_server = address(a.at("room_server"), p);
    take(a, "area_id", x.area_id, p);
    take(a, "gift_id", x.gift_id, p);
    take(a, "count", x.count, p);
    take(a, "receiver", x.receiver, p);
    take(a, "receiver_level", x.receiver_level, p);
    take(a, "receiver_special_level", x.receiver_special_level, p);
    take(a, "receiver_nick", x.receiver_nick, p);
    if (a.contains("font")) x.font = font_from_json(a.at("font"), p);
    take(a, "sender_hidden", x.sender_hidden, p);
    take(a, "text", x.text, p);
    return horn(x);
  }
  if (name == "room_msg") {
    RoomMsg x;
    take(a, "type", x.type, p);
    take(a, "text", x.text, p);
    return room_msg(x);
  }
  if (name == "trans_chat") {
    TransChat x;
    take(a, "source_room", x.source_room, p);
    take(a, "source_field", x.source_field, p);
    take(a, "source_room_name", x.source_room_name, p);
    take(a, "sender", x.sender, p);
    take(a, "sender_nick", x.sender_nick, p);
    take(a, "chat_type", x.chat_type, p);
    take(a, "receiver", x.receiver, p);
    if (a.contains("font")) x.font = font_from_json(a.at("font"), p);
    take(a, "text", x.text, p);
    return trans_chat(x);
  }
  if (auto b = economy_builder(name, a, p)) return *b;
  bad("no builder named '" + name + "'");
}

void write_field(Body& b, const json& f, const PortOf& p) {
  if (!f.is_array() || f.size() < 3) bad("a field is [type, offset, value], got " + f.dump());
  const auto type = f.at(0).get<std::string>();
  const auto offset = f.at(1).get<size_t>();
  const json& v = f.at(2);
  if (type == "u8")
    b.u8(offset, uint8_t(number(v, p)));
  else if (type == "u16")
    b.u16(offset, uint16_t(number(v, p)));
  else if (type == "u32")
    b.u32(offset, uint32_t(number(v, p)));
  else if (type == "i32")
    b.i32(offset, int32_t(number(v, p)));
  else if (type == "i64")
    b.i64(offset, number(v, p));
  else if (type == "f64")
    b.f64(offset, v.get<double>());
  else if (type == "ip")
    b.ip(offset, v.get<std::string>());
  else if (type == "port")
    b.port(offset, uint16_t(number(v, p)));
  else if (type == "text16")
    b.text16(offset, v.get<std::string>());
  else if (type == "text32")
    b.text32(offset, v.get<std::string>());
  else if (type == "text8")
    b.text8(offset, v.get<std::string>());
  else if (type == "textz")
    b.textz(offset, v.get<std::string>());
  else if (type == "utf16") {
    if (f.size() != 4) bad("a utf16 field is [\"utf16\", offset, units, text]");
    b.utf16(offset, v.get<size_t>(), f.at(3).get<std::string>());
  } else {
    bad("no field type '" + type + "'");
  }
}

size_t fixed_length(const json& f) {
  const auto type = f.at(0).get<std::string>();
  if (type == "u8") return 1;
  if (type == "u16" || type == "port") return 2;
  if (type == "u32" || type == "i32" || type == "ip") return 4;
  if (type == "i64" || type == "f64") return 8;
  if (type == "utf16") return f.at(2).get<size_t>() * 2;
  return 0;  // variable texts: the body grows to hold them
}

// The check of an expect step: the body's size and fields must equal these.
Step::Check check_from_json(const json& step, const PortOf& p) {
  if (!step.contains("size") && !step.contains("fields")) return nullptr;
  const size_t size = step.contains("size") ? step.at("size").get<size_t>() : 0;
  std::vector<std::pair<size_t, Bytes>> expected;
  if (step.contains("fields")) {
    for (const auto& f : step.at("fields")) {
      const auto offset = f.at(1).get<size_t>();
      Body one(offset + fixed_length(f));
      write_field(one, f, p);
      expected.emplace_back(offset, Bytes(one.data().begin() + std::ptrdiff_t(offset), one.data().end()));
    }
  }
  return [size, expected](const Record& r) -> std::string {
    if (size != 0 && r.body.size() != size) {
      return "size " + std::to_string(r.body.size()) + " instead of " + std::to_string(size);
    }
    for (const auto& [offset, bytes] : expected) {
      if (offset + bytes.size() > r.body.size() ||
          !std::equal(bytes.begin(), bytes.end(), r.body.begin() + std::ptrdiff_t(offset))) {
        return "the field at +" + std::to_string(offset) + " differs";
      }
    }
    return {};
  };
}

}  // namespace

json load_script_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) bad("cannot read " + file.string());
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    bad(file.string() + ": " + e.what());
  }
}

std::vector<std::string> script_roles(const json& doc) {
  std::vector<std::string> out;
  if (doc.contains("roles")) {
    for (const auto& [name, value] : doc.at("roles").items()) out.push_back(name);
  }
  return out;
}

Millis script_limit(const json& doc) {
  return doc.contains("limit_ms") ? Millis(doc.at("limit_ms").get<int64_t>()) : kDefaultRunLimit;
}

Body body_from_json(const json& j, const PortOf& p) {
  if (j.contains("builder")) {
    return builder(j.at("builder").get<std::string>(), j.contains("args") ? j.at("args") : json::object(), p);
  }
  Body b(j.at("size").get<size_t>());
  if (j.contains("cmd")) b.u32(0, uint32_t(number(j.at("cmd"), p)));
  if (j.contains("fields")) {
    size_t i = 0;
    for (const auto& f : j.at("fields")) {
      at_path("fields[" + std::to_string(i++) + "]", [&] { write_field(b, f, p); });
    }
  }
  return b;
}

Script script_from_json(const json& j, const PortOf& p, const std::string& fallback_name) {
  const json& steps = j.is_object() ? j.at("steps") : j;
  Script s(j.is_object() && j.contains("name") ? j.at("name").get<std::string>() : fallback_name);
  size_t i = 0;
  for (const auto& step : steps) {
    at_path("step " + std::to_string(++i), [&] {
      const auto limit =
          step.contains("limit_ms") ? Millis(step.at("limit_ms").get<int64_t>()) : kDefaultLimit;
      if (step.contains("expect")) {
        s.expect(uint32_t(number(step.at("expect"), p)), check_from_json(step, p), limit);
      } else if (step.contains("expect_close")) {
        s.expect_closed(limit);
      } else if (step.contains("send")) {
        const Body body = body_from_json(step.at("send"), p);
        const auto room_id = step.contains("room_id") ? uint32_t(number(step.at("room_id"), p)) : 0u;
        const int pieces = step.contains("pieces") ? step.at("pieces").get<int>() : 1;
        const auto after = step.contains("after_ms") ? Millis(step.at("after_ms").get<int64_t>()) : Millis(0);
        s.send_after(body.packet(room_id), after, pieces);
      } else if (step.contains("close")) {
        s.close();
      } else if (step.contains("delay_ms")) {
        s.delay(Millis(step.at("delay_ms").get<int64_t>()));
      } else {
        bad("a step needs one of expect, expect_close, send, close, delay_ms: " + step.dump());
      }
    });
  }
  return s;
}

void install_scripts(FakeService& service, const json& doc, const PortOf& p) {
  if (!doc.contains("roles")) return;
  for (const auto& [role, spec] : doc.at("roles").items()) {
    if (role == "http") continue;
    at_path("roles." + role, [&] {
      if (spec.contains("in_order")) {
        std::vector<Script> scripts;
        size_t i = 0;
        for (const auto& s : spec.at("in_order")) {
          ++i;
          scripts.push_back(at_path("in_order[" + std::to_string(i - 1) + "]", [&] {
            return script_from_json(s, p, role + " connection " + std::to_string(i));
          }));
        }
        service.scripts_in_order(role, std::move(scripts));
      }
      if (spec.contains("by_command")) {
        for (const auto& [command, s] : spec.at("by_command").items()) {
          const auto id = uint32_t(std::stoul(command));
          service.script_for_command(role, id, at_path("by_command." + command, [&] {
                                       return script_from_json(s, p, role + " on " + command);
                                     }));
        }
      }
      if (spec.contains("choice_limit_ms")) {
        service.set_choice_limit(role, Millis(spec.at("choice_limit_ms").get<int64_t>()));
      }
    });
  }
}

}  // namespace fakepeer
