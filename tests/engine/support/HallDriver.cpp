#include "tests/engine/support/HallDriver.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace engine::testing {

std::u16string PasswordHash(std::u16string_view password) {
  const std::string utf8 = platform::to_utf8(password);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(utf8.data(), utf8.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += static_cast<char16_t>(kHex[digest[i] >> 4]);
    out += static_cast<char16_t>(kHex[digest[i] & 15]);
  }
  return out;
}

// One connection's sink: it knows which connection it belongs to, so the
// callbacks of a connection already replaced are ignored.
class HallDriver::SocketSink final : public platform::RefCounted<IClientSocketSink> {
 public:
  SocketSink(HallDriver& owner, int generation) : owner_(owner), generation_(generation) {}
  bool OnSocketConnect(int32_t err_code, const char16_t*, IClientSocket*) override {
    return owner_.on_connect(generation_, err_code);
  }
  bool OnSocketRead(const void* buffer, uint16_t size, IClientSocket*) override {
    owner_.on_read(buffer, size);
    return true;
  }
  bool OnSocketClose(IClientSocket*, bool by_server) override {
    owner_.record().add("OnSocketClose", join(generation_, by_server));
    return true;
  }
  void OnReConnectRoom(uint8_t type) override { owner_.on_reconnect(generation_, type); }

 private:
  HallDriver& owner_;
  const int generation_;
};

HallDriver::HallDriver(IClientEngine& engine, HallDriverOptions options)
    : engine_(engine), options_(std::move(options)) {
  target_ = std::make_unique<platform::MessageTarget>(
      ui_.dispatcher(), [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
  hall_->record.set_hook([this](const SinkCall& call) {
    if (call.name == "GetIMProxyAns") on_proxy_answer(call);
    if (call.name == "IMLoginSuccess") in_hall_.store(true);
    if (call.name == "ShowRoomPassForm") on_pass_form();
  });
  hall_slot_.store(hall_);
  engine_.SetClientHallViewSink(&hall_slot_);
}

HallDriver::~HallDriver() {
  hall_->record.set_hook(nullptr);
  ui_.run([this] {
    if (auto socket = im_slot_.exchange(nullptr)) socket->DisConnect(false);
  });
  target_.reset();
}

void HallDriver::replace_socket() {
  auto options = transport::TcpClientOptions::from_settings(transport::kClientProfile);
  options.heartbeat_period = options_.heartbeat;
  options.connect_timeout = options_.connect_timeout;
  auto socket = transport::TcpClient::create(std::move(options));
  const int generation = ++generation_;
  socket->SetSocketSink(platform::make_ref<SocketSink>(*this, generation).get());
  auto old = im_slot_.exchange(socket);
  engine_.SetClientSocketInf(&im_slot_);
  if (old) old->DisConnect(false);
}

bool HallDriver::ConnectBalancer(uint16_t port) { return ConnectBalancer("127.0.0.1", port); }

bool HallDriver::ConnectBalancer(const std::string& host, uint16_t port) {
  const std::u16string name = platform::from_utf8(host);
  return ui_
      .run([&] {
        connect_im_.store(false);
        replace_socket();
        auto socket = im_slot_.load();
        return socket && socket->Connect(name, port);
      })
      .value_or(false);
}

void HallDriver::EnterRoom(uint32_t room_id) {
  platform::post(target_->handle(), [this, room_id] { engine_.GetRoomInfo(room_id); });
}

void HallDriver::on_pass_form() {
  // On the dispatch (or heartbeat) thread: the hall answers from its own.
  platform::post(target_->handle(), [this] {
    engine_.LoginRoom(static_cast<uint32_t>(options_.user_id), PasswordHash(options_.password), options_.mac,
                      options_.room_password, 0, false, common::TOnlineState::osOnline, false, false);
  });
}

void HallDriver::on_proxy_answer(const SinkCall& call) {
  // On the dispatch thread: leave the balancer and go on from the
  // user-interface thread, as the hall does with its posted message.
  unsigned ip1 = 0, ip2 = 0, ip3 = 0, port1 = 0, port2 = 0, port3 = 0;
  if (std::sscanf(call.args.c_str(), "%u,%u,%u,%u,%u,%u", &ip1, &ip2, &ip3, &port1, &port2, &port3) != 6)
    return;
  if (auto socket = im_slot_.load()) socket->DisConnect(false);
  connect_im_.store(true);
  {
    std::lock_guard lock(proxy_mutex_);
    im_ip_ = ip1;
    im_port_ = static_cast<uint16_t>(port1);
  }
  platform::post(target_->handle(), [this] {
    uint32_t ip = 0;
    uint16_t port = 0;
    {
      std::lock_guard lock(proxy_mutex_);
      ip = im_ip_;
      port = im_port_;
    }
    replace_socket();
    if (auto socket = im_slot_.load()) socket->Connect(ip, port);
  });
}

bool HallDriver::on_connect(int generation, int32_t err_code) {
  record().add("OnSocketConnect", join(generation, err_code));
  if (err_code != 0 || generation != generation_.load()) return false;
  if (!connect_im_.load()) {
    engine_.GetIMProxy();
  } else if (in_hall_.load()) {
    engine_.ExchageProxyIM();
  } else {
    engine_.LoginIM(options_.user_id, PasswordHash(options_.password), options_.mac, u"SN");
  }
  return true;
}

void HallDriver::on_read(const void* buffer, uint16_t size) {
  engine_.AddMessageToList(buffer, size);
}

void HallDriver::on_reconnect(int generation, uint8_t type) {
  // Only the current connection of a logged-in hall comes back; the hall
  // reaches the balancer by its host name.
  if (generation != generation_.load() || !in_hall_.load()) return;
  record().add("OnReConnectRoom", join(type));
  const auto settings = platform::settings();
  const std::string host = settings->string("Login", "BalancerHost1");
  const auto port = static_cast<uint16_t>(settings->integer("Login", "BalancerPort1"));
  if (auto socket = im_slot_.load()) socket->Connect(platform::from_utf8(host), port);
}

}  // namespace engine::testing
