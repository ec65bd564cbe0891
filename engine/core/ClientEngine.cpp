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

// ---------------------------------------------------------------- room socket sink

// The room connection's sink. The connection may outlive the engine (an I/O
// thread can hold it a little longer), so it holds this adapter, never the
// engine: cut() detaches the engine, waiting for a delivery in progress on
// another thread, and later callbacks do nothing.
class RoomSocketSink final : public platform::RefCounted<IClientSocketSink> {
 public:
  explicit RoomSocketSink(ClientEngine* owner) : owner_(owner) {}

  void cut() {
    {
      std::lock_guard lock(m_);
      owner_ = nullptr;
    }
    // A delivery on this very thread (a callback that tore the engine down)
    // cannot be waited for; the others end soon: every one of them is a
    // queue append or a Connect, and this thread keeps serving its messages.
    const int own = own_depth();
    while (!platform::wait_pumping(
        [&] {
          std::lock_guard lock(m_);
          return active_ <= own;
        },
        std::chrono::hours(1))) {
    }
  }

  bool OnSocketConnect(int32_t err_code, const char16_t* err_desc, IClientSocket* socket) override {
    Delivery d(*this);
    return d.owner != nullptr && d.owner->OnRoomSocketConnect(err_code, err_desc, socket);
  }
  bool OnSocketRead(const void* buffer, uint16_t data_size, IClientSocket* socket) override {
    Delivery d(*this);
    return d.owner != nullptr && d.owner->OnRoomSocketRead(buffer, data_size, socket);
  }
  bool OnSocketClose(IClientSocket* socket, bool is_close_by_server) override {
    Delivery d(*this);
    return d.owner != nullptr && d.owner->OnRoomSocketClose(socket, is_close_by_server);
  }
  void OnReConnectRoom(uint8_t type) override {
    Delivery d(*this);
    if (d.owner != nullptr) d.owner->OnReConnectRoom(type);
  }

 private:
  struct Delivery {
    explicit Delivery(RoomSocketSink& s) : sink(s) {
      std::lock_guard lock(sink.m_);
      owner = sink.owner_;
      if (owner != nullptr) {
        ++sink.active_;
        ++depth()[&sink];
      }
    }
    ~Delivery() {
      if (owner == nullptr) return;
      {
        std::lock_guard lock(sink.m_);
        --sink.active_;
      }
      if (--depth()[&sink] == 0) depth().erase(&sink);
      platform::notify_pumping();
    }
    RoomSocketSink& sink;
    ClientEngine* owner = nullptr;
  };
  static std::map<const RoomSocketSink*, int>& depth() {
    thread_local std::map<const RoomSocketSink*, int> d;
    return d;
  }
  int own_depth() const {
    auto it = depth().find(this);
    return it == depth().end() ? 0 : it->second;
  }

  std::mutex m_;
  ClientEngine* owner_;
  int active_ = 0;
};

// ---------------------------------------------------------------- creation

namespace {

std::u16string new_guid_text() {
  std::random_device rd;
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); i += 4) {
    const uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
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
  return platform::RefPtr<ClientEngine>::adopt(new ClientEngine(std::move(options)));
}

ClientEngine::ClientEngine(EngineOptions options)
    : options_(std::move(options)),
      context_(std::make_shared<EngineContext>(options_.clock != nullptr ? *options_.clock
                                                                         : platform::system_clock())) {
  // Dispatch thread, formatter and the packet pool (the context's).
  // The table is filled before the dispatch thread starts.
  HandlerOptions handler_options = options_.handler;
  handler_options.autostart_dispatch = false;
  handler_ = std::make_shared<MessageHandler>(context_, handler_options);
  InstallIMHandlers(*handler_, context_);
  if (options_.handler.autostart_dispatch) handler_->start();
  format_ = std::make_shared<html::THtmlFormat>(context_->clock());

  // The UDP message socket, when its library is there: every datagram goes
  // into the queue like a received body.
  if (options_.load_udp) {
    udp_ = std::make_unique<UdpSocketHelper>();
    udp_->CreateInstance();
    if (auto socket = udp_->GetInterface().load()) {
      socket->SetRecvEvent(&ClientEngine::OnUdpRecv, this);
      socket->SetActive(1);
    }
  }

  // The room connection with the engine's sink.
  room_sink_ = platform::make_ref<RoomSocketSink>(this);
  ReplaceRoomSocket();

  // The engine's own lists (the gift roll steps one line at a time until a
  // room says otherwise).
  gift_list_ = std::make_shared<common::TGiftManager>();
  gift_list_->SetShowCount(1);
  car_list_ = std::make_shared<common::TCarManager>();
  acclaim_list_ = std::make_shared<common::TAccalimManager>();

  format_->SetCarManager(std::make_shared<html::CarListCatalog>(car_list_));
  format_->SetGiftManager(std::make_shared<html::GiftListCatalog>(gift_list_));
  format_->SetServiceHosts(html::SiteHostsFromSettings());
  html::ApplyWeekStarBase(*format_);
  std::weak_ptr<EngineContext> weak = context_;
  format_->SetUserConfigManager(std::make_shared<html::CurrentDisplayOptions>(
      [weak]() -> std::shared_ptr<const common::TUserConfigManager> {
        auto context = weak.lock();
        return context ? context->config.load() : nullptr;
      }));

  handler_->SetOnSetRoomInfo([this](uint32_t ip, uint16_t port) { DoSetRoomInfo(ip, port); });
}

