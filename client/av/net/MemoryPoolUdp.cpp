#include "client/av/net/MemoryPoolUdp.h"

#include <string>

namespace avnet {

namespace {
constexpr uint64_t kPeerSet = uint64_t{1} << 48;
}

TMemoryPoolUDP::TMemoryPoolUDP() : TMemoryPoolUDP(Options{}) {}

TMemoryPoolUDP::TMemoryPoolUDP(Options options)
    : options_(std::move(options)), log_(options_.log ? options_.log : silent_media_log()) {
  socket_.SetSendBufSize(static_cast<int>(options_.settings.udp_send_buffer));
  socket_.SetRecvBufSize(static_cast<int>(options_.settings.udp_recv_buffer));
  socket_.SetOnDataRead([this] { DoDataRead(); });
}

TMemoryPoolUDP::~TMemoryPoolUDP() {
  try {
    socket_.SetActive(false);
  } catch (...) {
  }
}

void TMemoryPoolUDP::SetActive(bool on) {
  if (!on) {
    // Also joins a receive thread that closed its own socket.
    socket_.SetActive(false);
    return;
  }
  if (socket_.Active()) return;
  socket_.SetActive(false);
  socket_.SetPort(port_.load());
  socket_.SetActive(true);
}

void TMemoryPoolUDP::Send(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf) {
  // Counted before it leaves, so that sent minus read never runs low.
  ++datagrams_sent_;
  try {
    if (socket_.SendBuf(Abuf, Asize, Aport, Aip) != 1) --datagrams_sent_;
  } catch (...) {
    // Media sending never raises.
    --datagrams_sent_;
  }
}

void TMemoryPoolUDP::SetPeer(uint32_t ip, uint16_t port) {
  peer_.store(kPeerSet | uint64_t{ip} << 16 | port);
}

void TMemoryPoolUDP::ClearPeer() { peer_.store(0); }

bool TMemoryPoolUDP::accepts(uint32_t ip, uint16_t port) const {
  const uint64_t p = peer_.load();
  if ((p & kPeerSet) == 0) return true;
  if (static_cast<uint32_t>(p >> 16) != ip) return false;
  return !options_.settings.check_peer_port || static_cast<uint16_t>(p) == port;
}

void TMemoryPoolUDP::DoDataRead() {
  void* block = mem_.GetMemBlock(2048);
  if (block == nullptr) return;
  auto* buf = static_cast<uint8_t*>(block);
  int size = 0;
  uint16_t port = 0;
  uint32_t ip = 0;
  try {
    size = socket_.RecvBuf(buf, 2048, port, ip);
  } catch (const std::exception& e) {
    log_->daily(std::string("TMemoryPoolUDP.DoDataRead:") + e.what());
    size = 0;
  }
  if (size > 2048) {
    log_->daily("TMemoryPoolUDP.DoDataRead: 接收到无效数据, 大小:" + std::to_string(size));
  } else if (size > 0) {
    if (accepts(ip, port)) {
      try {
        DoReadPack(ip, port, size, buf);
      } catch (...) {
        mem_.DecRef(block);
        ++datagrams_read_;
        throw;
      }
    } else {
      ++foreign_dropped_;
    }
  }
  mem_.DecRef(block);
  if (size != 0) ++datagrams_read_;
}

void TMemoryPoolUDP::DoReadPack(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf) {
  if (on_read_pack_) on_read_pack_(Aip, Aport, Abuf, Asize);
}

}  // namespace avnet
