/*
 * Builds the engine around one shared context and passes client calls, settings and received
 * packets on to the parts that handle them. The constructor fills the handler's table, starts
 * dispatch if asked to, then opens the UDP and room sockets. Bodies handed in by the client and
 * UDP datagrams both join the handler's queue. Client threads copy a shared pointer under
 * members_mutex_ and use it after unlocking, while room data is read and written through the
 * context's records. tear_down runs once and stops the sources of callbacks before it clears the
 * client's slots.
 */
#include "engine/core/ClientEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/AcclaimList.h"
#include "common/CarList.h"
#include "common/GiftList.h"
#include "common/LevelList.h"
#include "common/UserConfigStore.h"
#include "engine/core/EngineLog.h"
#include "engine/core/IMSession.h"
#include "engine/core/RoomConnection.h"
#include "engine/core/RoomChat.h"
#include "engine/core/RoomUsers.h"
#include "engine/core/RoomEconomy.h"
#include "engine/PublicMicManager.h"
#include "engine/html/AcclaimAdapter.h"
#include "engine/html/HtmlFormat.h"
#include "engine/html/ListAdapters.h"
#include "engine/html/SiteHosts.h"
#include "engine/transport/TcpClient.h"
#include "engine/udp/UdpSocketHelper.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/UserKeys.h"

namespace engine {

// ---------------------------------------------------------------- creation

namespace {

// Draws four 32-bit random numbers for the 16 bytes and prints them as 36 upper-case characters in
// groups of 8-4-4-4-12, without braces.
std::u16string new_guid_text() {
  std::random_device rd;
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); i += 4) {
    const uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  // The low half of byte 6 stays random and the high half becomes 4: 0xAB turns into 0x4B. In byte
  // 8 the top two bits become 10, so 0xFF turns into 0xBF and that group starts with 8, 9, A or B.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += u'-';
    out += static_cast<char16_t>(kHex[b[i] >> 4]);
    out += static_cast<char16_t>(kHex[b[i] & 0xF]);
  }
  return out;
}

}  // namespace

platform::RefPtr<ClientEngine> ClientEngine::create(EngineOptions options) {
  // The RefPtr takes over the reference the new object starts with instead of adding a second one,
  // which would never be released.
  return platform::RefPtr<ClientEngine>::adopt(new ClientEngine(std::move(options)));
}

