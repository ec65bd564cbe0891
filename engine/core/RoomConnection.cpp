// Room entry, room login and reconnection: where the room is served
// (the hall's IM connection), the connect to the first reachable server of
// the answer, the shake and the login on the new connection, the login
// answer, logout, and the reconnection after a loss reported by the room
// connection's heartbeat thread.
//
// Threads: GetRoomInfo, LoginRoom and LogoutRoom run on the client's thread;
// the answers, resends and the server walk on the dispatch thread; the
// reconnection, the connects it makes and their OnSocketConnect on the
// heartbeat thread. The room-entry flags are decided under the handler's
// room mutex (with_state), which is never held across a Connect, a send or
// a sink call: each step decides under the lock, then acts without it.

#include "engine/core/RoomConnection.h"

#include <string.h>

#include <array>
#include <string>
#include <thread>

#include "common/GiftList.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/EngineLog.h"
#include "engine/core/IMSession.h"
#include "engine/core/RoomUsers.h"
#include "engine/html/HtmlFormat.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"
#include "engine/wire/Packet.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace engine {

// ---------------------------------------------------------------- the sink and its link

std::map<const RoomSocketLink*, int>& RoomSocketLink::depth() {
  // One map for each thread, so it needs no lock: a thread finds here just the deliveries it is
  // running itself, counted by link.
  thread_local std::map<const RoomSocketLink*, int> d;
  return d;
}

// Looks up with find rather than the index operator, so that asking about a link leaves no zero
// entry behind in the map.
int RoomSocketLink::own_depth() const {
  auto it = depth().find(this);
  return it == depth().end() ? 0 : it->second;
}

// Detaches the engine from its socket callbacks. Once owner_ is null, new deliveries find no
// engine; the wait then lasts until the ones already counted are over. With active_ at 3 and one
// of them on this thread, own is 1 and the wait ends when active_ has come down to 1.
void RoomSocketLink::cut() {
  {
    std::lock_guard lock(m_);
    owner_ = nullptr;
  }
  // A delivery on this very thread (a callback that tore the engine down)
  // cannot be waited for.
  const int own = own_depth();
  // The hour bounds a single wait, not the whole: the loop starts another for as long as the
  // condition is unmet. The condition takes m_ itself, so cut() must not hold it here.
  while (!platform::wait_pumping(
      [&] {
        std::lock_guard lock(m_);
        return active_ <= own;
      },
      std::chrono::hours(1))) {
  }
}

// Reading the owner and counting the delivery happen under one lock. Either cut() comes first and
// this delivery gets null, or the delivery is counted first and cut() waits for it. Splitting the
// two steps would let the engine go while a callback is entering it.
RoomSocketLink::Delivery::Delivery(RoomSocketLink& link) : link_(link) {
  std::lock_guard lock(link_.m_);
  owner_ = link_.owner_;
  if (owner_ != nullptr) {
    ++link_.active_;
    ++depth()[&link_];
  }
}

RoomSocketLink::Delivery::~Delivery() {
  // A delivery that found no owner was not counted, so there is nothing to take back. The pointer
  // is just compared here, as the engine may be gone already if a callback on this thread tore it
  // down.
  if (owner_ == nullptr) return;
  {
    std::lock_guard lock(link_.m_);
    --link_.active_;
  }
  // The entry goes with the outermost delivery, so the map does not grow and a later link at the
  // same address starts from zero. A callback nested in another brings the count from 2 to 1 and
  // keeps the entry.
  if (--depth()[&link_] == 0) depth().erase(&link_);
  // Wakes a cut() that waits for active_ to fall. It comes after the lock is released, because the
  // waiting side takes m_ to check the count.
  platform::notify_pumping();
}

// The delivery object lives until the return, so the engine stays counted as in use for the whole
// call. After cut() the answer is false. The generation passed along lets the engine tell events
// of a replaced connection from current ones.
bool RoomSocketSink::OnSocketConnect(int32_t err_code, const char16_t* err_desc, IClientSocket* socket) {
  RoomSocketLink::Delivery d(*link_);
  return d.owner() != nullptr && d.owner()->OnRoomSocketConnect(generation_, err_code, err_desc, socket);
}

