/*
 * Receives datagrams on two ports and passes them on, or not, as a seeded hash decides. Both ports
 * call on_datagram(), which classifies the datagram, counts its repeats, picks a fate and sends
 * through forward_locked(), which also lets held datagrams go. One mutex guards all of this state,
 * so datagrams are handled one at a time.
 */
#include "tests/peer/LossyLink.h"

#include "tests/peer/MediaBytes.h"

namespace fakepeer {

namespace {

// Each step can be undone, so different inputs give different results.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t hash_bytes(std::span<const uint8_t> d) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : d) h = (h ^ b) * 0x100000001B3ull;
  return mix(h ^ d.size());
}

// A uniform number in [0, 1) from 53 bits of `x`.
double unit(uint64_t x) { return static_cast<double>(x >> 11) * 0x1.0p-53; }

}  // namespace

LossyLink::LossyLink(Endpoint server, uint64_t seed, const std::string& ip) : server_(server), seed_(seed) {
  // A datagram arriving before both ports exist waits for them.
  std::lock_guard lock(mutex_);
  client_port_ = std::make_unique<UdpPort>(
      [this](const Endpoint& from, std::span<const uint8_t> d) { on_datagram(Dir::Up, from, d); }, ip);
  server_port_ = std::make_unique<UdpPort>(
      [this](const Endpoint& from, std::span<const uint8_t> d) { on_datagram(Dir::Down, from, d); }, ip);
}

LossyLink::~LossyLink() {
  // A callback of one port sends through the other, so both are stopped before either is
  // destroyed.
  client_port_->stop();
  server_port_->stop();
  client_port_.reset();
  server_port_.reset();
}

void LossyLink::set_rates(Dir dir, Rates rates) {
  std::lock_guard lock(mutex_);
  rates_[static_cast<int>(dir)] = rates;
}

void LossyLink::add_rule(const Rule& rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void LossyLink::clear_rules() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

// The result points into rules_, so it is valid only while the caller holds mutex_.
const LossyLink::Rule* LossyLink::rule_for_locked(const Decision& d) const {
  for (const Rule& r : rules_) {
    if (r.dir == d.dir && r.kind == d.kind && r.seq == d.seq && (r.channel == 0 || r.channel == d.channel) &&
        (r.occurrence == 0 || r.occurrence == d.occurrence)) {
      return &r;
    }
  }
  return nullptr;
}

void LossyLink::on_datagram(Dir dir, const Endpoint& from, std::span<const uint8_t> d) {
  std::lock_guard lock(mutex_);
  if (dir == Dir::Up) {
    client_ = from;
  } else if (!client_) {
    return;  // nobody to give it to yet
  }
  Decision dec{dir, Kind::Other, 0, 0, 0, Fate::Pass, static_cast<uint32_t>(d.size())};
  if (auto c = read_channel_packet(d)) {
    dec.kind = Kind::Data;
    dec.channel = c->channel;
    dec.seq = c->seq;
  } else if (auto r = read_request(d)) {
    dec.kind = Kind::Request;
    dec.channel = r->channel;
    dec.seq = r->seq;
  }
  // The direction is part of the key, so equal bytes going up and down are counted apart.
  const uint64_t key = mix(hash_bytes(d) ^ (dir == Dir::Up ? 0x5555u : 0xAAAAu));
  auto [it, fresh] = seen_.try_emplace(key, 0);
  if (fresh) {
    seen_order_.push_back(key);
    if (seen_order_.size() > kMaxRemembered) {
      // Forgets the key first seen longest ago. That is never the one just added, so `it` stays
      // valid.
      seen_.erase(seen_order_.front());
      seen_order_.pop_front();
    }
  }
  dec.occurrence = ++it->second;
  // The occurrence goes into the roll, so a retransmission gets a fresh chance instead of the same
  // fate again.
  const uint64_t roll = mix(seed_ ^ mix(key + dec.occurrence));
  const Rates& r = rates_[static_cast<int>(dir)];
  // The rates split [0, 1) into ranges: with 0.1, 0.2 and 0.3, u below 0.1 drops, below 0.3
  // duplicates, below 0.6 holds, and the rest passes.
  const double u = unit(roll);
  if (const Rule* rule = rule_for_locked(dec)) {
    dec.fate = rule->fate;
  } else if (u < r.drop) {
    dec.fate = Fate::Drop;
  } else if (u < r.drop + r.duplicate) {
    dec.fate = Fate::Duplicate;
  } else if (u < r.drop + r.duplicate + r.reorder) {
    dec.fate = Fate::Hold;
  }
  if (log_.size() < kMaxLog) log_.push_back(dec);
  switch (dec.fate) {
    case Fate::Drop:
      break;
    case Fate::Pass:
      forward_locked(dir, d);
      break;
    case Fate::Duplicate:
      forward_locked(dir, d);
      forward_locked(dir, d);
      break;
    case Fate::Hold:
      // The remainder is 0 to 2, so 1 to 3 later datagrams must go first.
      held_.push_back({dir, Bytes(d.begin(), d.end()), 1 + static_cast<uint32_t>(mix(roll) % 3)});
      break;
  }
}

// The caller holds mutex_, and for Down client_ must be set, which on_datagram() checks.
void LossyLink::forward_locked(Dir dir, std::span<const uint8_t> d) {
  if (dir == Dir::Up) {
    server_port_->send_to(server_, d);
  } else {
    client_port_->send_to(*client_, d);
  }
  ++forwarded_;
  // Held datagrams of this direction go once enough later ones have passed.
  for (auto it = held_.begin(); it != held_.end();) {
    // The count falls only for the same direction. Datagrams released here do not count down the
    // others.
    if (it->dir == dir && --it->after == 0) {
      Held h = std::move(*it);
      it = held_.erase(it);
      if (dir == Dir::Up) {
        server_port_->send_to(server_, h.bytes);
      } else {
        client_port_->send_to(*client_, h.bytes);
      }
      ++forwarded_;
    } else {
      ++it;
    }
  }
}

void LossyLink::flush() {
  std::lock_guard lock(mutex_);
  while (!held_.empty()) {
    Held h = std::move(held_.front());
    held_.pop_front();
    if (h.dir == Dir::Up) {
      server_port_->send_to(server_, h.bytes);
    } else {
      // client_ is set here: a Down datagram is held only once a client is known, and client_ is
      // never cleared.
      client_port_->send_to(*client_, h.bytes);
    }
    ++forwarded_;
  }
}

std::vector<LossyLink::Decision> LossyLink::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

size_t LossyLink::held() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

uint64_t LossyLink::forwarded() const {
  std::lock_guard lock(mutex_);
  return forwarded_;
}

}  // namespace fakepeer
