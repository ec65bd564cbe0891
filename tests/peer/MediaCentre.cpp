#include "tests/peer/MediaCentre.h"

#include "platform/Settings.h"
#include "tests/peer/Relay.h"

namespace fakepeer {

namespace {

constexpr size_t kMaxMessages = 100000;
constexpr uint32_t kJump = 300;         // a bigger step is a new stream, not a gap
constexpr size_t kMaxMissing = 1000;    // per channel
constexpr int kTries = 2;

uint32_t token_setting() {
  return static_cast<uint32_t>(platform::settings()->integer("Media", "RegistrationToken", 0));
}

}  // namespace

MediaCentre::MediaCentre(Relay* relay, const std::string& other_ip) : relay_(relay), setting_token_(token_setting()) {
  std::lock_guard lock(mutex_);  // a datagram arriving at once waits for port_
  other_ = std::make_unique<UdpPort>([](const Endpoint&, std::span<const uint8_t>) {}, other_ip);
  port_ = std::make_unique<UdpPort>([this](const Endpoint& from, std::span<const uint8_t> d) { on_datagram(from, d); });
}

MediaCentre::~MediaCentre() {
  port_->stop();
  other_->stop();
  port_.reset();
  other_.reset();
}

void MediaCentre::set_knobs(const Knobs& k) {
  std::lock_guard lock(mutex_);
  knobs_ = k;
}

MediaCentre::Knobs MediaCentre::knobs() const {
  std::lock_guard lock(mutex_);
  return knobs_;
}

void MediaCentre::set_relay_address(Endpoint e) {
  std::lock_guard lock(mutex_);
  relay_address_ = e;
}

bool MediaCentre::token_ok_locked(uint32_t token) const {
  return token == (knobs_.token ? *knobs_.token : setting_token_);
}

void MediaCentre::answer_locked(const Endpoint& to, const Bytes& bytes) {
  (knobs_.answer_from_other_socket ? other_ : port_)->send_to(to, bytes);
}

void MediaCentre::on_datagram(const Endpoint& from, std::span<const uint8_t> d) {
  if (auto c = read_channel_packet(d)) {
    {
      std::lock_guard lock(mutex_);
      ++data_packets_;
      if (c->channel >= 1 && c->channel <= 32) {
        ++channel_packets_[c->channel - 1];
        on_data_locked(from, c->channel, c->seq);
      }
    }
    if (relay_) relay_->Forward(d);
    return;
  }
  std::lock_guard lock(mutex_);
  if (messages_.size() < kMaxMessages) messages_.push_back({from, Bytes(d.begin(), d.end())});
  if (command_of(d, 28) == 5015) {
    const uint64_t attempt = ++sender_registrations_;
    if (knobs_.silent || attempt < knobs_.answer_from_attempt) return;
    const uint8_t result = token_ok_locked(BodyView(d).u32(4)) ? knobs_.sender_result : uint8_t{1};
    answer_locked(from, sender_answer(result, knobs_.sender_answer_length));
    if (result == 0) ++senders_accepted_;
    if (result == 0 && knobs_.refuse_after_accept) answer_locked(from, sender_answer(1, knobs_.sender_answer_length));
  } else if (command_of(d, 30) == 3519) {
    const uint64_t attempt = ++viewer_registrations_;
    if (knobs_.silent || attempt < knobs_.answer_from_attempt) return;
    const bool refuse = knobs_.refuse_viewers || !token_ok_locked(BodyView(d).u32(6)) || (!relay_address_ && !relay_);
    const Endpoint relay = relay_address_ ? *relay_address_ : (relay_ ? relay_->address() : Endpoint{});
    const size_t length = knobs_.viewer_answer_length;
    answer_locked(from, refuse ? viewer_answer(0, 0, length) : viewer_answer(relay.ip, relay.port, length));
    if (!refuse && knobs_.refuse_after_accept) answer_locked(from, viewer_answer(0, 0, length));
  }
}

void MediaCentre::on_data_locked(const Endpoint& from, uint8_t channel, uint32_t seq) {
  Channel& c = channels_[channel - 1];
  c.missing.erase(seq);
  if (!c.heard) {
    c.heard = true;
    c.highest = seq;
    // A stream that starts late is asked for from its first sequence.
    if (seq <= kJump) {
      for (uint32_t i = 1; i < seq; ++i) c.missing[i] = Missing{from, 0, 0};
    }
    return;
  }
  const uint64_t h = c.highest;
  if (uint64_t{seq} > h + kJump || (h > kJump && seq < h - kJump)) {
    c.highest = seq;
    c.missing.clear();
    return;
  }
  for (uint64_t i = h + 1; i < seq; ++i) {
    if (c.missing.size() >= kMaxMissing) c.missing.erase(c.missing.begin());
    c.missing.try_emplace(static_cast<uint32_t>(i), Missing{from, 0, 0});
  }
  if (seq > c.highest) c.highest = seq;
}

size_t MediaCentre::Scan(uint32_t now) {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (size_t ch = 0; ch < channels_.size(); ++ch) {
    auto& missing = channels_[ch].missing;
    for (auto it = missing.begin(); it != missing.end();) {
      Missing& m = it->second;
      const bool due = m.tries == 0 || static_cast<int32_t>(now - m.tick) >= static_cast<int32_t>(knobs_.request_interval_ms);
      if (!due) {
        ++it;
        continue;
      }
      if (m.tries >= kTries) {
        it = missing.erase(it);  // asked twice, the interval has passed: given up
        continue;
      }
      ++m.tries;
      m.tick = now;
      port_->send_to(m.ask, request_packet(it->first, static_cast<uint8_t>(ch + 1)));
      ++requests_sent_;
      ++n;
      ++it;
    }
  }
  return n;
}

std::vector<MediaCentre::Message> MediaCentre::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

uint64_t MediaCentre::sender_registrations() const {
  std::lock_guard lock(mutex_);
  return sender_registrations_;
}

uint64_t MediaCentre::viewer_registrations() const {
  std::lock_guard lock(mutex_);
  return viewer_registrations_;
}

uint64_t MediaCentre::data_packets() const {
  std::lock_guard lock(mutex_);
  return data_packets_;
}

uint64_t MediaCentre::data_packets(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  return channel >= 1 && channel <= 32 ? channel_packets_[channel - 1] : 0;
}

uint64_t MediaCentre::senders_accepted() const {
  std::lock_guard lock(mutex_);
  return senders_accepted_;
}

uint64_t MediaCentre::requests_sent() const {
  std::lock_guard lock(mutex_);
  return requests_sent_;
}

size_t MediaCentre::missing() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& c : channels_) n += c.missing.size();
  return n;
}

}  // namespace fakepeer