bool RoomSocketSink::OnSocketRead(const void* buffer, uint16_t data_size, IClientSocket* socket) {
  RoomSocketLink::Delivery d(*link_);
  return d.owner() != nullptr && d.owner()->OnRoomSocketRead(generation_, buffer, data_size, socket);
}

bool RoomSocketSink::OnSocketClose(IClientSocket* socket, bool is_close_by_server) {
  RoomSocketLink::Delivery d(*link_);
  return d.owner() != nullptr && d.owner()->OnRoomSocketClose(generation_, socket, is_close_by_server);
}

void RoomSocketSink::OnReConnectRoom(uint8_t type) {
  RoomSocketLink::Delivery d(*link_);
  if (d.owner() != nullptr) d.owner()->OnReConnectRoom(generation_, type);
}

// ---------------------------------------------------------------- bodies and texts

namespace {

constexpr size_t kGetRoomInfoSize = 9;
constexpr size_t kLoginRoomAckSize = 8;
// The exchange and the logout: the id and two Cardinals.
constexpr size_t kTwoIdsSize = 12;
constexpr size_t kShakes = 3;
constexpr uint8_t kTipKind = 19;
// Where the answer's server table starts, and the size of one entry.
constexpr size_t kProxyTableAt = 10;
// Four bytes of address, two of port, and the rest copied byte by byte.
constexpr size_t kProxyEntrySize = 12;
constexpr size_t kLoginResultAt = 12;
constexpr size_t kOwnRecordAt = 13;
constexpr size_t kRoomRecordAt = 126;
constexpr size_t kUrlRoomAt = 8;
constexpr size_t kUrlTextAt = 12;
constexpr size_t kUrlUnits = 101;

using Proxies = std::array<RoomProxyEntry, MessageHandler::kProxyEntries>;

// explicit_bzero, because a plain memset on a body that is not read again may be removed by the
// optimiser, leaving the passwords in memory.
void wipe(common::TLoginRoom& body) { explicit_bzero(&body, sizeof body); }

// Lays out three 32-bit values at offsets 0, 4 and 8, which fill the 12 bytes exactly. If the
// writer yields no body, nothing is sent.
void send_two_ids(ClientEngine& engine, uint32_t id, uint32_t first, uint32_t second) {
  wire::BodyWriter b(kTwoIdsSize);
  b.u32(0, id);
  b.u32(4, first);
  b.u32(8, second);
  if (auto bytes = b.finish()) engine.SendRoomPack(*bytes);
}

void hall_login_failed(EngineContext& context, std::u16string_view text) {
  // A string_view need not end in a zero, while the sink takes a bare pointer; the copy supplies
  // the terminator and outlives the call.
  const std::u16string copy(text);
  context.hall_sink.call([&](IClientHallViewSink& s) { s.RoomLoginFailed(copy.c_str()); });
}

}  // namespace

// Codes count from 1 and the table from 0: code 3 picks index 2, the text for a full room. Code 0
// and anything above 6 give an empty view, which hall_login_failed passes on as an empty string.
std::u16string_view RoomLoginErrorText(uint8_t code) {
  static constexpr std::array<std::u16string_view, 6> kTexts = {u"账号或密码错误", u"账号禁止登录", u"房间人数已满",
                                                                u"房间密码错误",   u"等级不够",     u"房间已锁"};
  if (code >= 1 && code <= kTexts.size()) return kTexts[code - 1];
  return {};
}

// ---------------------------------------------------------------- handlers

void ClientEngine::InstallRoomHandlers() {
  // The handler is stopped before anything of the engine goes, so the table
  // may hold the engine's address; each call holds a reference, as a sink
  // inside it may drop the client's last one.
  MessageHandler& h = *handler_;
  const auto held = [this](auto call) {
    return [this, call](std::span<const uint8_t> b) {
      // If hold() gives no reference, the body is dropped without reaching the handler method.
      if (const auto self = hold()) call(b);
    };
  };
  h.SetHandler(wire::CMD_GET_ROOM_INFO_ANS, held([this](auto b) { OnGetRoomInfoAns(b); }));
  h.SetHandler(wire::CMD_LOGIN_ROOM_ANS, held([this](auto b) { OnLoginRoomAns(b); }));
  h.SetHandler(wire::CMD_LOGOUT_ROOM_ANS, held([this](auto b) { OnLogoutRoomAns(b); }));
  h.SetHandler(wire::CMD_NET_DELAY, held([this](auto b) { OnNetDelay(b); }));
  h.SetHandler(wire::CMD_ROOM_RTMP_URL, held([this](auto b) { OnRoomUrl(b, false); }));
  h.SetHandler(wire::CMD_ROOM_WEB_URL, held([this](auto b) { OnRoomUrl(b, true); }));
}

