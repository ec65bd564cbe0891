// The fake relay: receivers register with the channel mask message (3016,
// from the address media should go to) and leave with 3017. Data handed in
// by the media centre is forwarded verbatim, same sequences, to every
// receiver whose mask has its channel. In source mode the relay makes its own
// audio and video traffic (patterned by frame number) and numbers it for each
// receiver as a channel layer numbers what it sends to one peer, from 0 when
// that receiver registered. The last 200 packets of each receiver's channels
// are kept, and its retransmission requests are answered from them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tests/peer/MediaBytes.h"
#include "tests/peer/UdpPort.h"

namespace fakepeer {

class Relay {
 public:
  static constexpr uint32_t kKept = 200;
  static constexpr size_t kMaxReceivers = 64;

  struct Message {
    Endpoint from;
    Bytes bytes;
  };

  explicit Relay(const std::string& ip = "127.0.0.1");
  ~Relay();

  Endpoint address() const { return port_->local(); }

  // A data packet from the media centre: kept and forwarded.
  void Forward(std::span<const uint8_t> datagram);

  // Source mode: one audio frame (channel 2) or one video frame cut into
  // slices (channel 1), numbered here.
  void SourceAudio(int32_t index, uint32_t time, size_t size);
  void SourceVideo(int32_t frame, uint32_t first_time, bool key, size_t size);
  // A given payload (an audio frame or a video slice) on `channel`.
  void SourcePayload(uint8_t channel, std::span<const uint8_t> payload);

  std::map<Endpoint, uint32_t> receivers() const;
  // The control messages heard (3016, 3017 and anything else not a request).
  std::vector<Message> messages() const;
  uint64_t masks() const;
  uint64_t leaves() const;
  // Packets handed in by the media centre (not made in source mode) sent
  // on to receivers, on one channel: one per receiver reached.
  uint64_t forwarded(uint8_t channel) const;
  uint64_t answered() const;
  uint64_t unanswered() const;
  uint64_t sent() const { return port_->sent(); }
  uint64_t handled() const { return port_->handled(); }

 private:
  struct Slot {
    bool used = false;
    uint32_t seq = 0;
    Bytes bytes;
  };
  using Ring = std::array<Slot, kKept>;
  struct Receiver {
    uint32_t mask = 0;
    std::array<uint32_t, 32> next_seq{};
    std::array<std::unique_ptr<Ring>, 32> kept;  // a channel's ring, made with its first packet
  };

  void on_datagram(const Endpoint& from, std::span<const uint8_t> d);
  // Sends the payload to each receiver of `channel` under the sender's
  // number, or (none) under the receiver's own next one, and keeps it;
  // returns how many receivers it went to.
  size_t keep_and_send_locked(std::span<const uint8_t> payload, uint8_t channel, std::optional<uint32_t> sender_seq);
  void source_locked(uint8_t channel, std::span<const uint8_t> payload);

  mutable std::mutex mutex_;
  std::map<Endpoint, Receiver> receivers_;
  std::vector<Message> messages_;
  uint64_t masks_ = 0;
  uint64_t leaves_ = 0;
  std::array<uint64_t, 32> forwarded_{};
  uint64_t answered_ = 0;
  uint64_t unanswered_ = 0;
  std::unique_ptr<UdpPort> port_;  // last: its thread calls into the fields above
};

}  // namespace fakepeer
