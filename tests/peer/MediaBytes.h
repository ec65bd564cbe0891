// The media datagrams the fake media centre, relay and loss link speak,
// written and read with the peer's own byte writer straight from the
// message tables: the channel layer's data header and retransmission
// request, the audio and video headers inside a payload, and the
// registration messages. Nothing here comes from the client's records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tests/peer/Body.h"

namespace fakepeer {

inline constexpr uint32_t kChannelMagic = 0xF1234567;
inline constexpr uint32_t kRequestMagic = 0xF7654321;
inline constexpr size_t kChannelHeader = 11;
inline constexpr size_t kRequestSize = 9;

// Data packet: magic, sequence, payload size, channel, payload.
Bytes channel_packet(uint32_t seq, uint8_t channel, std::span<const uint8_t> payload);
Bytes request_packet(uint32_t seq, uint8_t channel);

struct ChannelData {
  uint32_t seq = 0;
  uint8_t channel = 0;
  std::span<const uint8_t> payload;
};
// A whole data packet (exact length), or nullopt.
std::optional<ChannelData> read_channel_packet(std::span<const uint8_t> d);

struct ChannelRequest {
  uint32_t seq = 0;
  uint8_t channel = 0;
};
// A retransmission request (exactly 9 bytes), or nullopt.
std::optional<ChannelRequest> read_request(std::span<const uint8_t> d);

// Registration messages; every byte not listed is zero.
Bytes sender_register(uint32_t token);                          // 5015, 28 bytes
Bytes sender_answer(uint8_t result, size_t length = 29);        // 5016
Bytes viewer_register(uint16_t net_type, uint32_t token);       // 3519, 30 bytes
Bytes viewer_answer(uint32_t relay_ip, uint16_t relay_port, size_t length = 218);  // 3517
Bytes channel_mask(uint32_t mask);                              // 3016, 37 bytes
Bytes leave_relay();                                            // 3017, 28 bytes

// The command in the first four bytes of a message of exactly `length`
// bytes, or nullopt.
std::optional<int32_t> command_of(std::span<const uint8_t> d, size_t length);

// Synthetic media patterned by frame number, so a receiver can tell each
// frame's bytes are its own.
inline constexpr uint32_t kAudioChannel = 2;
inline constexpr uint32_t kVideoChannel = 1;
inline constexpr size_t kSliceData = 900;

Bytes pattern_bytes(int32_t frame, size_t size);
// Audio: 16-byte header (9990, index, time, size) and the pattern.
Bytes audio_frame(int32_t index, uint32_t time, size_t size);
// The slices of one video frame (23-byte header each, at most 900 bytes of
// the pattern); slice k carries the time `first_time` + k.
std::vector<Bytes> video_slices(int32_t frame, uint32_t first_time, bool key, size_t size);
// The same with given encoded bytes.
Bytes audio_frame_of(int32_t index, uint32_t time, std::span<const uint8_t> data);
std::vector<Bytes> video_slices_of(int32_t frame, uint32_t first_time, bool key, std::span<const uint8_t> data);

}  // namespace fakepeer