// Takes the server table from the answer and connects to the first entry that accepts. It sends no
// login itself: that follows from OnRoomSocketConnect, which asks for the password or resends a
// stored login.
void ClientEngine::OnGetRoomInfoAns(std::span<const uint8_t> body) {
  auto h = handler();
  if (!h) return;
  wire::BodyReader r(body);
  const uint32_t room_id = r.u32(4);
  const bool open = r.boolean(8);
  const bool needs_password = r.boolean(9);
  Proxies proxies{};
  for (size_t i = 0; i < proxies.size(); ++i) {
    // Entry 2, for example, starts at 10 + 2 * 12 = 34: its address is at 34, its port at 38 and
    // the remaining bytes from 40.
    const size_t at = kProxyTableAt + i * kProxyEntrySize;
    proxies[i].ip = r.u32(at);
    proxies[i].port = r.u16(at + 4);
    for (size_t k = 0; k < proxies[i].rest.size(); ++k) proxies[i].rest[k] = r.u8(at + 6 + k);
  }

  h->with_state([&](MessageHandler::RoomState& s) {
    // Must be cleared before the connect below. Left set while is_in_room holds, it would make
    // OnRoomSocketConnect send a proxy exchange for the old session instead of going on to a
    // login.
    s.is_time_out = false;
    s.room_info_getting = false;
    s.room_logining = false;
    s.logining_tick = 0;
    // A closed room leaves the stored table and password flag as they were, so a reconnection
    // still has the previous servers to walk.
    if (open) {
      s.proxies = proxies;
      s.room_need_pwd = needs_password;
    }
  });
  if (!open) {
    hall_login_failed(*context_, u"房间未开启");
    return;
  }
  // Stored ahead of the login, since OnRoomUrl drops addresses whose room differs from this id.
  context_->records.write([&](EngineRecords& rec) { rec.base_room.RoomID = room_id; });

  auto socket = context_->room_socket.load();
  // Without a room socket the result is -1, the same as when no entry could be reached.
  const int at = socket ? ConnectFirstEntry(proxies, *socket, room_generation()) : -1;
  if (at >= 0) {
    h->with_state([&](MessageHandler::RoomState& s) { s.proxy_index = static_cast<uint32_t>(at); });
    DoSetRoomInfo(proxies[at].ip, proxies[at].port);
    return;
  }
  // A reconnection that started meanwhile reports for itself.
  if (!h->with_state([](const MessageHandler::RoomState& s) { return s.is_time_out; })) {
    hall_login_failed(*context_, u"房间连接失败");
  }
}