// Members are initialised in the order of their declaration, so options_ must be declared before
// context_, whose initialiser reads options_.clock. A null clock means the system clock.
ClientEngine::ClientEngine(EngineOptions options)
    : options_(std::move(options)),
      context_(std::make_shared<EngineContext>(options_.clock != nullptr ? *options_.clock
                                                                         : platform::system_clock())),
      mics_(std::make_shared<TPublicMicManager>()),
      economy_(std::make_shared<EconomyState>()) {
  // Dispatch thread, formatter and the packet pool (the context's).
  // The table is filled before the dispatch thread starts.
  HandlerOptions handler_options = options_.handler;
  // Switched off in this copy only. options_ keeps the caller's choice, which is looked at again
  // after the handlers and the gift step are in place.
  handler_options.autostart_dispatch = false;
  handler_ = std::make_shared<MessageHandler>(context_, handler_options);
  InstallIMHandlers(*handler_, context_);
  format_ = std::make_shared<html::THtmlFormat>(context_->clock());
  // The engine's own lists (the gift roll steps one line at a time until a
  // room says otherwise).
  gift_list_ = std::make_shared<common::TGiftManager>();
  gift_list_->SetShowCount(1);
  // ---- room users and chat
  chat_ = std::make_shared<RoomChatState>();
  const RoomServices room_services{context_, format_, gift_list_, chat_};
  InstallRoomUserHandlers(*handler_, room_services);
  InstallRoomChatHandlers(*handler_, room_services);
  // ---- room entry
  InstallRoomHandlers();
  // ---- gifts and money, mics, administration, red envelopes
  const EconomyServices economy{context_, format_, gift_list_, mics_, economy_};
  InstallGiftHandlers(*handler_, economy);
  InstallMicHandlers(*handler_, economy);
  InstallAdminHandlers(*handler_, economy);
  InstallRedEnvelopeHandlers(*handler_, economy);
  // The roll's hooks hold the formatter and the context weakly: the
  // formatter's gift catalogue holds the gift list.
  std::weak_ptr<html::THtmlFormat> weak_format = format_;
  gift_list_->SetOnFormatGiveHtml([weak_format](const common::TGiveHtmlArgs& args) -> std::u16string {
    // The locked pointer keeps the formatter alive for the length of the call. Once the formatter
    // has been destroyed, the roll gets an empty text.
    auto fmt = weak_format.lock();
    return fmt ? DoFormatGiveHtml(*fmt, args) : std::u16string();
  });
  std::weak_ptr<EngineContext> weak_context = context_;
  gift_list_->SetOnClearGiftView([weak_context] {
    if (auto context = weak_context.lock()) context->room_sink.call([](IClientRoomViewSink& s) { s.ClearGiftView(); });
  });
  std::weak_ptr<common::TGiftManager> weak_gifts = gift_list_;
  handler_->SetGiftStep([weak_context, weak_gifts] {
    auto context = weak_context.lock();
    auto gifts = weak_gifts.lock();
    if (!context || !gifts) return;
    // No step is taken without a loaded config, while the user hides the gift roll, or with no
    // lines waiting. The config test stands first so that room_config is reached only when there
    // is a config.
    if (!context->config.load() || room_config(*context).HideGiftRoll || gifts->ItemListCount() == 0) return;
    GiftRollStep(*context, *gifts);
  });

  // ----
  if (options_.handler.autostart_dispatch) handler_->start();

  // The UDP message socket, when its library is there: every datagram goes
  // into the queue like a received body.
  if (options_.load_udp) {
    udp_ = std::make_unique<UdpSocketHelper>();
    udp_->CreateInstance();
    if (auto socket = udp_->GetInterface().load()) {
      // The callback is set before the socket is activated, so no datagram can arrive without a
      // receiver. It gets the bare engine pointer, which holds no reference; tear_down must
      // therefore silence the socket before the engine is freed.
      socket->SetRecvEvent(&ClientEngine::OnUdpRecv, this);
      socket->SetActive(1);
    }
  }

  // The room connection with the engine's sink.
  room_link_ = std::make_shared<RoomSocketLink>(this);
  ReplaceRoomSocket();

  car_list_ = std::make_shared<common::TCarManager>();
  acclaim_list_ = std::make_shared<common::TAccalimManager>();

  format_->SetCarManager(std::make_shared<html::CarListCatalog>(car_list_));
  format_->SetGiftManager(std::make_shared<html::GiftListCatalog>(gift_list_));
  format_->SetServiceHosts(html::SiteHostsFromSettings());
  html::ApplyWeekStarBase(*format_);
  std::weak_ptr<EngineContext> weak = context_;
  // The function loads the config anew on each call, so a store given later through
  // SetUserConfigManager takes effect without a new formatter. It holds the context weakly and
  // answers null once that is gone.
  format_->SetUserConfigManager(std::make_shared<html::CurrentDisplayOptions>(
      [weak]() -> std::shared_ptr<const common::TUserConfigManager> {
        auto context = weak.lock();
        return context ? context->config.load() : nullptr;
      }));

  // The handler belongs to the engine, so a counted reference captured here would make the two
  // keep each other alive. The bare pointer is turned into a reference by hold() for the length of
  // one call, and the call is dropped when that fails.
  handler_->SetOnSetRoomInfo([this](uint32_t ip, uint16_t port) {
    if (const auto self = hold()) DoSetRoomInfo(ip, port);
  });
  handler_->SetOnFlood([this](BodySource source, uint64_t refused) {
    if (const auto self = hold()) OnQueueFlood(source, refused);
  });
}

platform::RefPtr<ClientEngine> ClientEngine::hold() {
  // On success the count has already gone up by one, so the RefPtr adopts that reference rather
  // than adding another. A null result tells the callback to leave the engine alone.
  if (!try_add_ref()) return nullptr;
  return platform::RefPtr<ClientEngine>::adopt(this);
}

// Covers an engine released without SetSinkNil; after an earlier tear-down this does nothing.
ClientEngine::~ClientEngine() { tear_down(); }

