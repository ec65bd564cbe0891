#pragma once

// A datagram socket that reads every arriving datagram into a pooled
// 2048-byte block and hands it to a virtual read routine, and sends without
// ever raising. It keeps the peer it registered with: once one is set,
// datagrams from any other address are dropped and counted (and, with
// `check_peer_port`, from any other port of it). Without a peer every source
// is accepted.
//
// Threads: the read routine and OnReadPack run on the socket's receive
// thread; Send from any thread. Handlers are set while inactive.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "client/av/net/MediaLog.h"
#include "client/av/net/MediaSettings.h"
#include "client/av/net/UdpSocket.h"
#include "engine/transport/BlockPool.h"

namespace avnet {

class TMemoryPoolUDP {
 public:
  using TOnReadPack = std::function<void(uint32_t Aip, uint16_t Aport, const uint8_t* Abuf, int32_t Asize)>;

  struct Options {
    MediaSettings settings;
    std::shared_ptr<MediaLog> log;  // null: silent
  };

  TMemoryPoolUDP();
  explicit TMemoryPoolUDP(Options options);
  virtual ~TMemoryPoolUDP();
  TMemoryPoolUDP(const TMemoryPoolUDP&) = delete;
  TMemoryPoolUDP& operator=(const TMemoryPoolUDP&) = delete;

  // True closes first, binds the port set by SetPort and starts reading.
  // Throws TUDPException when the socket cannot be opened.
  virtual void SetActive(bool on);
  bool Active() const { return socket_.Active(); }
  // After activation the port bound; SetPort only sets the next activation's.
  uint16_t Port() const { return socket_.Port(); }
  void SetPort(uint16_t port) { port_.store(port); }

  // Sends one datagram while active; errors are swallowed.
  void Send(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf);

  void SetOnReadPack(TOnReadPack fn) { on_read_pack_ = std::move(fn); }

  // The registered peer (IP as carried: first octet lowest).
  void SetPeer(uint32_t ip, uint16_t port);
  void ClearPeer();
  bool accepts(uint32_t ip, uint16_t port) const;
  uint64_t foreign_dropped() const { return foreign_dropped_.load(); }
  // Datagrams handed to the socket, and datagrams read and finished with
  // (counted after the read routine returns), for tests that wait until
  // nothing is in flight.
  uint64_t datagrams_sent() const { return datagrams_sent_.load(); }
  uint64_t datagrams_read() const { return datagrams_read_.load(); }

  UdpSocket& socket() { return socket_; }
  MediaLog& log() const { return *log_; }
  const MediaSettings& settings() const { return options_.settings; }

 protected:
  // The datagram is only valid during the call.
  virtual void DoReadPack(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf);

 private:
  void DoDataRead();

  const Options options_;
  const std::shared_ptr<MediaLog> log_;
  transport::BlockPool mem_{2048};
  std::atomic<uint16_t> port_{0};
  // bit 48: a peer is set; bits 16..47 its IP; bits 0..15 its port.
  std::atomic<uint64_t> peer_{0};
  std::atomic<uint64_t> foreign_dropped_{0};
  std::atomic<uint64_t> datagrams_sent_{0};
  std::atomic<uint64_t> datagrams_read_{0};
  TOnReadPack on_read_pack_;
  // Last: destroyed (and so stopped) before anything its thread touches.
  UdpSocket socket_;
};

}  // namespace avnet