// Settles the outstanding login. A refusal is reported to the hall and the connection closed; on
// success the answer is acknowledged, the own and the room record are stored, and only then are
// the sinks told, so they find the new records in place.
void ClientEngine::OnLoginRoomAns(std::span<const uint8_t> body) {
  auto h = handler();
  if (!h) return;
  wire::BodyReader r(body);
  const uint8_t result = r.u8(kLoginResultAt);
  // These are reset for either result, which ends the resending. with_pwd goes off too, so a later
  // connect outside a running session asks for the password rather than repeating this login. A
  // refusal leaves is_in_room unchanged.
  h->with_state([&](MessageHandler::RoomState& s) {
    s.room_logining = false;
    s.with_pwd = false;
    s.logining_tick = 0;
    s.log_room_tick = 0;
    s.login_room_time = 0;
    if (result == 0) s.is_in_room = true;
  });
  if (result != 0) {
    hall_login_failed(*context_, RoomLoginErrorText(result));
    if (auto socket = context_->room_socket.load()) socket->DisConnect(false);
    return;
  }

  h->ComputeNetDelay();
  const auto me = r.record<common::TUserInRoomInfo>(kOwnRecordAt);
  // One write both stores the own room record and fetches the hall user id for the
  // acknowledgement, so the records are locked once.
  const uint32_t own_hall_id = context_->records.write([&](EngineRecords& rec) {
    rec.my_room = me;
    return uint32_t{rec.my_hall.UserID};
  });
  wire::BodyWriter ack(kLoginRoomAckSize);
  ack.u32(0, wire::CMD_LOGIN_ROOM_ACK);
  ack.u32(4, own_hall_id);
  if (auto bytes = ack.finish()) SendRoomPack(*bytes);
  const auto room = r.record<common::TRoomInfo>(kRoomRecordAt);
  // Replaces the whole record, including the RoomID that OnGetRoomInfoAns put there from the room
  // answer.
  context_->records.write([&](EngineRecords& rec) { rec.base_room = room; });

  const int32_t show_count = room_config(*context_).GiftCount;
  // A configured count of 0 is shown as 1.
  if (auto gifts = gift_list()) gifts->SetShowCount(show_count != 0 ? show_count : 1);

  context_->hall_sink.call([](IClientHallViewSink& s) { s.SetIsInRoom(true); });
  context_->hall_sink.call([](IClientHallViewSink& s) { s.RoomLoginSuccess(); });
  // A terminated copy of the nick: the record's field may be full.
  const std::u16string nick = me.NickName.str();
  context_->room_sink.call([&](IClientRoomViewSink& s) {
    s.ShowSelfInfo(static_cast<int32_t>(uint32_t{me.UserID}), me.HeadImgIndex, nick.c_str(), me.UserLevel.raw(),
                   me.State.MngLevel.raw(), me.State.SpecialLevel.raw(), me.UserMoney, me.UserTick);
  });
  // ReLoginRoom sets this flag, and a reconnection that went through a resent login still carries
  // it here; just the exchange path clears it while connecting. If it stayed set, the next connect
  // would be taken for a session move.
  h->with_state([](MessageHandler::RoomState& s) { s.is_time_out = false; });
  if (auto fmt = format()) show_tip(*context_, *fmt, u"房间已连接", kTipKind);
}

void ClientEngine::OnLogoutRoomAns(std::span<const uint8_t>) {
  if (auto h = handler()) {
    h->with_state([](MessageHandler::RoomState& s) {
      s.is_in_room = false;
      s.user_list_finished = false;
    });
  }
}

// The body is not read: the figure shown is the one the handler has measured.
void ClientEngine::OnNetDelay(std::span<const uint8_t>) {
  auto h = handler();
  if (!h) return;
  const uint32_t delay = h->net_delay();
  context_->hall_sink.call([&](IClientHallViewSink& s) { s.ShowNetDelay(delay); });
}

void ClientEngine::OnRoomUrl(std::span<const uint8_t> body, bool web) {
  wire::BodyReader r(body);
  const uint32_t room_id = r.u32(kUrlRoomAt);
  const std::u16string url = r.fixed_text(kUrlTextAt, kUrlUnits);
  context_->records.write([&](EngineRecords& rec) {
    // The room is compared inside the write, so it cannot change between the check and the store.
    // An address for another room is dropped.
    if (room_id != uint32_t{rec.base_room.RoomID}) return;
    (web ? rec.rtmp.WebUrl : rec.rtmp.RtmpUrl) = url;
  });
}

// ---------------------------------------------------------------- the client's room slots

void ClientEngine::GetRoomInfo(uint32_t room_id) {
  auto h = handler();
  if (!h || torn_down()) return;
  // Outside a room, a login or a request already under way wins.
  const bool go = h->with_state([](MessageHandler::RoomState& s) {
    if (!s.is_in_room && (s.room_logining || s.room_info_getting)) return false;
    // Set under the same lock as the test above, so of two calls at once outside a room just one
    // goes on.
    s.room_info_getting = true;
    s.logining_tick = 0;
    return true;
  });
  if (!go) return;
  // Comes before the request, so that the answer finds the new socket to connect and late events
  // of the old connection fail the generation check.
  ReplaceRoomSocket();
  wire::BodyWriter b(kGetRoomInfoSize);
  b.u32(0, wire::CMD_GET_ROOM_INFO);
  b.u32(4, room_id);
  b.u8(8, 0);
  // The question goes over the hall's IM connection, as there is no room connection yet.
  if (auto bytes = b.finish()) SendIMPack(*bytes);
}

