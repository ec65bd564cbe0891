/*
 * Numbers and stores outgoing packets, and tracks which incoming ones are missing, separately for
 * each channel. Send writes a packet into a ring slot chosen by its number, and on_request later
 * copies it from there to answer the peer. on_data compares each arriving number with the highest
 * seen and records the gaps in a loss table, which Scan turns into requests. There is no locking
 * here, so calls must be serialised.
 */
#include "client/av/net/ChannelCore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace avnet {

namespace {

// Copied bytewise because a datagram pointer need not be aligned for a 32-bit read.
uint32_t load_u32(const uint8_t* p) {
  common::LeU32 v;
  std::memcpy(&v, p, 4);
  return v.get();
}

}  // namespace

ChannelCore::ChannelCore() : ChannelCore(Options{}) {}

ChannelCore::ChannelCore(Options options) : options_(options) {
  // Slots are found modulo block_count, so zero would divide by zero. A block no larger than the
  // header would leave no payload room in Send.
  if (options_.block_count == 0) throw std::invalid_argument("ChannelCore: no blocks");
  if (options_.block_size <= kChannelHeaderSize || options_.block_size > kMaxDatagram) {
    throw std::invalid_argument("ChannelCore: block size");
  }
}

// With 200 blocks, packet 205 lands in slot 5 and overwrites packet 5. The ring must already
// exist.
uint8_t* ChannelCore::slot(Channel& c, uint32_t sequence) const {
  return c.ring.get() + size_t{sequence % options_.block_count} * options_.block_size;
}

// The magic tells a stored packet 0 from a cleared slot, whose number also reads as zero.
bool ChannelCore::slot_holds(const uint8_t* s, uint32_t sequence) {
  return load_u32(s) == kDataMagic && load_u32(s + 4) == sequence;
}

// The count has to fall with the table: Scan skips a channel whose `missing` is 0.
void ChannelCore::clear_losses(Channel& c) {
  if (c.lost) c.lost->fill(TLostPackItem{});
  c.missing = 0;
}

void ChannelCore::clear_ring(Channel& c) const {
  if (c.ring) std::memset(c.ring.get(), 0, size_t{options_.block_count} * options_.block_size);
}

uint32_t ChannelCore::Send(uint32_t channel, const uint8_t* payload, uint32_t size, uint8_t* out) {
  if (!valid_channel(channel)) return 0;
  if (size > options_.block_size - kChannelHeaderSize || (size > 0 && payload == nullptr)) return 0;
  Channel& c = ch(channel);
  // Allocated on the channel's first send, and zeroed so that no slot seems to hold a packet.
  if (!c.ring) c.ring.reset(new uint8_t[size_t{options_.block_count} * options_.block_size]());
  const uint32_t s = c.next_send;
  uint8_t* p = slot(c, s);
  TBufferPackHeader h;
  h.Magic = kDataMagic;
  h.Sequence = s;
  h.Size = static_cast<uint16_t>(size);
  h.Channel = static_cast<uint8_t>(channel);
  std::memcpy(p, &h, sizeof h);
  if (size > 0) std::memcpy(p + kChannelHeaderSize, payload, size);
  // The number after 0xFFFFFFFA is 0.
  c.next_send = s + 1 > kLastSequence ? 0 : s + 1;
  const uint32_t n = kChannelHeaderSize + size;
  std::memcpy(out, p, n);
  return n;
}

bool ChannelCore::Extract(const uint8_t* data, uint32_t size, uint8_t& channel, const uint8_t*& payload,
                          uint32_t& payload_size) {
  payload = nullptr;
  payload_size = 0;
  if (data == nullptr || size < kChannelHeaderSize) return false;
  TBufferPackHeader h;
  std::memcpy(&h, data, sizeof h);
  // The length must match exactly: a payload of 100 bytes needs a datagram of kChannelHeaderSize +
  // 100, no more and no less.
  if (h.Magic.get() != kDataMagic || size != kChannelHeaderSize + h.Size.get()) return false;
  channel = h.Channel;
  payload = data + kChannelHeaderSize;
  payload_size = size - kChannelHeaderSize;
  return true;
}

ChannelCore::Result ChannelCore::Receive(const uint8_t* data, uint32_t size, uint32_t ip, uint16_t port, uint32_t now,
                                         uint8_t* answer) {
  if (data == nullptr || size < 4) return {};
  const uint32_t magic = load_u32(data);
  if (magic == kRequestMagic && size == sizeof(TGetBufferPack)) return on_request(data, answer);
  uint8_t channel = 0;
  const uint8_t* payload = nullptr;
  uint32_t payload_size = 0;
  if (!Extract(data, size, channel, payload, payload_size)) return {};
  if (!valid_channel(channel)) return {Kind::Dropped, 0, channel};
  return on_data(data, ip, port, now);
}

ChannelCore::Result ChannelCore::on_request(const uint8_t* data, uint8_t* answer) {
  TGetBufferPack r;
  std::memcpy(&r, data, sizeof r);
  Result res{Kind::Request, 0, r.Channel};
  // The channel indexes the table: anything outside it is ignored.
  if (!valid_channel(r.Channel)) return res;
  Channel& c = ch(r.Channel);
  if (!c.ring) return res;
  const uint8_t* p = slot(c, r.ID);
  // The slot may have been reused since. If 205 has replaced 5, a request for 5 returns
  // Kind::Request with answer_size 0.
  if (!slot_holds(p, r.ID)) return res;
  common::LeU16 size;
  // The size field follows the 4-byte magic and the 4-byte sequence. The cap below keeps the copy
  // inside one slot.
  std::memcpy(&size, p + 8, 2);
  const uint32_t n = std::min<uint32_t>(kChannelHeaderSize + size.get(), options_.block_size);
  std::memcpy(answer, p, n);
  res.answer_size = n;
  return res;
}