// Builds the new socket before taking any lock, swaps it in under the gate, and disconnects the
// old one last. The constructor uses it for the first socket too, when there is no old one.
void ClientEngine::ReplaceRoomSocket() {
  platform::RefPtr<IClientSocket> socket;
  if (options_.make_room_socket) {
    socket = options_.make_room_socket();
  } else {
    auto tcp_options = transport::TcpClientOptions::from_settings(transport::kEngineProfile);
    tcp_options.log = std::make_shared<transport::FileTransportLog>(platform::program_folder() / "Log" /
                                                                    "transport.log");
    socket = transport::TcpClient::create(std::move(tcp_options));
  }
  std::shared_ptr<RoomSocketLink> link;
  {
    std::lock_guard lock(members_mutex_);
    link = room_link_;
  }
  // After tear-down the link is gone, and the socket just built is dropped without being
  // installed.
  if (!link) return;
  platform::RefPtr<IClientSocket> old;
  {
    // The generation and the socket change under one exclusive lock, so code that takes the gate
    // cannot find this swap half done.
    std::unique_lock gate(room_read_gate_);
    // fetch_add returns the value before the addition. With the counter at 4 it returns 4, the
    // counter becomes 5 and the sink is given 5, a number no earlier socket's sink carries.
    const uint64_t generation = room_generation_.fetch_add(1) + 1;
    // The sink is attached before the exchange makes the socket visible, so nobody can get it from
    // the context without one.
    if (socket) socket->SetSocketSink(platform::make_ref<RoomSocketSink>(link, generation).get());
    old = context_->room_socket.exchange(std::move(socket));
  }
  // Done after the gate is released, so that a callback or reader waiting for the gate cannot hold
  // up the disconnect.
  if (old) old->DisConnect(false);
}

// ---------------------------------------------------------------- tear-down

void ClientEngine::SetSinkNil() { tear_down(); }

void ClientEngine::tear_down() {
  // Only the first caller passes. A second one returns at once, even while the first is still at
  // work.
  if (torn_down_.exchange(true)) return;
  std::shared_ptr<MessageHandler> handler;
  std::shared_ptr<html::THtmlFormat> format;
  std::shared_ptr<common::TGiftManager> gifts;
  std::shared_ptr<common::TCarManager> cars;
  std::shared_ptr<common::TAccalimManager> acclaims;
  std::shared_ptr<RoomSocketLink> room_link;
  std::unique_ptr<UdpSocketHelper> udp;
  {
    // The members are moved out under the lock but shut down after it is released. Otherwise
    // stopping the dispatch thread could wait for a handler that is itself waiting for
    // members_mutex_ in handler() or format(). From here on those getters return null.
    std::lock_guard lock(members_mutex_);
    handler = std::move(handler_);
    format = std::move(format_);
    gifts = std::move(gift_list_);
    cars = std::move(car_list_);
    acclaims = std::move(acclaim_list_);
    room_link = std::move(room_link_);
    udp = std::move(udp_);
  }
  // The dispatch thread first: nothing is handled from here on.
  if (handler) handler->stop();
  handler.reset();
  format.reset();
  if (gifts) {
    // Others may still hold the gift list, so its hooks are removed here rather than left to its
    // destruction.
    gifts->SetOnClearGiftView(nullptr);
    gifts->SetOnFormatGiveHtml(nullptr);
  }
  gifts.reset();
  cars.reset();
  acclaims.reset();
  // The receive thread ends before the library goes.
  if (udp) {
    if (auto socket = udp->GetInterface().load()) socket->SetActive(0);
    udp->CloseInstance();
    udp.reset();
  }
  // The room connection: its callbacks no longer reach the engine once the
  // sink is cut (a delivery in progress is waited for).
  auto socket = context_->room_socket.exchange(nullptr);
  // The context's slot is already empty at this point, so DisconectTCP finds nothing to disconnect
  // from now on.
  if (socket) socket->DisConnect(false);
  if (room_link) room_link->cut();
  socket.reset();
  context_->users.reset();
  // The client may free its variables once this returns (also when a sink
  // on the dispatch thread called it, with the rest of that tick to run).
  context_->hall_sink.set(nullptr);
  context_->room_sink.set(nullptr);
  context_->im_socket.set(nullptr);
  context_->config.set(nullptr);
}

// ---------------------------------------------------------------- setters and getters

std::shared_ptr<MessageHandler> ClientEngine::handler() const {
  // The caller gets its own shared pointer, so the handler outlives a tear-down that begins in the
  // meantime. Null means the engine is torn down; format() and gift_list() follow the same rule.
  std::lock_guard lock(members_mutex_);
  return handler_;
}

std::shared_ptr<html::THtmlFormat> ClientEngine::format() const {
  std::lock_guard lock(members_mutex_);
  return format_;
}