// Fills the login record, leaves a copy with the handler and sends it. The handler's copy is what
// LoginRoomWithPwd uses later, both for an unanswered login and after a reconnection, so the
// passwords need not be asked for again.
void ClientEngine::LoginRoom(uint32_t user_id, Text user_pass, Text mac, Text room_pass, uint8_t is_youke,
                             bool is_hide_gift, common::TOnlineState online_state, bool has_vedio_dev,
                             bool can_see_vedio_dev) {
  auto h = handler();
  if (!h || torn_down()) return;
  // Outstanding first: the resend count and its ticks start again.
  h->BeginRoomLogin();
  const common::TNetType line = GetMyNetType();
  common::TLoginRoom body{};
  body.Cmd = wire::CMD_LOGIN_ROOM;
  body.UserID = user_id;
  body.Password = user_pass;
  body.RoomPassword = room_pass;
  body.MacAddress = LoginAddress(user_id, mac);
  body.UserGUID = GetMachineGUID();
  body.OnLineState = online_state;
  body.IsHideGift = is_hide_gift;
  // TYPE_CT goes out as 0 and every other line type as 1.
  body.NetType = line == common::TNetType::TYPE_CT ? 0 : 1;
  body.IsRobot = 0;
  body.IsYouke = is_youke;
  body.HasVedioDev = has_vedio_dev;
  body.CanSeeVedioDev = can_see_vedio_dev;
  // Stored before the send and before the wipe: after the wipe the local record has nothing left
  // to keep.
  h->KeepLoginBody(body, context_->clock().tick_ms());
  SendRoomPack(common::record_bytes(body));
  // Clears the passwords from this stack copy; the handler's copy stays until ZeroLoginBody.
  wipe(body);
}

void ClientEngine::LogoutRoom() {
  try {
    if (auto h = handler()) {
      // with_pwd must go off together with the stored body: if it stayed on, the next connect
      // would choose to resend a login that has just been zeroed.
      h->with_state([](MessageHandler::RoomState& s) {
        s.is_in_room = false;
        s.with_pwd = false;
        s.room_logining = false;
        s.is_time_out = false;
        s.user_list_finished = false;
      });
      h->ZeroLoginBody();
    }
    const auto [own_id, own_session] = context_->records.read([](const EngineRecords& r) {
      return std::pair{uint32_t{r.my_hall.UserID}, uint32_t{r.my_room.SessionID}};
    });
    // Sent before the disconnect, while the connection can still carry it. The user id comes from
    // the hall record, the session from the room record.
    send_two_ids(*this, wire::CMD_LOGOUT_ROOM, own_id, own_session);
    if (auto socket = context_->room_socket.load()) socket->DisConnect(false);
    ReleaseObjectAndData();
  } catch (...) {
    // Logging out never fails the caller.
  }
}

// ---------------------------------------------------------------- connection callbacks

bool ClientEngine::OnRoomSocketConnect(uint64_t generation, int32_t err_code, const char16_t* err_desc,
                                       IClientSocket* socket) {
  // An event of a connection that has been replaced must not touch the flags of the new one.
  if (generation != room_generation()) return false;
  // A failure is just logged here. Trying the next server is left to ConnectFirstEntry, which goes
  // by what Connect returns.
  if (err_code != 0) {
    WriteEngineLog(context_->clock(),
                   u"OnSocketConnect Room连接失败：" + std::u16string(err_desc != nullptr ? err_desc : u""));
    return false;
  }
  auto h = handler();
  if (!h || socket == nullptr) return false;

  enum class Next { kExchange, kResend, kAsk };
  bool needs_password = false;
  // The order of the tests matters. After ReLoginRoom alone, is_in_room and is_time_out are both
  // set and the session moves by an exchange. RestartRoomSession has turned is_in_room off and
  // with_pwd on, so the same reconnection resends the login. With neither, the user is asked.
  const Next next = h->with_state([&](MessageHandler::RoomState& s) {
    // A running session moves to this connection without a new login.
    if (s.is_in_room && s.is_time_out) {
      s.is_time_out = false;
      s.room_logining = false;
      return Next::kExchange;
    }
    if (s.with_pwd) return Next::kResend;
    // Copied out under the lock, because the form is shown after it is released.
    needs_password = s.room_need_pwd;
    return Next::kAsk;
  });

  SendShakes(*socket);
  switch (next) {
    case Next::kExchange:
      SendExchangeProxy();
      break;
    case Next::kResend:
      // A login is outstanding again: unanswered, it is resent and walked on.
      h->BeginRoomLogin();
      h->LoginRoomWithPwd();
      break;
    case Next::kAsk:
      context_->hall_sink.call([&](IClientHallViewSink& s) { s.ShowRoomPassForm(needs_password); });
      break;
  }
  return true;
}

