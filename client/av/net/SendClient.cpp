#include "client/av/net/SendClient.h"

#include <exception>
#include <string>

#include "engine/wire/Ipv4.h"

namespace avnet {

namespace {

TBufferUDP::Options layer_options(const TSendClient::Options& o, const std::shared_ptr<MediaLog>& log) {
  TBufferUDP::Options l;
  l.settings = o.settings;
  l.log = log;
  l.clock = o.clock;
  l.start_scan_thread = o.start_threads;
  return l;
}

}  // namespace

TSendClient::TSendClient() : TSendClient(Options{}) {}

TSendClient::TSendClient(Options options)
    : CentreRegistration(options.settings.registration_tick_ms, options.start_threads, 1),
      options_(std::move(options)),
      log_(options_.log ? options_.log : silent_media_log()),
      udp_(std::make_unique<TBufferUDP>(layer_options(options_, log_))) {
  udp_->SetOnReadPack([this](uint32_t ip, uint16_t port, const uint8_t* buf, int32_t size) {
    on_answer(ip, port, buf, size);
  });
}

TSendClient::~TSendClient() {
  thread_.Stop();
  try {
    DisConnect();
  } catch (...) {
  }
}

void TSendClient::Connect(uint32_t ADSIP, uint16_t ADSPort, uint32_t AToken) {
  DisConnect();
  // Only the centre is heard on this socket.
  Register(*udp_, ADSIP, ADSPort, AToken, *log_, "TSendClient", nullptr);
}

void TSendClient::DisConnect() {
  std::lock_guard ops(ops_);
  thread_.Close();
  {
    std::lock_guard lock(mutex_);
    state_ = TConnectState::csNone;
    connected_ = false;
  }
  udp_->SetActive(false);
}

void TSendClient::tick_locked() {
  uint32_t ip = 0;
  uint16_t port = 0;
  const Step step = attempt<TSenderRegister>(*udp_, [&](TSenderRegister& msg) {
    msg.Cmd = kCmdSenderRegister;
    msg.Token = token_;
    ip = center_ip_;
    port = center_port_;
  });
  if (step == Step::Register) {
    log_->console("正在注册输入端..., IP:" + wire::ipv4_to_text(ip) + ", Port:" + std::to_string(port));
  }
}

void TSendClient::on_answer(uint32_t, uint16_t, const uint8_t* buf, int32_t size) {
  const auto answer = read_exact<TSenderAnswer>({buf, static_cast<size_t>(size)}, kCmdSenderAnswer);
  if (!answer) return;
  bool refused = false;
  {
    std::lock_guard lock(mutex_);
    // Only a registration under way is decided; a refusal after an
    // acceptance, or an answer to an abandoned one, changes nothing.
    if (state_ != TConnectState::csConnectting) return;
    if (answer->Result == 0) {
      state_ = TConnectState::csSuccess;
      tick_timer_ = 20;
      connected_ = true;
    } else {
      state_ = TConnectState::csFaild;
      connected_ = false;
      refused = true;
    }
  }
  if (refused) give_up(*udp_);  // on the socket's own receive thread: it ends after this handler
}

void TSendClient::BroadcastPack(uint32_t AChannel, const uint8_t* ABuf, int32_t ASize) {
  uint32_t ip = 0;
  uint16_t port = 0;
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return;
    ip = center_ip_;
    port = center_port_;
  }
  udp_->SendBufferPack(AChannel, ip, port, ABuf, ASize);
}

}  // namespace avnet
