#pragma once

// The receiving side's registration: 3519 with the line type and token to
// the media centre once a second until it answers 3517 with a relay (20
// attempts); then the wanted channels (3016) to the relay at once and as a
// keep-alive every second, every 15 s once media flows, and 3017 on leaving.
// Media from the relay arrive through a channel layer whose loss scan asks
// the relay again.
//
// Each socket hears only its peer: the centre socket the centre, the relay
// socket the relay the centre named.
//
// Threads: as TSendClient; the 3517 answer arrives on the centre socket's
// receive thread, media on the relay socket's.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "client/av/net/BufferUdp.h"
#include "client/av/net/RegistrationThread.h"
#include "client/av/net/SendClient.h"

namespace avnet {

class TRecvClient : public CentreRegistration {
 public:
  using TOnRecvAVPack = std::function<void(const uint8_t* APack, int32_t ASize)>;
  using Options = TSendClient::Options;

  TRecvClient();
  explicit TRecvClient(Options options);
  ~TRecvClient();

  void Connect(uint32_t ADSIP, uint16_t ADSPort, uint16_t ANetType, uint32_t AToken);
  void DisConnect();
  // Channel 0: all of the low 24 (on) or none; 1..32 one bit; others nothing.
  // A changed mask is sent at once while connected.
  void SetChannleState(uint32_t AChannel, bool IsOn);

  uint32_t ChannelMask() const;
  // The relay the centre named (0 before an answer).
  uint32_t DSSenderIP() const;
  uint16_t DSSenderPort() const;
  // Set before Connect: runs on the relay socket's receive thread.
  void SetOnAVPack(TOnRecvAVPack fn) { on_av_pack_ = std::move(fn); }

  TMemoryPoolUDP& center_udp() { return *data_udp_; }
  TBufferUDP& relay_udp() { return *av_udp_; }

 private:
  void tick_locked() override;  // under ops_
  void send_mask();
  void on_answer(const uint8_t* buf, int32_t size);
  void on_media(const uint8_t* buf, int32_t size);

  const Options options_;
  const std::shared_ptr<MediaLog> log_;
  std::unique_ptr<TMemoryPoolUDP> data_udp_;
  std::unique_ptr<TBufferUDP> av_udp_;
  TOnRecvAVPack on_av_pack_;

  // Under mutex_, beside the registration's own fields.
  uint32_t relay_ip_ = 0;
  uint16_t relay_port_ = 0;
  uint16_t net_type_ = 0;
  uint32_t mask_ = 3;
};

}  // namespace avnet
