#pragma once

// The bookkeeping of the reliable channel layer, without socket or thread:
// numbering and keeping what is sent on up to 32 channels, answering
// retransmission requests from the kept packets, spotting gaps in what
// arrives and deciding, on each scan, which missing packets to ask for.
// Every call takes the current tick; the owner serialises the calls.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/av/net/MediaWire.h"

namespace avnet {

struct TLostPackItem {
  uint32_t Sequence = 0;  // 0: free
  uint32_t IP = 0;        // whom to ask: the source of the packet that showed the gap
  uint16_t Port = 0;
  int32_t Tries = 0;
  uint32_t Tick = 0;  // when last asked
};

class ChannelCore {
 public:
  static constexpr uint32_t kLossEntries = 1000;
  static constexpr uint32_t kJumpLimit = 300;
  static constexpr uint32_t kEchoLimit = 10;
  static constexpr int32_t kMaxTries = 2;
  static constexpr uint32_t kLastSequence = 0xFFFFFFFA;

  struct Options {
    uint32_t block_count = 200;
    uint32_t block_size = 2048;
    uint32_t request_interval_ms = 500;
    uint32_t silence_ms = 180000;
  };

  enum class Kind {
    Other,    // not the layer's: the owner's control messages (or rubbish)
    Request,  // a retransmission request; answer_size > 0 when answered
    Data,     // a data packet to deliver
    Dropped,  // a data packet not delivered (echo, bad channel)
  };

  struct Result {
    Kind kind = Kind::Other;
    uint32_t answer_size = 0;
    uint8_t channel = 0;
  };

  struct Request {
    uint32_t ip = 0;
    uint16_t port = 0;
    TGetBufferPack pack;
  };

  ChannelCore();
  explicit ChannelCore(Options options);

  uint32_t block_count() const { return options_.block_count; }
  uint32_t block_size() const { return options_.block_size; }

  // Numbers and keeps one packet and copies the datagram (header + payload)
  // into `out` (room for block_size bytes): its length, or 0 when refused
  // (channel 0 or above 32, payload longer than block_size - 11).
  uint32_t Send(uint32_t channel, const uint8_t* payload, uint32_t size, uint8_t* out);

  // Looks at one received datagram from ip:port. For an answered request the
  // kept packet is copied into `answer` (room for block_size bytes).
  Result Receive(const uint8_t* data, uint32_t size, uint32_t ip, uint16_t port, uint32_t now, uint8_t* answer);

  // The requests due at `now` (appended to `out`); frees entries asked for
  // twice.
  void Scan(uint32_t now, std::vector<Request>& out);

  // The layer was switched on or off: numbering, highest received, last
  // heard, loss tables and the echo count start again; the rings are kept.
  void Reset();

  // Validates header fields of a data packet: the channel, payload and size
  // when `data` is a whole data packet.
  static bool Extract(const uint8_t* data, uint32_t size, uint8_t& channel, const uint8_t*& payload,
                      uint32_t& payload_size);

  // For tests and diagnostics.
  void set_next_send(uint32_t channel, uint32_t sequence) {
    if (valid_channel(channel)) ch(channel).next_send = sequence;
  }
  uint32_t next_send(uint32_t channel) const;
  uint32_t highest(uint32_t channel) const;
  uint32_t last_heard(uint32_t channel) const;
  const TLostPackItem* lost(uint32_t channel, uint32_t sequence) const;  // entry holding `sequence`, or null
  uint32_t missing(uint32_t channel) const;
  bool has_ring(uint32_t channel) const;
  uint32_t repeat_count() const { return repeat_count_; }
  uint64_t echoes_dropped() const { return echoes_dropped_; }
  uint64_t resets() const { return resets_; }

 private:
  struct Channel {
    std::unique_ptr<uint8_t[]> ring;
    uint32_t next_send = 0;
    uint32_t highest = 0;
    uint32_t last_heard = 0;
    std::unique_ptr<std::array<TLostPackItem, kLossEntries>> lost;
    uint32_t missing = 0;  // entries in use
  };

  static bool valid_channel(uint32_t c) { return c >= 1 && c <= kMaxChannels; }
  Channel& ch(uint32_t c) { return channels_[c - 1]; }
  const Channel& ch(uint32_t c) const { return channels_[c - 1]; }
  uint8_t* slot(Channel& c, uint32_t sequence) const;
  // The sequence a slot holds, when written since the last clear.
  static bool slot_holds(const uint8_t* slot, uint32_t sequence);
  void clear_losses(Channel& c);
  void clear_ring(Channel& c) const;
  Result on_request(const uint8_t* data, uint8_t* answer);
  Result on_data(const uint8_t* data, uint32_t ip, uint16_t port, uint32_t now);

  const Options options_;
  std::array<Channel, kMaxChannels> channels_;
  uint32_t repeat_count_ = 0;
  uint64_t echoes_dropped_ = 0;
  uint64_t resets_ = 0;
};

}  // namespace avnet