bool ClientEngine::OnRoomSocketRead(uint64_t generation, const void* buffer, uint16_t data_size, IClientSocket*) {
  // Taken before the generation check and held until the body is queued. Whoever holds the gate
  // exclusively can therefore change the generation or empty the queue without a read of the old
  // connection slipping its body in afterwards.
  std::shared_lock gate(room_read_gate_);
  if (generation != room_generation()) return false;
  auto h = handler();
  if (!h || buffer == nullptr) return false;
  // False for a body the queue refused (past the room's share).
  return h->AddPacketToList(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), data_size),
                            BodySource::kRoom);
}

// Changes no state: a loss is acted on in OnReConnectRoom. The result just says whether the event
// belongs to the current connection.
bool ClientEngine::OnRoomSocketClose(uint64_t generation, IClientSocket*, bool) {
  return generation == room_generation();
}

// Type 0 keeps the session and merely looks for a server again, unless a login is already under
// way; type 1 gives the session up first. Other values are ignored.
void ClientEngine::OnReConnectRoom(uint64_t generation, uint8_t type) {
  if (generation != room_generation()) return;
  auto h = handler();
  if (!h) return;
  if (type == 1) {
    // The heartbeat thread stalled: the session is taken as lost and the
    // stored body logs in again.
    RestartRoomSession();
  } else if (type == 0) {
    if (!h->with_state([](const MessageHandler::RoomState& s) { return s.room_logining; })) ReLoginRoom();
  }
}

// Discards what belongs to the old session (queued bodies, gifts to send, users) before
// reconnecting, so none of it mixes with the new one. The two flags then steer OnRoomSocketConnect
// to resending the stored login. Used for a stalled heartbeat and for a full room queue.
void ClientEngine::RestartRoomSession() {
  auto h = handler();
  if (!h) return;
  h->ClearMessageList();
  if (auto gifts = gift_list()) gifts->ClearSendGiftList();
  context_->records.clear_users();
  h->with_state([](MessageHandler::RoomState& s) {
    s.is_in_room = false;
    s.with_pwd = true;
  });
  ReLoginRoom();
}

// The response depends on the source: a full room queue restarts the session, since bodies were
// lost from it; a full IM queue drops that connection; for datagrams there is no connection to
// renew, so it is logged and no more.
void ClientEngine::OnQueueFlood(BodySource source, uint64_t refused) {
  const HandlerOptions& o = options_.handler;
  const std::u16string limits = platform::from_utf8("（上限" + std::to_string(o.max_queued_bodies) + "条、" +
                                                    std::to_string(o.max_queued_bytes) + "字节），丢弃" +
                                                    std::to_string(refused) + "条");
  switch (source) {
    case BodySource::kRoom:
      WriteEngineLog(context_->clock(), u"Room连接接收队列已满" + limits + u"，重新连接");
      RestartRoomSession();
      break;
    case BodySource::kIM: {
      WriteEngineLog(context_->clock(), u"IM连接接收队列已满" + limits + u"，断开等待重连");
      auto socket = context_->im_socket.load();
      // Without a socket, or with one that does not offer IClientSocketLoss, the result is null
      // and the log line is all that happens.
      if (auto loss = socket ? platform::query<IClientSocketLoss>(socket.get())
                             : platform::RefPtr<IClientSocketLoss>()) {
        loss->DropAsLost();
      }
      break;
    }
    case BodySource::kDatagram:
      WriteEngineLog(context_->clock(), u"UDP消息接收队列已满" + limits);
      break;
  }
}