void ClientEngine::SetClientHallViewSink(platform::Slot<IClientHallViewSink>* sink) {
  // The slot is the client's own variable. Storing its address after tear-down would bring back a
  // pointer the client may already have freed.
  if (!torn_down()) context_->hall_sink.set(sink);
}
void ClientEngine::SetClientRoomViewSink(platform::Slot<IClientRoomViewSink>* sink) {
  if (!torn_down()) context_->room_sink.set(sink);
}
void ClientEngine::SetClientSocketInf(platform::Slot<IClientSocket>* socket) {
  if (!torn_down()) context_->im_socket.set(socket);
}
void ClientEngine::SetUserConfigManager(platform::Slot<common::TUserConfigManager>* store) {
  if (!torn_down()) context_->config.set(store);
}

void ClientEngine::SetUserLevelManager(platform::Slot<common::TUserLevelManager>* levels) {
  auto fmt = format();
  if (!fmt) return;
  // Captures the address of the client's slot, not its content, so level lists swapped in later
  // are seen at the next call. The slot must therefore stay valid for as long as the formatter can
  // ask; a null slot gives no list.
  fmt->SetUserManager(std::make_shared<html::CurrentLevelNames>(
      [levels]() -> std::shared_ptr<const common::TUserLevelManager> {
        return levels != nullptr ? levels->load() : nullptr;
      }));
}

std::shared_ptr<common::TGiftManager> ClientEngine::gift_list() const {
  std::lock_guard lock(members_mutex_);
  return gift_list_;
}

void ClientEngine::InitGiftManager(Text gift_path) {
  if (auto gifts = gift_list()) gifts->LoadGiftOnly(gift_path);
}

void ClientEngine::SetGiftShowCount(int32_t count) {
  if (auto gifts = gift_list()) gifts->SetShowCount(count);
}

void ClientEngine::SetIMServer(uint32_t, uint16_t) {}
void ClientEngine::SetGiftManager(void*) {}

void ClientEngine::SetRoomServer(uint32_t ip, uint16_t port) {
  if (torn_down()) return;
  room_server_ip_.store(ip);
  room_server_port_.store(port);
}

void ClientEngine::DoSetRoomInfo(uint32_t ip, uint16_t port) { SetRoomServer(ip, port); }

common::TUserInHallInfo ClientEngine::GetMyInHallInfo() {
  // The lambda returns by value, so the record is copied while the read is in progress and the
  // caller never holds a reference into the shared records. The other getters built on read work
  // the same way.
  return context_->records.read([](const EngineRecords& r) { return r.my_hall; });
}
common::TUserInRoomInfo ClientEngine::GetMyInRoomInfo() {
  return context_->records.read([](const EngineRecords& r) { return r.my_room; });
}
common::TRoomInfo ClientEngine::GetBaseRoomInfo() {
  return context_->records.read([](const EngineRecords& r) { return r.base_room; });
}
common::TRoomRtmpInfo ClientEngine::GetRoomRtmpUrl() {
  return context_->records.read([](const EngineRecords& r) { return r.rtmp; });
}
void ClientEngine::SetMyNetType(common::TNetType value) {
  if (torn_down()) return;
  context_->records.write([&](EngineRecords& r) { r.net_type = value; });
}
common::TNetType ClientEngine::GetMyNetType() {
  return context_->records.read([](const EngineRecords& r) { return r.net_type; });
}

std::optional<common::TUserInRoomInfo> ClientEngine::GetUserRoomInfo(uint32_t user_id) {
  return context_->records.find_user(user_id);
}

std::vector<common::TUserInRoomInfo> ClientEngine::SnapshotUsers() { return context_->records.snapshot_users(); }

bool ClientEngine::CheckUserState(uint32_t user_id, common::TUserStateType state) {
  // Lookup and bit test share one read, so the user cannot be deleted between them.
  return context_->records.read([&](const EngineRecords& r) { return r.users.CheckUserState(user_id, state); });
}

bool ClientEngine::CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) {
  // Tests the caller's own copy, so no records lock is needed, but the answer is only as recent as
  // that copy.
  return TUserManager::CheckUserState(&user, state);
}

void ClientEngine::SetImgPath(Text level_img_path, Text tip_img_path, Text gift_img_path, Text seal_img_path,
                              Text emotion_img_path) {
  auto fmt = format();
  // After tear-down the call ends here, and the chat's emotion folder stays unchanged as well.
  if (!fmt) return;
  // By meaning: each folder goes to the field of its own kind.
  html::ImageFolders folders;
  folders.level = std::filesystem::path(platform::to_utf8(level_img_path));
  folders.tip = std::filesystem::path(platform::to_utf8(tip_img_path));
  folders.gift = std::filesystem::path(platform::to_utf8(gift_img_path));
  folders.seal = std::filesystem::path(platform::to_utf8(seal_img_path));
  folders.emotion = std::filesystem::path(platform::to_utf8(emotion_img_path));
  fmt->SetImgPath(folders);
  // ---- room users and chat: received texts point their emoticons here.
  chat_->set_emotion_folder(folders.emotion);
}

