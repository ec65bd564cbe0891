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
    const auto known = receivers_.find(from);
    if (known != receivers_.end() && r->channel >= 1 && r->channel <= 32) {
      const auto& ring = known->second.kept[r->channel - 1];
      const Slot* s = ring != nullptr ? &(*ring)[r->seq % kKept] : nullptr;
      if (s != nullptr && s->used && s->seq == r->seq) {
        port_->send_to(from, s->bytes);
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
    // A receiver that registers again keeps its numbering.
    if (receivers_.count(from) != 0 || receivers_.size() < kMaxReceivers) receivers_[from].mask = BodyView(d).u32(8);
  } else if (command_of(d, 28) == 3017) {
    ++leaves_;
    receivers_.erase(from);
  }
}

size_t Relay::keep_and_send_locked(std::span<const uint8_t> payload, uint8_t channel,
                                   std::optional<uint32_t> sender_seq) {
  const uint32_t bit = uint32_t{1} << (channel - 1);
  size_t sent = 0;
  for (auto& [to, r] : receivers_) {
    if ((r.mask & bit) == 0) continue;
    uint32_t seq = 0;
    if (sender_seq) {
      seq = *sender_seq;
    } else {
      uint32_t& next = r.next_seq[channel - 1];
      seq = next;
      next = seq + 1 > 0xFFFFFFFAu ? 0 : seq + 1;
    }
    auto& ring = r.kept[channel - 1];
    if (ring == nullptr) ring = std::make_unique<Ring>();
    Slot& s = (*ring)[seq % kKept];
    s.used = true;
    s.seq = seq;
    s.bytes = channel_packet(seq, channel, payload);
    port_->send_to(to, s.bytes);
    ++sent;
  }
  return sent;
}

void Relay::Forward(std::span<const uint8_t> datagram) {
  const auto c = read_channel_packet(datagram);
  if (!c || c->channel < 1 || c->channel > 32) return;
  std::lock_guard lock(mutex_);
  forwarded_[c->channel - 1] += keep_and_send_locked(c->payload, c->channel, c->seq);
}

void Relay::source_locked(uint8_t channel, std::span<const uint8_t> payload) {
  keep_and_send_locked(payload, channel, std::nullopt);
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
  std::map<Endpoint, uint32_t> masks;
  for (const auto& [at, r] : receivers_) masks[at] = r.mask;
  return masks;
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
