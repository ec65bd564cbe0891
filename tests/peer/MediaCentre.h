// The fake media centre. A sender registers with 5015 and is answered 5016
// (result settable); a viewer registers with 3519 and is answered 3517
// naming the relay (or IP 0, a refusal). Data packets from the sender are
// handed to the relay verbatim, and the centre's own gap detector asks the
// sender again for missing sequences: at most twice, the request interval
// apart, on each Scan(now).
//
// Knobs make it misbehave: silent, refusing, refusing right after accepting,
// answering with the wrong length, answering only from the n-th attempt,
// answering from another socket (another port, or another address).
//
// The token it expects is the Media/RegistrationToken setting unless a knob
// sets one; a registration with another token is refused. It never logs
// tokens.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peer/MediaBytes.h"
#include "tests/peer/UdpPort.h"

namespace fakepeer {

class Relay;

class MediaCentre {
 public:
  struct Knobs {
    bool silent = false;
    uint8_t sender_result = 0;           // 0 accepts
    bool refuse_viewers = false;         // 3517 with relay IP 0
    bool refuse_after_accept = false;    // a refusal right behind each acceptance
    size_t sender_answer_length = 29;    // 5016
    size_t viewer_answer_length = 218;   // 3517
    uint32_t answer_from_attempt = 1;    // registrations before it go unanswered
    bool answer_from_other_socket = false;
    std::optional<uint32_t> token;       // unset: the setting's value
    uint32_t request_interval_ms = 500;
  };

  struct Message {
    Endpoint from;
    Bytes bytes;
  };

  // `relay` receives the data (may be null); `other_ip` is the address of
  // the second socket answers can come from.
  explicit MediaCentre(Relay* relay = nullptr, const std::string& other_ip = "127.0.0.1");
  ~MediaCentre();

  Endpoint address() const { return port_->local(); }
  Endpoint other_address() const { return other_->local(); }

  void set_knobs(const Knobs& k);
  Knobs knobs() const;
  // What 3517 names; the relay's own address by default.
  void set_relay_address(Endpoint e);

  // Sends the requests that are due at `now`; returns how many.
  size_t Scan(uint32_t now);

  std::vector<Message> messages() const;  // registrations and anything else not media
  uint64_t sender_registrations() const;
  uint64_t viewer_registrations() const;
  uint64_t data_packets() const;
  // Data packets on one channel (1 video, 2 audio).
  uint64_t data_packets(uint8_t channel) const;
  // Sender registrations answered with an acceptance.
  uint64_t senders_accepted() const;
  uint64_t requests_sent() const;
  size_t missing() const;
  uint64_t sent() const { return port_->sent() + other_->sent(); }
  uint64_t handled() const { return port_->handled() + other_->handled(); }

 private:
  struct Missing {
    Endpoint ask;
    int tries = 0;
    uint32_t tick = 0;
  };
  struct Channel {
    bool heard = false;
    uint32_t highest = 0;
    std::map<uint32_t, Missing> missing;
  };

  void on_datagram(const Endpoint& from, std::span<const uint8_t> d);
  void on_data_locked(const Endpoint& from, uint8_t channel, uint32_t seq);
  void answer_locked(const Endpoint& to, const Bytes& bytes);
  bool token_ok_locked(uint32_t token) const;

  Relay* const relay_;
  const uint32_t setting_token_;
  mutable std::mutex mutex_;
  Knobs knobs_;
  std::optional<Endpoint> relay_address_;
  std::vector<Message> messages_;
  std::array<Channel, 32> channels_;
  uint64_t sender_registrations_ = 0;
  uint64_t viewer_registrations_ = 0;
  uint64_t data_packets_ = 0;
  std::array<uint64_t, 32> channel_packets_{};
  uint64_t senders_accepted_ = 0;
  uint64_t requests_sent_ = 0;
  std::unique_ptr<UdpPort> other_;
  std::unique_ptr<UdpPort> port_;  // last: the threads call into the fields above
};

}  // namespace fakepeer
