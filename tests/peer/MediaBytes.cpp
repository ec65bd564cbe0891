#include "tests/peer/MediaBytes.h"

#include <algorithm>

namespace fakepeer {

Bytes channel_packet(uint32_t seq, uint8_t channel, std::span<const uint8_t> payload) {
  Body b(kChannelHeader + payload.size());
  b.u32(0, kChannelMagic).u32(4, seq).u16(8, static_cast<uint16_t>(payload.size())).u8(10, channel);
  if (!payload.empty()) b.bytes(kChannelHeader, payload);
  return b.data();
}

Bytes request_packet(uint32_t seq, uint8_t channel) {
  Body b(kRequestSize);
  b.u32(0, kRequestMagic).u32(4, seq).u8(8, channel);
  return b.data();
}

std::optional<ChannelData> read_channel_packet(std::span<const uint8_t> d) {
  if (d.size() < kChannelHeader) return std::nullopt;
  const BodyView v(d);
  if (v.u32(0) != kChannelMagic || d.size() != kChannelHeader + v.u16(8)) return std::nullopt;
  return ChannelData{v.u32(4), v.u8(10), d.subspan(kChannelHeader)};
}

std::optional<ChannelRequest> read_request(std::span<const uint8_t> d) {
  if (d.size() != kRequestSize) return std::nullopt;
  const BodyView v(d);
  if (v.u32(0) != kRequestMagic) return std::nullopt;
  return ChannelRequest{v.u32(4), v.u8(8)};
}

Bytes sender_register(uint32_t token) {
  Body b(28);
  b.i32(0, 5015).u32(4, token);
  return b.data();
}

Bytes sender_answer(uint8_t result, size_t length) {
  Body b(length);
  b.i32(0, 5016).u8(4, result);
  return b.data();
}

Bytes viewer_register(uint16_t net_type, uint32_t token) {
  Body b(30);
  b.i32(0, 3519).u16(4, net_type).u32(6, token);
  return b.data();
}

Bytes viewer_answer(uint32_t relay_ip, uint16_t relay_port, size_t length) {
  Body b(length);
  b.i32(0, 3517);
  if (length >= 18) b.u32(12, relay_ip).u16(16, relay_port);
  return b.data();
}

Bytes channel_mask(uint32_t mask) {
  Body b(37);
  b.i32(0, 3016).u32(8, mask);
  return b.data();
}

Bytes leave_relay() {
  Body b(28);
  b.i32(0, 3017);
  return b.data();
}

std::optional<int32_t> command_of(std::span<const uint8_t> d, size_t length) {
  if (d.size() != length || length < 4) return std::nullopt;
  return BodyView(d).i32(0);
}

Bytes pattern_bytes(int32_t frame, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(frame * 31 + static_cast<int32_t>(i) * 7);
  return out;
}

Bytes audio_frame(int32_t index, uint32_t time, size_t size) {
  return audio_frame_of(index, time, pattern_bytes(index, size));
}

Bytes audio_frame_of(int32_t index, uint32_t time, std::span<const uint8_t> data) {
  const size_t size = data.size();
  Body b(16 + size);
  b.i32(0, 9990).i32(4, index).u32(8, time).i32(12, static_cast<int32_t>(size));
  if (size > 0) b.bytes(16, data);
  return b.data();
}

std::vector<Bytes> video_slices(int32_t frame, uint32_t first_time, bool key, size_t size) {
  return video_slices_of(frame, first_time, key, pattern_bytes(frame, size));
}

std::vector<Bytes> video_slices_of(int32_t frame, uint32_t first_time, bool key, std::span<const uint8_t> data) {
  const size_t size = data.size();
  std::vector<Bytes> out;
  // A frame whose length is a multiple of 900 ends with an empty slice.
  for (size_t offset = 0, k = 0;; offset += kSliceData, ++k) {
    const size_t n = std::min(kSliceData, size - offset);
    Body b(23 + n);
    b.i32(0, 9991).i32(4, frame).u16(8, 2).u32(10, first_time + static_cast<uint32_t>(k)).u8(14, key ? 130 : 2);
    b.i32(15, static_cast<int32_t>(size)).i32(19, static_cast<int32_t>(n));
    if (n > 0) b.bytes(23, data.subspan(offset, n));
    out.push_back(b.data());
    if (n < kSliceData) break;
  }
  return out;
}

}  // namespace fakepeer