ChannelCore::Result ChannelCore::on_data(const uint8_t* data, uint32_t ip, uint16_t port, uint32_t now) {
  TBufferPackHeader h;
  std::memcpy(&h, data, sizeof h);
  const uint32_t s = h.Sequence;
  Channel& c = ch(h.Channel);
  c.last_heard = now;
  // Jump: far above or (once past the first 300) far below the highest seen
  // means the sender started again; no gap of hundreds is asked for. In 64
  // bits, so that the last 300 numbers before the wrap do not overflow.
  const uint64_t h64 = c.highest;
  // With 1000 as the highest, 1300 and 700 are still accepted as a gap and a late packet, while
  // 1301 and 699 count as a restart. The sender's wrap to 0 is taken as a restart too. Clearing
  // the ring also drops our own kept packets.
  if (uint64_t{s} > h64 + kJumpLimit || (c.highest > kJumpLimit && s < c.highest - kJumpLimit)) {
    c.highest = s;
    clear_losses(c);
    clear_ring(c);
    ++resets_;
  }
  // Echo: a packet this layer itself sent on the channel and still keeps.
  if (c.ring && slot_holds(slot(c, s), s)) {
    ++repeat_count_;
    if (repeat_count_ <= kEchoLimit) {
      ++echoes_dropped_;
      return {Kind::Dropped, 0, h.Channel};
    }
    repeat_count_ = 0;
    c.highest = s;
    clear_losses(c);
    clear_ring(c);
    ++resets_;
  } else {
    repeat_count_ = 0;
  }
  if (!c.lost) c.lost = std::make_unique<std::array<TLostPackItem, kLossEntries>>();
  auto& table = *c.lost;
  TLostPackItem& mine = table[s % kLossEntries];
  // A missing packet has arrived, so its entry is freed. Number 0 is excluded because it marks a
  // free entry, and matching one would push `missing` below zero.
  if (mine.Sequence == s && s != 0) {
    mine = TLostPackItem{};
    --c.missing;
  }
  // If 10 was the highest and 14 arrives, 11, 12 and 13 are recorded. The jump check limits a gap
  // to 299 numbers, so one gap cannot collide with itself in the table.
  if (uint64_t{c.highest} + 1 < s) {
    for (uint32_t i = c.highest + 1; i < s; ++i) {
      TLostPackItem& e = table[i % kLossEntries];
      if (e.Sequence == i) continue;
      // Replacing an older number that shares the entry, such as 5 by 1005, leaves the count
      // unchanged.
      if (e.Sequence == 0) ++c.missing;
      e = TLostPackItem{i, ip, port, 0, 0};
    }
  }
  if (s > c.highest) c.highest = s;
  // Late and repeated packets are delivered as well, and nothing waits for a gap to fill; order is
  // left to the receiver.
  return {Kind::Data, 0, h.Channel};
}

void ChannelCore::Scan(uint32_t now, std::vector<Request>& out) {
  for (uint32_t n = 1; n <= kMaxChannels; ++n) {
    Channel& c = ch(n);
    if (c.missing == 0) continue;
    // Heard within the silence limit, as a signed difference so that the
    // tick's wrap does not silence a live channel.
    const int64_t since = static_cast<int32_t>(now - c.last_heard);
    if (since < 0 || since >= int64_t{options_.silence_ms}) continue;
    for (TLostPackItem& e : *c.lost) {
      if (e.Sequence == 0) continue;
      // Tested before the interval, so an entry goes on the first scan after its second request.
      // At 500 ms, one asked at tick 1000 is not due at 1500 but is at 1600, and a scan at 1700
      // frees it.
      if (e.Tries >= kMaxTries) {
        e = TLostPackItem{};
        --c.missing;
        continue;
      }
      const bool due = e.Tries == 0 || static_cast<int32_t>(now - e.Tick) > static_cast<int64_t>(options_.request_interval_ms);
      if (!due) continue;
      ++e.Tries;
      e.Tick = now;
      Request r;
      r.ip = e.IP;
      r.port = e.Port;
      r.pack.CMD = kRequestMagic;
      r.pack.ID = e.Sequence;
      r.pack.Channel = static_cast<uint8_t>(n);
      out.push_back(r);
    }
  }
}

// Kept packets stay answerable until new ones overwrite their slots, and the totals of echoes and
// resets run on.
void ChannelCore::Reset() {
  for (Channel& c : channels_) {
    c.next_send = 0;
    c.highest = 0;
    c.last_heard = 0;
    clear_losses(c);
  }
  repeat_count_ = 0;
}

uint32_t ChannelCore::next_send(uint32_t channel) const { return valid_channel(channel) ? ch(channel).next_send : 0; }
uint32_t ChannelCore::highest(uint32_t channel) const { return valid_channel(channel) ? ch(channel).highest : 0; }
uint32_t ChannelCore::last_heard(uint32_t channel) const { return valid_channel(channel) ? ch(channel).last_heard : 0; }
uint32_t ChannelCore::missing(uint32_t channel) const { return valid_channel(channel) ? ch(channel).missing : 0; }
bool ChannelCore::has_ring(uint32_t channel) const { return valid_channel(channel) && ch(channel).ring != nullptr; }

const TLostPackItem* ChannelCore::lost(uint32_t channel, uint32_t sequence) const {
  // Sequence 0 is refused because it would match a free entry.
  if (!valid_channel(channel) || !ch(channel).lost || sequence == 0) return nullptr;
  const TLostPackItem& e = (*ch(channel).lost)[sequence % kLossEntries];
  return e.Sequence == sequence ? &e : nullptr;
}

}  // namespace avnet
