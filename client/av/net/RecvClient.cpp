#include "client/av/net/RecvClient.h"

#include <exception>
#include <string>

namespace avnet {

TRecvClient::TRecvClient() : TRecvClient(Options{}) {}

TRecvClient::TRecvClient(Options options)
    : CentreRegistration(options.settings.registration_tick_ms, options.start_threads, 30),
      options_(std::move(options)),
      log_(options_.log ? options_.log : silent_media_log()) {
  TMemoryPoolUDP::Options d;
  d.settings = options_.settings;
  d.log = log_;
  data_udp_ = std::make_unique<TMemoryPoolUDP>(d);
  data_udp_->SetOnReadPack([this](uint32_t, uint16_t, const uint8_t* buf, int32_t size) { on_answer(buf, size); });
  TBufferUDP::Options a;
  a.settings = options_.settings;
  a.log = log_;
  a.clock = options_.clock;
  a.start_scan_thread = options_.start_threads;
  av_udp_ = std::make_unique<TBufferUDP>(a);
  av_udp_->SetOnReadBufferPack([this](uint32_t, uint16_t, const uint8_t* buf, int32_t size) { on_media(buf, size); });
}

TRecvClient::~TRecvClient() {
  thread_.Stop();
  try {
    DisConnect();
  } catch (...) {
  }
  // The sockets' threads call into this object: stop them before members go.
  data_udp_.reset();
  av_udp_.reset();
}

void TRecvClient::Connect(uint32_t ADSIP, uint16_t ADSPort, uint16_t ANetType, uint32_t AToken) {
  DisConnect();
  Register(*data_udp_, ADSIP, ADSPort, AToken, *log_, "TRecvClient", [&] { net_type_ = ANetType; });
}

void TRecvClient::DisConnect() {
  std::lock_guard ops(ops_);
  thread_.Close();
  bool say_goodbye = false;
  uint32_t ip = 0;
  uint16_t port = 0;
  {
    std::lock_guard lock(mutex_);
    say_goodbye = connected_ && av_udp_->Active();
    ip = relay_ip_;
    port = relay_port_;
    state_ = TConnectState::csNone;
    connected_ = false;
  }
  // The centre socket first: its receive thread may be opening the relay
  // socket for an answer that came in just now.
  data_udp_->SetActive(false);
  if (say_goodbye) {
    TLeaveRelay bye;
    bye.Cmd = kCmdLeaveRelay;
    av_udp_->Send(ip, port, sizeof bye, reinterpret_cast<const uint8_t*>(&bye));
  }
  av_udp_->SetActive(false);
}

void TRecvClient::tick_locked() {
  const Step step = attempt<TViewerRegister>(*data_udp_, [&](TViewerRegister& msg) {
    msg.Cmd = kCmdViewerRegister;
    msg.NetType = net_type_;
    msg.Token = token_;
  });
  if (step == Step::Idle) send_mask();  // the keep-alive towards the relay
}

void TRecvClient::send_mask() {
  uint32_t ip = 0;
  uint16_t port = 0;
  TChannelMask msg;
  {
    std::lock_guard lock(mutex_);
    if (!connected_) return;
    ip = relay_ip_;
    port = relay_port_;
    msg.Cmd = kCmdChannelMask;
    msg.Mask = mask_;
  }
  av_udp_->Send(ip, port, sizeof msg, reinterpret_cast<const uint8_t*>(&msg));
}

void TRecvClient::on_answer(const uint8_t* buf, int32_t size) {
  const auto answer = read_exact<TViewerAnswer>({buf, static_cast<size_t>(size)}, kCmdViewerAnswer);
  if (!answer) return;
  const uint32_t relay_ip = answer->RelayIP;
  const uint16_t relay_port = answer->RelayPort;
  {
    std::lock_guard lock(mutex_);
    if (state_ != TConnectState::csConnectting) return;
    if (relay_ip == 0) {
      state_ = TConnectState::csFaild;
    } else {
      relay_ip_ = relay_ip;
      relay_port_ = relay_port;
    }
  }
  if (relay_ip == 0) {
    give_up(*data_udp_);  // on the socket's own receive thread: it ends after this handler
    return;
  }
  av_udp_->SetPeer(relay_ip, relay_port);
  av_udp_->SetPort(0);
  try {
    av_udp_->SetActive(true);
  } catch (const std::exception& e) {
    log_->daily(std::string("TRecvClient.DoReadPack:") + e.what());
    std::lock_guard lock(mutex_);
    if (state_ == TConnectState::csConnectting) state_ = TConnectState::csFaild;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (state_ != TConnectState::csConnectting) return;  // disconnected meanwhile
    state_ = TConnectState::csSuccess;
    connected_ = true;
  }
  send_mask();
  log_->console("收到中继服务器应答");
}

void TRecvClient::on_media(const uint8_t* buf, int32_t size) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (tick_timer_ != 15) {
      tick_timer_ = 15;
      first = true;
    }
  }
  if (first) {
    thread_.Open();
    log_->console("接收到媒体数据，并调整握手间隔");
  }
  uint8_t channel = 0;
  const uint8_t* payload = nullptr;
  int32_t payload_size = 0;
  if (TBufferUDP::ExtractBufferPack(buf, size, channel, payload, payload_size) && payload_size > 0 && on_av_pack_) {
    on_av_pack_(payload, payload_size);
  }
}

void TRecvClient::SetChannleState(uint32_t AChannel, bool IsOn) {
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    uint32_t mask = mask_;
    if (AChannel == 0) {
      mask = IsOn ? 0xFFFFFFu : 0u;
    } else if (AChannel <= kMaxChannels) {
      const uint32_t bit = uint32_t{1} << (AChannel - 1);
      mask = IsOn ? (mask | bit) : (mask & ~bit);
    }
    changed = mask != mask_;
    mask_ = mask;
  }
  if (changed) send_mask();
}

uint32_t TRecvClient::ChannelMask() const {
  std::lock_guard lock(mutex_);
  return mask_;
}

uint32_t TRecvClient::DSSenderIP() const {
  std::lock_guard lock(mutex_);
  return relay_ip_;
}

uint16_t TRecvClient::DSSenderPort() const {
  std::lock_guard lock(mutex_);
  return relay_port_;
}

}  // namespace avnet