ClientEngine::~ClientEngine() { tear_down(); }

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
  if (socket) socket->SetSocketSink(room_sink_.get());
  auto old = context_->room_socket.exchange(std::move(socket));
  if (old) old->DisConnect(false);
}

// ---------------------------------------------------------------- tear-down

void ClientEngine::SetSinkNil() { tear_down(); }

void ClientEngine::tear_down() {
  if (torn_down_.exchange(true)) return;
  std::shared_ptr<MessageHandler> handler;
  std::shared_ptr<html::THtmlFormat> format;
  std::shared_ptr<common::TGiftManager> gifts;
  std::shared_ptr<common::TCarManager> cars;
  std::shared_ptr<common::TAccalimManager> acclaims;
  platform::RefPtr<RoomSocketSink> room_sink;
  std::unique_ptr<UdpSocketHelper> udp;
  {
    std::lock_guard lock(members_mutex_);
    handler = std::move(handler_);
    format = std::move(format_);
    gifts = std::move(gift_list_);
    cars = std::move(car_list_);
    acclaims = std::move(acclaim_list_);
    room_sink = std::move(room_sink_);
    udp = std::move(udp_);
  }
  // The dispatch thread first: nothing is handled from here on.
  if (handler) handler->stop();
  handler.reset();
  format.reset();
  if (gifts) gifts->SetOnClearGiftView(nullptr);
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
  if (socket) socket->DisConnect(false);
  if (room_sink) room_sink->cut();
  socket.reset();
  context_->users.reset();
}

// ---------------------------------------------------------------- setters and getters

std::shared_ptr<MessageHandler> ClientEngine::handler() const {
  std::lock_guard lock(members_mutex_);
  return handler_;
}

std::shared_ptr<html::THtmlFormat> ClientEngine::format() const {
  std::lock_guard lock(members_mutex_);
  return format_;
}

ClientEngine::Throttles ClientEngine::throttles() const {
  std::lock_guard lock(members_mutex_);
  return throttles_;
}

void ClientEngine::SetClientHallViewSink(platform::Slot<IClientHallViewSink>* sink) {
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
  auto users = context_->users.load();
  if (!users) return std::nullopt;
  return users->FindUserByID(user_id);
}

std::vector<common::TUserInRoomInfo> ClientEngine::SnapshotUsers() {
  auto users = context_->users.load();
  if (!users) return {};
  return users->GetUserList();
}

bool ClientEngine::CheckUserState(uint32_t user_id, common::TUserStateType state) {
  auto users = context_->users.load();
  return users && users->CheckUserState(user_id, state);
}

bool ClientEngine::CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) {
  auto users = context_->users.load();
  return users && users->CheckUserState(user, state);
}

void ClientEngine::SetImgPath(Text level_img_path, Text tip_img_path, Text gift_img_path, Text seal_img_path,
                              Text emotion_img_path) {
  auto fmt = format();
  if (!fmt) return;
  // By meaning: each folder goes to the field of its own kind.
  html::ImageFolders folders;
  folders.level = std::filesystem::path(platform::to_utf8(level_img_path));
  folders.tip = std::filesystem::path(platform::to_utf8(tip_img_path));
  folders.gift = std::filesystem::path(platform::to_utf8(gift_img_path));
  folders.seal = std::filesystem::path(platform::to_utf8(seal_img_path));
  folders.emotion = std::filesystem::path(platform::to_utf8(emotion_img_path));
  fmt->SetImgPath(folders);
}

