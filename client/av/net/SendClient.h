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

enum class TConnectState : uint8_t { csNone = 0, csConnectting = 1, csSuccess = 2, csFaild = 3, csTimeOut = 4 };

inline constexpr uint32_t kRegistrationAttempts = 20;

class TSendClient {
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
  TSendClient(const TSendClient&) = delete;
  TSendClient& operator=(const TSendClient&) = delete;

  // The centre's IP as carried (first octet lowest) and port.
  void Connect(uint32_t ADSIP, uint16_t ADSPort, uint32_t AToken);
  void DisConnect();
  // Sends on `AChannel` to the centre once it has accepted; else nothing.
  void BroadcastPack(uint32_t AChannel, const uint8_t* ABuf, int32_t ASize);

  TConnectState ConnectState() const;
  bool Connected() const;
  uint32_t DSCenterIP() const;
  uint16_t DSCenterPort() const;

  // One pass of the registration thread (tests).
  void RunTick() { thread_.RunPass(); }
  TBufferUDP& udp() { return *udp_; }

 private:
  void tick();
  void tick_locked();  // under ops_
  void on_answer(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t size);

  const Options options_;
  const std::shared_ptr<MediaLog> log_;
  std::unique_ptr<TBufferUDP> udp_;

  mutable std::mutex mutex_;  // the fields below
  TConnectState state_ = TConnectState::csNone;
  bool connected_ = false;
  uint32_t center_ip_ = 0;
  uint16_t center_port_ = 0;
  uint32_t token_ = 0;
  uint32_t attempts_ = 0;  // FTimerTag
  uint32_t tick_timer_ = 1;

  std::mutex ops_;  // Connect, DisConnect and ticks: socket operations in order
  RegistrationThread thread_;
};

}  // namespace avnet