// Walks the stored servers again after a loss. If one accepts, OnRoomSocketConnect continues the
// session or the login; if none does, the session is given up and the room view cleared.
void ClientEngine::ReLoginRoom() {
  auto h = handler();
  if (!h) return;
  // Read before the socket is loaded. If a room entry replaces the connection in between, the
  // older number no longer matches and the walk stops before connecting.
  const uint64_t generation = room_generation();
  auto socket = context_->room_socket.load();
  Proxies proxies{};
  const bool go = h->with_state([&](MessageHandler::RoomState& s) {
    // Outside a room an outstanding login is left to finish. Inside one the reconnection goes
    // ahead whatever room_logining says.
    if (!s.is_in_room && s.room_logining) return false;
    // Set before the walk, because OnRoomSocketConnect reads it to recognise a session move. The
    // table is copied under the same lock, so the connects run on the copy with the mutex free.
    s.is_time_out = true;
    proxies = s.proxies;
    return true;
  });
  if (!go || !socket) return;

  const int at = ConnectFirstEntry(proxies, *socket, generation);
  if (at >= 0) {
    h->with_state([&](MessageHandler::RoomState& s) { s.proxy_index = static_cast<uint32_t>(at); });
    DoSetRoomInfo(proxies[at].ip, proxies[at].port);
    return;
  }
  // A room entry that replaced the connection meanwhile owns the state.
  if (generation != room_generation()) return;
  // No server could be reached. with_pwd stays on so that a later connection repeats the stored
  // login instead of asking the user.
  h->with_state([](MessageHandler::RoomState& s) {
    s.is_in_room = false;
    s.room_logining = false;
    s.with_pwd = true;
    s.proxy_index = 0;
  });
  h->ClearMessageList();
  if (auto gifts = gift_list()) gifts->ClearSendGiftList();
  // Read before the view and the user records are cleared. A MicState that yields no value counts
  // as msNone.
  const auto mic = context_->records.read(
      [](const EngineRecords& r) { return r.my_room.State.MicState.value_or(common::TMicState::msNone); });
  context_->room_sink.call([&](IClientRoomViewSink& s) { s.ClearView(mic); });
  context_->records.clear_users();
}

// ---------------------------------------------------------------- helpers

int ClientEngine::ConnectFirstEntry(const std::array<RoomProxyEntry, MessageHandler::kProxyEntries>& proxies,
                                    IClientSocket& socket, uint64_t generation) {
  // Starts at index 0, not at the last proxy_index. With a zero address in slot 0 and a zero port
  // in slot 1, slot 2 is the first one tried, and 2 is returned if it accepts. The result -1 means
  // either that no entry accepted or that the generation changed; ReLoginRoom compares the
  // generation again to tell them apart.
  for (size_t i = 0; i < proxies.size(); ++i) {
    const RoomProxyEntry& e = proxies[i];
    if (e.ip == 0 || e.port == 0) continue;
    // A room entry that replaced the connection ends this walk.
    if (generation != room_generation()) return -1;
    if (socket.Connect(e.ip, e.port)) return static_cast<int>(i);
  }
  return -1;
}

void ClientEngine::SendShakes(IClientSocket& socket) {
  // The shake is a header without a body, of the heartbeat's packet type. It is sent straight on
  // the given socket, ahead of the login or exchange that OnRoomSocketConnect sends next.
  const auto shake = wire::PacketBuilder::header_only(wire::PACK_TYPE_HEART);
  for (size_t i = 0; i < kShakes; ++i) socket.SendData(shake.data(), static_cast<uint16_t>(shake.size()));
}

void ClientEngine::SendExchangeProxy() {
  // Both ids come from one read, so they belong to the same state of the records. The exchange
  // carries no password, as it continues a session that is already logged in.
  const auto [own_room_id, room_id] = context_->records.read([](const EngineRecords& r) {
    return std::pair{uint32_t{r.my_room.UserID}, uint32_t{r.base_room.RoomID}};
  });
  send_two_ids(*this, wire::CMD_EXCHANGE_PROXY, own_room_id, room_id);
}

}  // namespace engine