void ClientEngine::SetCarManager(Text path) {
  std::shared_ptr<common::TCarManager> cars;
  {
    // Only the pointer is copied under the lock. Loading the file happens afterwards, so a slow
    // disk does not block the other users of members_mutex_.
    std::lock_guard lock(members_mutex_);
    cars = car_list_;
  }
  if (cars) cars->LoadCarList(path);
}

void ClientEngine::SetAccalimManager(Text path) {
  std::shared_ptr<common::TAccalimManager> acclaims;
  std::shared_ptr<html::THtmlFormat> fmt;
  {
    // Both pointers are taken under one lock because tear_down moves them out together; the pair
    // therefore comes from the same moment.
    std::lock_guard lock(members_mutex_);
    acclaims = acclaim_list_;
    fmt = format_;
  }
  if (!acclaims || !fmt) return;
  acclaims->LoadAccalimList(path);
  const std::filesystem::path file(platform::to_utf8(path));
  // The source also gets the folder of the list file: for "data/list.xml" that is "data". A new
  // source is made on each call, since the folder may have changed.
  fmt->SetAccalimManager(std::make_shared<html::AcclaimListSource>(acclaims, file.parent_path()));
}

void ClientEngine::ReleaseObjectAndData() {
  if (auto h = handler()) h->ClearMessageList();
  if (auto gifts = gift_list()) gifts->ClearSendGiftList();
  // The three resets form one write, so no reader sees an empty user list beside the old room. The
  // hall record, the stream addresses and the network type are kept.
  context_->records.write([](EngineRecords& r) {
    r.users.DeleteAll();
    r.my_room = common::TUserInRoomInfo{};
    r.base_room = common::TRoomInfo{};
  });
}

void ClientEngine::AddMessageToList(const void* buffer, uint16_t data_size) {
  if (buffer == nullptr) return;
  auto h = handler();
  if (!h) return;
  // The body's length is the header's DataLen, never past what was handed in.
  h->AddPacketToList(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), data_size), BodySource::kIM);
}

void ClientEngine::OnUdpRecv(void* engine, int32_t length, const void* bytes) {
  // This is a static callback, so the engine comes back as the pointer registered in the
  // constructor. The signed length is checked before the cast, because -1 would become an enormous
  // size_t.
  if (engine == nullptr || bytes == nullptr || length <= 0) return;
  if (auto h = static_cast<ClientEngine*>(engine)->handler()) {
    h->AddMessageToList(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length)),
                        BodySource::kDatagram);
  }
}

void ClientEngine::DisconectTCP() {
  // The socket stays in the context's slot, unlike in tear_down and ReplaceRoomSocket, which take
  // it out before disconnecting.
  if (auto socket = context_->room_socket.load()) socket->DisConnect(false);
}

bool ClientEngine::SendRoomPack(std::span<const uint8_t> body) {
  // The room id is looked up at each send, so a body sent after a room change goes out with the
  // new id.
  return context_->send_room(body, context_->current_room_id());
}

bool ClientEngine::SendIMPack(std::span<const uint8_t> body) {
  return context_->send_im(body, context_->current_room_id());
}

common::TLineRec ClientEngine::GetLineDelay() { return {}; }

// ---------------------------------------------------------------- machine identifier

std::u16string ClientEngine::GetMachineGUID() {
  // Returns the stored identifier, or makes and stores one when there is none, so later calls give
  // the same text. An empty stored value counts as missing.
  auto key = platform::UserKey::open("Vantorel/zelx/GUID");
  if (!key) return {};
  std::string value = key->get("SYSGUID");
  if (value.empty()) {
    value = platform::to_utf8(new_guid_text());
    // An identifier that could not be saved is not handed out, because the next call would make a
    // different one.
    if (!key->set("SYSGUID", value)) return {};
  }
  return platform::from_utf8(value);
}

// The slots of the command families are in their own sources: the IM
// session's in IMSession.cpp, room entry's in RoomConnection.cpp, the room
// users' in RoomUsers.cpp, the chat's in RoomChat.cpp, and those of gifts,
// mics, administration and red envelopes in RoomGifts.cpp, RoomMics.cpp,
// RoomAdmin.cpp and RedEnvelopes.cpp.

}  // namespace engine
