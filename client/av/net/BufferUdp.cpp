/*
 * Connects the channel bookkeeping in ChannelCore to the datagram socket of the base class.
 * Outgoing packets are numbered and kept by the core, then sent; incoming datagrams go through the
 * core, which decides whether to answer, deliver, pass on or drop them. A scan thread regularly
 * sends requests for missing packets while the layer is active. mutex_ guards the core, and the
 * separate gate_mutex_ guards the flags that start and stop the scan.
 */
#include "client/av/net/BufferUdp.h"

#include "client/av/net/ThreadNames.h"

#include <chrono>
#include <string>

#include "platform/Clock.h"

namespace avnet {

namespace {

ChannelCore::Options core_options(const TBufferUDP::Options& o) {
  ChannelCore::Options c;
  c.block_count = o.block_count;
  c.block_size = o.block_size;
  c.request_interval_ms = o.settings.request_interval_ms;
  c.silence_ms = o.settings.silence_ms;
  return c;
}

}  // namespace

TBufferUDP::TBufferUDP() : TBufferUDP(Options{}) {}

TBufferUDP::TBufferUDP(Options options)
    : TMemoryPoolUDP(options),
      core_options_(core_options(options)),
      clock_(options.clock ? *options.clock : platform::system_clock()),
      scan_ms_(options.settings.scan_ms),
      core_(core_options_) {
  if (options.start_scan_thread) {
    try {
      scan_thread_ = std::thread([this, tag = CurrentMediaThreadTag()] {
        NameMediaThread(tag, "scan");
        run_scan();
      });
    } catch (const std::system_error&) {
      // Without the scan the layer still carries data; losses stay lost.
    }
  }
}

TBufferUDP::~TBufferUDP() {
  // Stop the receive thread first: it calls into this object.
  try {
    TMemoryPoolUDP::SetActive(false);
  } catch (...) {
  }
  {
    std::lock_guard lock(gate_mutex_);
    stop_ = true;
    shown_ = false;
  }
  gate_.notify_all();
  if (scan_thread_.joinable()) scan_thread_.join();
}

int TBufferUDP::SendBufferPack(uint32_t AChannel, uint32_t AIP, uint16_t APort, const uint8_t* Abuf, int32_t Asize) {
  if (Asize < 0) return 0;
  // Large enough for any block, since ChannelCore refuses a block size above kMaxDatagram.
  uint8_t datagram[kMaxDatagram];
  uint32_t n;
  {
    std::lock_guard lock(mutex_);
    n = core_.Send(AChannel, Abuf, static_cast<uint32_t>(Asize), datagram);
  }
  if (n == 0) return 0;
  // Checked after numbering, so a send while inactive still uses up a number; switching on starts
  // the numbering again.
  if (!Active()) return 0;
  Send(AIP, APort, static_cast<int32_t>(n), datagram);
  return 1;
}

// ARealBuf points into Abuf and is valid only as long as that buffer; nothing is copied.
bool TBufferUDP::ExtractBufferPack(const uint8_t* Abuf, int32_t Asize, uint8_t& AChannel, const uint8_t*& ARealBuf,
                                   int32_t& ARealSize) {
  ARealBuf = nullptr;
  ARealSize = 0;
  if (Asize < 0) return false;
  uint32_t size = 0;
  if (!ChannelCore::Extract(Abuf, static_cast<uint32_t>(Asize), AChannel, ARealBuf, size)) return false;
  ARealSize = static_cast<int32_t>(size);
  return true;
}

void TBufferUDP::SetActive(bool on) {
  const bool was = Active();
  TMemoryPoolUDP::SetActive(on);
  const bool now = Active();
  // Only a real change of state resets the core. Switching on an active layer keeps its numbering,
  // and the state is read back instead of assuming that `on` took effect.
  if (now != was) {
    std::lock_guard lock(mutex_);
    core_.Reset();
  }
  {
    std::lock_guard lock(gate_mutex_);
    shown_ = now;
  }
  gate_.notify_all();
}

void TBufferUDP::DoReadPack(uint32_t Aip, uint16_t Aport, int32_t Asize, const uint8_t* Abuf) {
  try {
    uint8_t answer[kMaxDatagram];
    ChannelCore::Result r;
    {
      // The core copies any answer into the local buffer, so the lock can go before sending or
      // calling a handler, and a handler may itself call SendBufferPack.
      std::lock_guard lock(mutex_);
      r = core_.Receive(Abuf, static_cast<uint32_t>(Asize), Aip, Aport, clock_.tick_ms(), answer);
    }
    switch (r.kind) {
      case ChannelCore::Kind::Request:
        if (r.answer_size > 0) {
          // To the request's source, which passed the peer check.
          ++answers_sent_;
          Send(Aip, Aport, static_cast<int32_t>(r.answer_size), answer);
        }
        break;
      case ChannelCore::Kind::Data:
        // The handler gets the whole datagram, header included; ExtractBufferPack finds the
        // payload in it.
        if (on_read_buffer_pack_) on_read_buffer_pack_(Aip, Aport, Abuf, Asize);
        break;
      case ChannelCore::Kind::Other:
        TMemoryPoolUDP::DoReadPack(Aip, Aport, Asize, Abuf);
        break;
      case ChannelCore::Kind::Dropped:
        break;
    }
  } catch (const std::exception& e) {
    log().daily(std::string("TBufferUDP.DoReadPack:") + e.what());
  }
}

void TBufferUDP::ScanOnce(uint32_t now) {
  // Whoever sets the flag owns scan_out_; a second caller returns at once without scanning.
  if (scanning_.exchange(true)) return;  // a scan is running
  scan_out_.clear();
  {
    std::lock_guard lock(mutex_);
    core_.Scan(now, scan_out_);
  }
  for (const auto& r : scan_out_) {
    ++requests_sent_;
    Send(r.ip, r.port, sizeof r.pack, reinterpret_cast<const uint8_t*>(&r.pack));
    std::this_thread::yield();
  }
  scanning_.store(false);
}

void TBufferUDP::run_scan() {
  std::unique_lock lock(gate_mutex_);
  for (;;) {
    gate_.wait(lock, [this] { return stop_ || shown_; });
    if (stop_) return;
    lock.unlock();
    try {
      ScanOnce(clock_.tick_ms());
    } catch (...) {
    }
    lock.lock();
    // Only stopping cuts this pause short. Switching off is noticed at the top of the loop, which
    // then sleeps until the layer is active again.
    gate_.wait_for(lock, std::chrono::milliseconds(scan_ms_), [this] { return stop_; });
    if (stop_) return;
  }
}

}  // namespace avnet
