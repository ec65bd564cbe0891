// A two-port datagram forwarder between one client and one server that
// loses, duplicates and reorders on purpose. The client sends to
// client_side(); the link forwards from its other port to the server, and
// what comes back to that port goes to the client (the last source heard on
// the client side).
//
// Every datagram's fate is decided when it arrives, from the seed, its
// direction, its bytes and how many times the same bytes went that way
// before (the occurrence: 1 is the original, 2 the first repeat, which for a
// data packet is a retransmission). So the outcome never depends on thread
// timing. Explicit rules drop chosen datagrams; rates drop, duplicate
// (send twice) or hold back a datagram until 1 to 3 later ones in the same
// direction have gone (or flush()). Every decision is logged.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tests/peer/UdpPort.h"
#include "tests/peer/Wire.h"

namespace fakepeer {

class LossyLink {
 public:
  enum class Dir : uint8_t { Up, Down };  // Up: client to server
  enum class Kind : uint8_t { Data, Request, Other };
  enum class Fate : uint8_t { Pass, Drop, Duplicate, Hold };

  struct Rates {
    double drop = 0;
    double duplicate = 0;
    double reorder = 0;
  };

  // Gives the datagrams of `kind` on `channel` (0: any) with sequence `seq`
  // at their `occurrence` (0: every one) the fate `fate` (drop by default).
  // For data, occurrence 1 is the original and 2 the first answer to a
  // request. The first rule that matches counts.
  struct Rule {
    Dir dir = Dir::Up;
    Kind kind = Kind::Data;
    uint32_t seq = 0;
    uint8_t channel = 0;
    uint32_t occurrence = 1;
    Fate fate = Fate::Drop;
  };

  struct Decision {
    Dir dir;
    Kind kind;
    uint8_t channel;
    uint32_t seq;
    uint32_t occurrence;
    Fate fate;
    uint32_t size;
  };

  // Caps: decisions kept, distinct datagrams remembered for the count of
  // occurrences; past them the oldest are forgotten.
  static constexpr size_t kMaxLog = 4'000'000;
  static constexpr size_t kMaxRemembered = 1'000'000;

  LossyLink(Endpoint server, uint64_t seed, const std::string& ip = "127.0.0.1");
  ~LossyLink();

  Endpoint client_side() const { return client_port_->local(); }
  Endpoint server_side() const { return server_port_->local(); }

  void set_rates(Dir dir, Rates rates);
  void add_rule(const Rule& rule);
  void clear_rules();

  // Sends every held datagram now, oldest first.
  void flush();

  std::vector<Decision> log() const;
  size_t held() const;
  uint64_t forwarded() const;
  // Datagrams of both ports: sent, and finished with on arrival.
  uint64_t sent() const { return client_port_->sent() + server_port_->sent(); }
  uint64_t handled() const { return client_port_->handled() + server_port_->handled(); }

 private:
  struct Held {
    Dir dir;
    Bytes bytes;
    uint32_t after;  // later datagrams in this direction still to go first
  };

  void on_datagram(Dir dir, const Endpoint& from, std::span<const uint8_t> d);
  void forward_locked(Dir dir, std::span<const uint8_t> d);
  const Rule* rule_for_locked(const Decision& d) const;

  const Endpoint server_;
  const uint64_t seed_;
  mutable std::mutex mutex_;
  Rates rates_[2];
  std::vector<Rule> rules_;
  std::optional<Endpoint> client_;
  std::unordered_map<uint64_t, uint32_t> seen_;
  std::deque<uint64_t> seen_order_;
  std::vector<Decision> log_;
  std::deque<Held> held_;
  uint64_t forwarded_ = 0;
  // Last: their threads call into the fields above.
  std::unique_ptr<UdpPort> client_port_;
  std::unique_ptr<UdpPort> server_port_;
};

}  // namespace fakepeer