void ClientEngine::SetCarManager(Text path) {
  std::shared_ptr<common::TCarManager> cars;
  {
    std::lock_guard lock(members_mutex_);
    cars = car_list_;
  }
  if (cars) cars->LoadCarList(path);
}

void ClientEngine::SetAccalimManager(Text path) {
  std::shared_ptr<common::TAccalimManager> acclaims;
  std::shared_ptr<html::THtmlFormat> fmt;
  {
    std::lock_guard lock(members_mutex_);
    acclaims = acclaim_list_;
    fmt = format_;
  }
  if (!acclaims || !fmt) return;
  acclaims->LoadAccalimList(path);
  const std::filesystem::path file(platform::to_utf8(path));
  fmt->SetAccalimManager(std::make_shared<html::AcclaimListSource>(acclaims, file.parent_path()));
}

void ClientEngine::ReleaseObjectAndData() {
  if (auto h = handler()) h->ClearMessageList();
  if (auto gifts = gift_list()) gifts->ClearSendGiftList();
  if (auto users = context_->users.load()) users->DeleteAll();
  context_->records.write([](EngineRecords& r) {
    r.my_room = common::TUserInRoomInfo{};
    r.base_room = common::TRoomInfo{};
  });
}

void ClientEngine::AddMessageToList(const void* buffer, uint16_t data_size) {
  if (buffer == nullptr) return;
  auto h = handler();
  if (!h) return;
  // The body's length is the header's DataLen, never past what was handed in.
  h->AddPacketToList(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), data_size));
}

void ClientEngine::OnUdpRecv(void* engine, int32_t length, const void* bytes) {
  if (engine == nullptr || bytes == nullptr || length <= 0) return;
  if (auto h = static_cast<ClientEngine*>(engine)->handler()) {
    h->AddMessageToList(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length)));
  }
}

void ClientEngine::DisconectTCP() {
  if (auto socket = context_->room_socket.load()) socket->DisConnect(false);
}

bool ClientEngine::SendRoomPack(std::span<const uint8_t> body) {
  return context_->send_room(body, context_->current_room_id());
}

bool ClientEngine::SendIMPack(std::span<const uint8_t> body) {
  return context_->send_im(body, context_->current_room_id());
}

common::TLineRec ClientEngine::GetLineDelay() { return {}; }

// ---------------------------------------------------------------- room connection callbacks

bool ClientEngine::OnRoomSocketConnect(int32_t err_code, const char16_t* err_desc, IClientSocket*) {
  if (err_code != 0) {
    WriteEngineLog(context_->clock(),
                   u"OnSocketConnect Room连接失败：" + std::u16string(err_desc != nullptr ? err_desc : u""));
    return false;
  }
  return true;
}

bool ClientEngine::OnRoomSocketRead(const void* buffer, uint16_t data_size, IClientSocket*) {
  auto h = handler();
  if (!h || buffer == nullptr) return false;
  h->AddPacketToList(std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), data_size));
  return true;
}

bool ClientEngine::OnRoomSocketClose(IClientSocket*, bool) { return true; }

void ClientEngine::OnReConnectRoom(uint8_t) {}

// ---------------------------------------------------------------- machine identifier

std::u16string ClientEngine::GetMachineGUID() {
  auto key = platform::UserKey::open("Vantorel/zelx/GUID");
  if (!key) return {};
  std::string value = key->get("SYSGUID");
  if (value.empty()) {
    value = platform::to_utf8(new_guid_text());
    if (!key->set("SYSGUID", value)) return {};
  }
  return platform::from_utf8(value);
}

// ---------------------------------------------------------------- slots of the command families
// Their bodies and answers arrive with the families that own them; until
// then these slots do nothing. The IM session's slots are in IMSession.cpp.

