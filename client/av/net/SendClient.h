#pragma once

// The sending side's registration with the media centre: 5015 with the
// token once a second until the centre answers 5016 (20 attempts), then the
// mic's audio and video go to the centre through the channel layer, which
// also answers the centre's retransmission requests.
//
// Threads: Connect and DisConnect on the user-interface thread; the
// registration thread ticks; the answer arrives on the layer's receive
// thread; BroadcastPack on the capture threads. State changes under the
// client's mutex; socket operations run outside it, serialised by a second
// mutex that no receive thread ever takes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "client/av/net/BufferUdp.h"
#include "client/av/net/RegistrationThread.h"

namespace avnet {

class TSendClient : public CentreRegistration {
 public:
  struct Options {
    MediaSettings settings;
    std::shared_ptr<MediaLog> log;           // null: silent
    const platform::Clock* clock = nullptr;  // the layer's clock; null: the system clock
    bool start_threads = true;               // false: RunTick() and ScanOnce() drive it
  };

  TSendClient();
  explicit TSendClient(Options options);
  ~TSendClient();

  // The centre's IP as carried (first octet lowest) and port.
  void Connect(uint32_t ADSIP, uint16_t ADSPort, uint32_t AToken);
  void DisConnect();
  // Sends on `AChannel` to the centre once it has accepted; else nothing.
  void BroadcastPack(uint32_t AChannel, const uint8_t* ABuf, int32_t ASize);

  TBufferUDP& udp() { return *udp_; }

 private:
  void tick_locked() override;  // under ops_
  void on_answer(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t size);

  const Options options_;
  const std::shared_ptr<MediaLog> log_;
  std::unique_ptr<TBufferUDP> udp_;
};

}  // namespace avnet
