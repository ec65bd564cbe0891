// The demo room's answers to a manager: a member's money (113), muting and
// rights (228), a member handed to mic 1, queued, moved or put first (214),
// kicks
// (225), the room's switches (119) and lock (46), manager batches (247, 248),
// relay rooms (280, 270), and the HTTP lookups the administration windows
// read (managers, addresses, relay rooms, the unban page). A muted member
// asks the manager why, once, and thanks him when allowed again; a member
// made a temporary manager says thanks; one allowed horns blows one.

#include <algorithm>

#include "tests/peer/Builders.h"
#include "tests/peer/Demo.h"
#include "tests/peer/EconomyBuilders.h"

namespace fakepeer {

namespace {

constexpr uint32_t kManageUser = 228;
constexpr uint32_t kManageUserAns = 229;
constexpr uint32_t kKickUser = 225;
constexpr uint32_t kKickUserAns = 227;
constexpr uint32_t kChangeRoomState = 119;
constexpr uint32_t kChangeRoomStateAns = 120;
constexpr uint32_t kSetRoomLockState = 46;
constexpr uint32_t kBatchDeleteMng = 247;
constexpr uint32_t kBatchSetFRoomOwner = 248;
constexpr uint32_t kGetTransState = 280;
constexpr uint32_t kSetTransState = 270;
constexpr uint32_t kSetTransStateAns = 271;
constexpr uint32_t kGetUserMoney = 113;
constexpr uint32_t kSetUserMic = 214;
constexpr uint32_t kSetUserMicAns = 215;
constexpr uint8_t kSmtSetTo = 0;
constexpr uint8_t kSmtInsert = 1;
constexpr uint8_t kSmtMove = 2;
constexpr uint8_t kSmtPrepare = 3;
constexpr uint8_t kWaitPublic = 2;  // a member's mic state while queued
constexpr uint8_t kMicRefused = 2;  // 215: the member may not be put on a mic
constexpr uint32_t kLockedFlag = 0x2000;
constexpr uint8_t kDropOnly = 0;
constexpr auto kComeBack = std::chrono::seconds(30);  // rsLocked (flag 10)
constexpr uint8_t kSetTempMng = 0;
constexpr uint8_t kSetNoSpeak = 4;
constexpr uint8_t kUnSetNoSpeak = 5;
constexpr uint8_t kSetSendHorn = 6;

// A decimal id of 1 to 4294967295, else nothing.
std::optional<uint32_t> Id(const std::map<std::string, std::string>& q, const char* key) {
  const auto it = q.find(key);
  if (it == q.end() || it->second.empty() || it->second.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (const char c : it->second) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return uint32_t(v);
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
        c == '.') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Body Echo(const BodyView& body) {
  Body b(body.size());
  b.bytes(0, body.data());
  return b;
}

}  // namespace

bool DemoService::on_admin(uint32_t room_id, uint64_t connection, uint32_t command, const BodyView& body) {
  const std::optional<uint32_t> manager = user_of(connection);
  const auto to_all = [&](const Body& b) {
    for (const uint64_t c : listeners(room_id, connection)) answer(c, b);
  };
  switch (command) {
    case kSetUserMic: {  // +4 type, +9 the member, +13 mic or the queued member he goes before
      if (!manager) return true;
      const uint8_t type = body.u8(4);
      const uint32_t user = body.u32(9);
      const auto index = static_cast<int32_t>(body.u32(13));
      SetUserMicNotify line{.type = type, .manager = *manager, .user = user, .index = index};
      std::vector<Body> out;
      bool refused = false;
      {
        std::lock_guard lock(mutex_);
        std::vector<uint32_t>& queue = mic_queue_locked(room_id);
        const auto at = [&](uint32_t id) { return std::find(queue.begin(), queue.end(), id); };
        if (type == kSmtSetTo) {
          // Mic 1 takes a member with a stream of his own; the others do not
          // send, and the service says so.
          const DemoMedia* stream = stream_of(user);
          const auto scene = mic_scenes_.find(room_id);
          refused = stream == nullptr || scene == mic_scenes_.end() || scene->second.closed;
          if (!refused) {
            const uint32_t holder = scene->second.holder;
            if (holder != 0) out.push_back(user_down_mic({.user = holder, .which = 1}));
            scene->second.holder = user;
            line.mic = mic_record(1, user, *stream, true);
            if (at(user) != queue.end()) queue.erase(at(user));
          }
        } else if (type == kSmtInsert || type == kSmtMove || type == kSmtPrepare) {
          if (at(user) != queue.end()) queue.erase(at(user));
          // Before the member picked in the list (the head for 准备接麦);
          // last when he is no longer queued.
          const auto before = type == kSmtPrepare ? queue.begin() : at(static_cast<uint32_t>(index));
          queue.insert(before, user);
          if (type == kSmtPrepare) line.index = 0;
        }
        line.queue = queue;
      }
      answer(connection, command_body(kSetUserMicAns, 5).u8(4, refused ? kMicRefused : 0));
      if (refused) return true;
      out.push_back(set_user_mic_notify(line));
      for (const uint64_t c : listeners(room_id, connection)) {
        for (const Body& b : out) answer(c, b);
      }
      return true;
    }
    case kManageUser: {
      if (!manager) return true;
      const uint8_t type = body.u8(4);
      const uint32_t user = body.u32(13);
      answer(connection, command_body(kManageUserAns, 9).u32(4, user).u8(8, 0));
      to_all(manage_user_notify({.type = type, .manager = *manager, .user = user}));
      // The member's own words, privately to the manager.
      std::u16string said;
      {
        std::lock_guard lock(mutex_);
        if (type == kSetNoSpeak && muted_.insert({room_id, user}).second) said = u"为什么禁止我发言？";
        if (type == kUnSetNoSpeak && muted_.erase({room_id, user}) != 0) said = u"谢谢管理员";
      }
      if (type == kSetTempMng) said = u"谢谢提拔";
      if (type == kSetSendHorn) {
        // Allowed horns: the member blows one at once.
        std::optional<RoomUser> member;
        {
          std::lock_guard lock(mutex_);
          for (const RoomUser& m : members_now(room_id)) {
            if (m.user_id == user) member = m;
          }
        }
        const DemoRoom* r = find_room(room_id);
        if (member && r != nullptr) {
          to_all(horn({.sender = member->user_id,
                       .sender_nick = member->nick,
                       .sender_level = member->level,
                       .room_id = room_id,
                       .room_name = r->room.name,
                       .room_server = {"127.0.0.1", service_.port(room(std::to_string(room_id)))},
                       .area_id = uint16_t(r->room.area_id),
                       .text = u"谢谢管理员，我也来吹个喇叭！"}));
        }
      }
      if (!said.empty()) {
        answer(connection, chat_line({.chat_type = 3, .sender = user, .receiver = *manager, .text = said}));
      }
      return true;
    }
    case kKickUser: {
      if (!manager) return true;
      const uint8_t type = body.u8(4);
      const uint32_t user = body.u32(13);
      answer(connection, command_body(kKickUserAns, 9).u32(4, user).u8(8, 0));
      to_all(kick_user_notify({.type = type, .manager = *manager, .user = user}));
      if (type != kDropOnly) {
        // Banned: listed on the unban page until a manager lifts it.
        std::lock_guard lock(mutex_);
        banned_.insert({room_id, user});
      }
      // A member only put out (not banned) comes back 30 s later.
      if (type == kDropOnly) {
        std::optional<RoomUser> back;
        {
          std::lock_guard lock(mutex_);
          for (const RoomUser& m : members_now(room_id)) {
            if (m.user_id == user) back = m;
          }
          if (back) {
            const auto due = std::chrono::steady_clock::now() + kComeBack;
            for (const uint64_t c : listeners_locked(room_id)) pending_.push_back({due, c, user_enter({.user = *back})});
          }
        }
        wake_.notify_all();
      }
      return true;
    }
    case kChangeRoomState: {
      if (!manager) return true;
      const uint32_t state = body.u32(12);
      const int32_t gifts = body.i32(16);
      std::u16string password;
      {
        std::lock_guard lock(mutex_);
        // The lock is the service's own: a switch change never sets it.
        const uint32_t locked = room_state_locked(room_id) & kLockedFlag;
        room_states_[room_id] = (state & ~kLockedFlag) | locked;
        password = lock_passwords_[room_id];
      }
      answer(connection, command_body(kChangeRoomStateAns, 5).u8(4, 0));
      uint32_t now = 0;
      {
        std::lock_guard lock(mutex_);
        now = room_states_[room_id];
      }
      to_all(change_room_state_notify({.changer = *manager, .room_state = now, .gift_count = gifts, .password = password}));
      return true;
    }
    case kSetRoomLockState: {
      if (!manager) return true;
      const bool lock_it = body.u8(76) != 0;
      const std::u16string password = body.utf16(12, 32);
      uint32_t now = 0;
      {
        std::lock_guard lock(mutex_);
        uint32_t& state = room_state_locked(room_id);
        state = lock_it ? (state | kLockedFlag) : (state & ~kLockedFlag);
        if (lock_it) {
          lock_passwords_[room_id] = password;
        } else {
          lock_passwords_.erase(room_id);
        }
        now = state;
      }
      to_all(change_room_state_notify({.changer = *manager, .room_state = now, .password = lock_it ? password : u""}));
      return true;
    }
    case kBatchDeleteMng:
    case kBatchSetFRoomOwner:
      if (manager) to_all(Echo(body));
      return true;
    case kGetTransState: {
      if (!manager) return true;
      std::vector<TransState> items;
      {
        std::lock_guard lock(mutex_);
        for (const auto& [relay, state] : relays_[room_id]) items.push_back({relay, state});
      }
      // Two pages: the client merges them.
      const size_t half = items.size() / 2;
      answer(connection, trans_state_ans({.user = *manager,
                                          .pages = 2,
                                          .page = 1,
                                          .items = std::vector<TransState>(items.begin(), items.begin() + half)}));
      answer(connection, trans_state_ans({.user = *manager,
                                          .pages = 2,
                                          .page = 2,
                                          .items = std::vector<TransState>(items.begin() + half, items.end())}));
      return true;
    }
    case kSetTransState: {
      if (!manager) return true;
      const uint32_t relay = body.u32(8);
      const uint8_t state = body.u8(12);
      {
        std::lock_guard lock(mutex_);
        if (state == 0) {
          relays_[room_id].erase(relay);
        } else {
          relays_[room_id][relay] = 1;
        }
      }
      answer(connection, command_body(kSetTransStateAns, 10).u32(4, relay).u8(8, state).u8(9, 1));
      return true;
    }
    case kGetUserMoney: {
      if (!manager) return true;
      const uint32_t user = body.u32(12);
      int64_t money = 0;
      {
        std::lock_guard lock(mutex_);
        if (user == *manager) {
          const auto it = room_clients_.find(connection);
          if (it != room_clients_.end()) money = it->second.money;
        } else {
          for (const RoomUser& m : members_now(room_id)) {
            if (m.user_id == user) money = m.money;
          }
        }
      }
      answer(connection, user_money_ans({.user = user, .money = money}));
      return true;
    }
    default:
      return false;
  }
}

std::vector<uint32_t>& DemoService::mic_queue_locked(uint32_t room_id) {
  const auto it = mic_queues_.find(room_id);
  if (it != mic_queues_.end()) return it->second;
  std::vector<RoomUser> queued;
  for (const RoomUser& m : members_now(room_id)) {
    if (m.mic_state == kWaitPublic) queued.push_back(m);
  }
  std::stable_sort(queued.begin(), queued.end(),
                   [](const RoomUser& a, const RoomUser& b) { return a.mic_order < b.mic_order; });
  std::vector<uint32_t>& queue = mic_queues_[room_id];
  for (const RoomUser& m : queued) queue.push_back(m.user_id);
  return queue;
}

std::vector<uint64_t> DemoService::listeners_locked(uint32_t room_id) const {
  std::vector<uint64_t> out;
  for (const auto& [connection, client] : room_clients_) {
    if (client.listed && client.room_id == room_id) out.push_back(connection);
  }
  return out;
}

uint32_t& DemoService::room_state_locked(uint32_t room_id) {
  const auto it = room_states_.find(room_id);
  if (it != room_states_.end()) return it->second;
  const DemoRoom* r = find_room(room_id);
  return room_states_[room_id] = r != nullptr ? r->room.room_state : 0;
}

std::optional<std::u16string> DemoService::lock_password(uint32_t room_id) const {
  std::lock_guard lock(mutex_);
  const auto it = lock_passwords_.find(room_id);
  if (it == lock_passwords_.end()) return std::nullopt;
  return it->second;
}

void DemoService::install_admin_routes() {
  // Two relay rooms of the first live room; 7101 is free, 7102 bound, 7103
  // not a relay room, any other id absent.
  for (const DemoRoom& r : data_.rooms) {
    if (r.room.room_type == 1) {
      std::lock_guard lock(mutex_);
      relays_[r.room.room_id] = {{7201, 1}, {7202, 0}};
    }
  }
  http_.put_route("/WriteJsonResponse.aspx", [managers = data_.room_managers](
                                                const std::map<std::string, std::string>& q) -> std::optional<std::string> {
    const auto category = q.find("Category");
    if (category == q.end()) return std::nullopt;
    if (category->second == "1") {
      // The managers (six unless the run asks for more) and two vice owners.
      std::string body = "[";
      body.reserve(managers * 56 + 128);
      const char* names[] = {"管理甲", "管理乙", "管理丙", "管理丁", "管理戊", "管理己"};
      for (size_t i = 0; i < managers; ++i) {
        const std::string name = i < 6 ? std::string(names[i]) : "管理" + std::to_string(i + 1);
        body += std::string(i ? "," : "") + R"({"Type":12,"UserName":")" + name + R"(","UserID":)" +
                std::to_string(8101 + i) + "}";
      }
      body += std::string(managers ? "," : "") + R"({"Type":3,"UserName":"副室甲","UserID":8201},{"Type":3,"UserName":"副室乙","UserID":8202}])";
      return body;
    }
    if (category->second == "2") return std::string(R"([{"Address":"演示省 演示市 本地网络"}])");
    return std::nullopt;
  });
  http_.put_route("/TransStateReq.aspx", [this](const std::map<std::string, std::string>& q) -> std::optional<std::string> {
    const auto id = q.find("LiveRoomID");
    if (id == q.end()) return std::nullopt;
    uint32_t room = 0;
    try {
      room = static_cast<uint32_t>(std::stoul(id->second));
    } catch (const std::exception&) {
      return std::string("[]");
    }
    std::string body = "[";
    std::lock_guard lock(mutex_);
    bool first = true;
    for (const auto& [relay, state] : relays_[room]) {
      body += std::string(first ? "" : ",") + R"({"TransRoomID":")" + std::to_string(relay) + R"(","RoomName":"转播间)" +
              std::to_string(relay) + R"(","State":)" + std::to_string(state) + "}";
      first = false;
    }
    return body + "]";
  });
  http_.put_route("/RoomInfoReq.aspx", [](const std::map<std::string, std::string>& q) -> std::optional<std::string> {
    const auto id = q.find("TransRoomID");
    if (id == q.end()) return std::nullopt;
    if (id->second == "7101") return std::string(R"([{"RoomID":7101,"RoomName":"转播一号","IsExist":1,"IsTransRoom":1,"IsBind":0}])");
    if (id->second == "7102") return std::string(R"([{"RoomID":7102,"RoomName":"转播二号","IsExist":1,"IsTransRoom":1,"IsBind":1}])");
    if (id->second == "7103") return std::string(R"([{"RoomID":7103,"RoomName":"普通房间","IsExist":1,"IsTransRoom":0,"IsBind":0}])");
    return std::string(R"([{"RoomID":0,"RoomName":"","IsExist":0,"IsTransRoom":0,"IsBind":0}])");
  });
  http_.put_route("/DeblockInfo.aspx", [this](const std::map<std::string, std::string>& q) -> std::optional<std::string> {
    // The room's bans with a "解封" link each; the password hash goes back
    // in the links only, never into the text.
    const std::optional<uint32_t> room = Id(q, "RoomID");
    const std::optional<uint32_t> manager = Id(q, "userId");
    if (!room || !manager) return std::string("<html><body>参数错误</body></html>");
    const auto pass = q.find("userpass");
    const std::string query = "RoomID=" + std::to_string(*room) + "&amp;userId=" + std::to_string(*manager) +
                              "&amp;userpass=" + PercentEncoded(pass == q.end() ? std::string() : pass->second);
    std::string done;
    std::vector<std::pair<uint32_t, const char*>> rows;
    {
      std::lock_guard lock(mutex_);
      if (const auto lifted = Id(q, "unban")) {
        const auto due = std::chrono::steady_clock::now();
        if (muted_.erase({*room, *lifted}) != 0) {
          // The member may speak again, as after "允许发言".
          for (const uint64_t c : listeners_locked(*room)) {
            pending_.push_back({due, c, manage_user_notify({.type = kUnSetNoSpeak, .manager = *manager, .user = *lifted})});
          }
          done = "已解除 " + std::to_string(*lifted) + " 的禁言";
        }
        if (banned_.erase({*room, *lifted}) != 0) {
          // A banned member may come in again: he does at once.
          for (const RoomUser& m : members_now(*room)) {
            if (m.user_id != *lifted) continue;
            for (const uint64_t c : listeners_locked(*room)) pending_.push_back({due, c, user_enter({.user = m})});
          }
          done = "已解除 " + std::to_string(*lifted) + " 的封禁";
        }
        wake_.notify_all();
      }
      for (const auto& [r, user] : muted_) {
        if (r == *room) rows.emplace_back(user, "禁言");
      }
      for (const auto& [r, user] : banned_) {
        if (r == *room) rows.emplace_back(user, "封禁");
      }
    }
    std::string page = "<html><head><meta charset=\"utf-8\"><title>解封</title></head><body><h3>房间 " +
                       std::to_string(*room) + " 的封禁列表</h3>";
    if (!done.empty()) page += "<p>" + done + "</p>";
    page += "<table border=\"1\"><tr><th>账号</th><th>方式</th><th>操作</th></tr>";
    for (const auto& [user, how] : rows) {
      page += "<tr><td>" + std::to_string(user) + "</td><td>" + how + "</td><td><a id=\"unban" + std::to_string(user) +
              "\" href=\"DeblockInfo.aspx?" + query + "&amp;unban=" + std::to_string(user) + "\">解封</a></td></tr>";
    }
    if (rows.empty()) page += "<tr><td colspan=\"3\">没有封禁的用户</td></tr>";
    return page + "</table></body></html>";
  });
}

}  // namespace fakepeer