void ClientEngine::SetMyStateData(common::TUserStateType, bool) {}
void ClientEngine::SetUserStateData(uint32_t, common::TUserStateType, bool) {}
bool ClientEngine::CheckRoomState(common::TRoomStateType) { return false; }
void ClientEngine::SetRoomState(common::TRoomStateType, bool) {}
void ClientEngine::GetHornMoney(int32_t& s_horn_money, int32_t& l_horn_money) {
  s_horn_money = 0;
  l_horn_money = 0;
}
void ClientEngine::GetRoomInfo(uint32_t) {}
void ClientEngine::LoginRoom(uint32_t, Text, Text, Text, uint8_t, bool, common::TOnlineState, bool, bool) {}
void ClientEngine::LogoutRoom() {}
void ClientEngine::SendCollectRoom() {}
void ClientEngine::SendChatMessage(uint32_t, uint8_t, Text) {}
void ClientEngine::SendWelcomeMessage(uint32_t, uint8_t, Text, bool) {}
void ClientEngine::SendNotice(uint8_t, Text, bool, bool) {}
void ClientEngine::SendHorn(uint8_t, bool, Text) {}
void ClientEngine::ShowUserIPToAddress(uint32_t, Text, Text) {}
bool ClientEngine::ShowMySendChat(uint8_t, uint32_t, Text) { return false; }
bool ClientEngine::SendGift(uint32_t, int32_t, int32_t, Text, bool) { return false; }
void ClientEngine::BatchSendGift(int32_t, int32_t, std::span<const uint32_t>) {}
void ClientEngine::BatchDeleteMng(common::TMngLevel, std::span<const uint32_t>) {}
void ClientEngine::BatchSetFRoomOwner(std::span<const uint32_t>, std::span<const uint32_t>) {}
void ClientEngine::SendFire(uint8_t, bool, Text, int32_t, int32_t) {}
void ClientEngine::SendAccalim(uint32_t) {}
void ClientEngine::SendTickToMoney(int64_t) {}
void ClientEngine::SendSetRoomMsg(Text, uint8_t) {}
void ClientEngine::SendManageUser(uint32_t, common::TManageType) {}
void ClientEngine::SendKickUser(uint32_t, common::TKickType, int32_t, Text) {}
void ClientEngine::SendChangeRoomState(uint32_t, int32_t) {}
void ClientEngine::SetRoomLockState(bool, Text) {}
bool ClientEngine::ChangeOnlineState(common::TOnlineState) { return false; }
void ClientEngine::SendSeal(uint32_t, uint8_t, int32_t) {}
void ClientEngine::CancelSeal(uint32_t) {}
void ClientEngine::RefreshUserMoney() {}
void ClientEngine::GetVoiceCount() {}
void ClientEngine::SendVoice(uint32_t, int32_t) {}
void ClientEngine::SendCashWawa(uint32_t, int32_t) {}
void ClientEngine::SendGetUserIP(uint32_t) {}
void ClientEngine::SendChangeMyState() {}
void ClientEngine::GetUserMoney(uint32_t) {}
void ClientEngine::BroadMicOrder() {}
void ClientEngine::SendGetTransState() {}
void ClientEngine::SetTransState(uint32_t, uint8_t) {}
void ClientEngine::BatchSetTransRoomState(std::span<const TTransStateItem>) {}
void ClientEngine::UpMicRequest(common::TMicState, uint32_t, uint8_t) {}
void ClientEngine::DownMicRequest() {}
void ClientEngine::SetUserMic(uint32_t, common::TSetMicType, int32_t) {}
void ClientEngine::SetUserPublicMic(uint8_t, common::TSetPubMicType, uint32_t, bool, bool) {}
common::TUserMicInfo ClientEngine::GetMicInfo(uint8_t) { return {}; }
common::TUserMicInfo ClientEngine::GetP2PMicInfo(bool) { return {}; }
void ClientEngine::ReSetP2PMic() {}
void ClientEngine::ClearMicInfo(uint8_t) {}
common::TUserMicInfo ClientEngine::GetPrivateMicInfo() { return {}; }
void ClientEngine::RecvPrivateMicReq(uint32_t) {}
void ClientEngine::AnsAskAcceptMic(uint32_t, bool) {}
void ClientEngine::AnsAskP2PMic(uint32_t, bool) {}
void ClientEngine::SendP2PMicReq(uint32_t) {}
void ClientEngine::SendAVState(uint8_t, bool, bool) {}
void ClientEngine::ShowTips(Text) {}
void ClientEngine::DisableRecvChat(bool, bool) {}
void ClientEngine::SendHongBao(uint8_t, uint32_t, int64_t, int32_t, Text, bool) {}
void ClientEngine::SendReciveHongBao(int32_t) {}

}  // namespace engine
