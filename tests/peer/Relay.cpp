#include "tests/peer/Relay.h"

namespace fakepeer {

namespace {
constexpr size_t kMaxMessages = 100000;
}

Relay::Relay(const std::string& ip) {
  std::lock_guard lock(mutex_);  // a datagram arriving at once waits for port_
  port_ = std::make_unique<UdpPort>([this](const Endpoint& from, std::span<const uint8_t> d) { on_datagram(from, d); },
                                    ip);
}

Relay::~Relay() {
  port_->stop();
  port_.reset();
}

void Relay::on_datagram(const Endpoint& from, std::span<const uint8_t> d) {
  std::lock_guard lock(mutex_);
  if (auto r = read_request(d)) {
    const bool known = receivers_.count(from) != 0;
    if (known && r->channel >= 1 && r->channel <= 32) {
      const Slot& s = kept_[r->channel - 1][r->seq % kKept];
      if (s.used && s.seq == r->seq) {
        port_->send_to(from, s.bytes);
        ++answered_;
        return;
      }
    }
    ++unanswered_;
    return;
  }
  if (messages_.size() < kMaxMessages) messages_.push_back({from, Bytes(d.begin(), d.end())});
  if (command_of(d, 37) == 3016) {
    ++masks_;
    if (receivers_.count(from) != 0 || receivers_.size() < kMaxReceivers) receivers_[from] = BodyView(d).u32(8);
  } else if (command_of(d, 28) == 3017) {
    ++leaves_;
    receivers_.erase(from);
  }
}

size_t Relay::keep_and_send_locked(std::span<const uint8_t> datagram, uint8_t channel, uint32_t seq) {
  Slot& s = kept_[channel - 1][seq % kKept];
  s.used = true;
  s.seq = seq;
  s.bytes.assign(datagram.begin(), datagram.end());
  const uint32_t bit = uint32_t{1} << (channel - 1);
  size_t sent = 0;
  for (const auto& [to, mask] : receivers_) {
    if (mask & bit) {
      port_->send_to(to, datagram);
      ++sent;
    }
  }
  return sent;
}

void Relay::Forward(std::span<const uint8_t> datagram) {
  const auto c = read_channel_packet(datagram);
  if (!c || c->channel < 1 || c->channel > 32) return;
  std::lock_guard lock(mutex_);
  forwarded_[c->channel - 1] += keep_and_send_locked(datagram, c->channel, c->seq);
}

void Relay::source_locked(uint8_t channel, std::span<const uint8_t> payload) {
  uint32_t& next = next_seq_[channel - 1];
  const uint32_t seq = next;
  next = seq + 1 > 0xFFFFFFFAu ? 0 : seq + 1;
  const Bytes datagram = channel_packet(seq, channel, payload);
  keep_and_send_locked(datagram, channel, seq);
}

void Relay::SourceAudio(int32_t index, uint32_t time, size_t size) {
  const Bytes payload = audio_frame(index, time, size);
  std::lock_guard lock(mutex_);
  source_locked(kAudioChannel, payload);
}

void Relay::SourceVideo(int32_t frame, uint32_t first_time, bool key, size_t size) {
  const auto slices = video_slices(frame, first_time, key, size);
  std::lock_guard lock(mutex_);
  for (const Bytes& s : slices) source_locked(kVideoChannel, s);
}

void Relay::SourcePayload(uint8_t channel, std::span<const uint8_t> payload) {
  if (channel < 1 || channel > 32) return;
  std::lock_guard lock(mutex_);
  source_locked(channel, payload);
}

std::map<Endpoint, uint32_t> Relay::receivers() const {
  std::lock_guard lock(mutex_);
  return receivers_;
}

std::vector<Relay::Message> Relay::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

uint64_t Relay::masks() const {
  std::lock_guard lock(mutex_);
  return masks_;
}

uint64_t Relay::leaves() const {
  std::lock_guard lock(mutex_);
  return leaves_;
}

uint64_t Relay::forwarded(uint8_t channel) const {
  std::lock_guard lock(mutex_);
  return channel >= 1 && channel <= 32 ? forwarded_[channel - 1] : 0;
}

uint64_t Relay::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

uint64_t Relay::unanswered() const {
  std::lock_guard lock(mutex_);
  return unanswered_;
}

}  // namespace fakepeer
