#pragma once

// The reliable channel layer over one datagram socket: numbered packets on
// up to 32 channels, the last packets of each kept for retransmission, gaps
// in what arrives asked for again by a scan every 100 ms, and requests from
// the peer answered. Data packets go to OnReadBufferPack; every other
// datagram to OnReadPack.
//
// Threads: SendBufferPack from any thread (the capture threads); receiving,
// answering and the handlers on the socket's receive thread; the scan on its
// own thread, which runs only while the layer is active (ScanOnce is public,
// and an option leaves the thread unstarted). The bookkeeping lives under
// one mutex; datagrams are copied under it and sent outside it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "client/av/net/ChannelCore.h"
#include "client/av/net/MemoryPoolUdp.h"

namespace platform {
class Clock;
}

namespace avnet {

class TBufferUDP : public TMemoryPoolUDP {
 public:
  using TOnReadBufferPack = TOnReadPack;

  struct Options : TMemoryPoolUDP::Options {
    uint32_t block_count = 200;
    uint32_t block_size = 2048;
    const platform::Clock* clock = nullptr;  // null: the system clock
    bool start_scan_thread = true;
  };

  TBufferUDP();
  explicit TBufferUDP(Options options);
  ~TBufferUDP() override;

  // Numbers, keeps and sends one packet on `channel` (1..32). 1 when handed
  // to the socket, 0 when refused (channel, payload longer than
  // BlockSize - 11, or not active).
  int SendBufferPack(uint32_t AChannel, uint32_t AIP, uint16_t APort, const uint8_t* Abuf, int32_t Asize);

  // The channel, payload and payload size of a whole data packet.
  static bool ExtractBufferPack(const uint8_t* Abuf, int32_t Asize, uint8_t& AChannel, const uint8_t*& ARealBuf,
                                int32_t& ARealSize);

  void SetActive(bool on) override;

  // One loss scan at tick `now`: sends the requests that are due.
  void ScanOnce(uint32_t now);

  void SetOnReadBufferPack(TOnReadBufferPack fn) { on_read_buffer_pack_ = std::move(fn); }

  uint32_t BlockCount() const { return core_options_.block_count; }
  uint32_t BlockSize() const { return core_options_.block_size; }

  uint64_t requests_sent() const { return requests_sent_.load(); }
  uint64_t answers_sent() const { return answers_sent_.load(); }

  // Runs `fn` with the bookkeeping locked (tests and diagnostics).
  template <typename F>
  auto with_core(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(static_cast<const ChannelCore&>(core_));
  }

 protected:
  void DoReadPack(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf) override;

 private:
  void run_scan();

  const ChannelCore::Options core_options_;
  const platform::Clock& clock_;
  const uint32_t scan_ms_;

  std::mutex mutex_;
  ChannelCore core_;
  std::vector<ChannelCore::Request> scan_out_;  // reused; owned by whoever holds scanning_

  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool shown_ = false;  // the layer is active: the scan runs
  bool stop_ = false;
  std::atomic<bool> scanning_{false};

  TOnReadBufferPack on_read_buffer_pack_;
  std::atomic<uint64_t> requests_sent_{0};
  std::atomic<uint64_t> answers_sent_{0};
  std::thread scan_thread_;
};

}  // namespace avnet
