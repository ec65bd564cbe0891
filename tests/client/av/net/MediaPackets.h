#pragma once

// Media packets for the tests, written with the fake peer's byte writer
// straight from the header tables, not with the records under test.

#include <cstdint>
#include <vector>

#include "tests/peer/Body.h"

namespace avnet_test {

using Bytes = std::vector<uint8_t>;

// Audio: 16-byte header (9990, index, time, size) and `size` bytes of `fill`.
inline Bytes audio_packet(int32_t index, uint32_t time, int32_t size = 40, uint8_t fill = 0xA5) {
  fakepeer::Body b(16 + static_cast<size_t>(size));
  b.i32(0, 9990).i32(4, index).u32(8, time).i32(12, size);
  for (int32_t i = 0; i < size; ++i) b.u8(16 + static_cast<size_t>(i), static_cast<uint8_t>(fill + i));
  return b.data();
}

// A video header (23 bytes) followed by `data`.
inline Bytes video_slice(int32_t frame, uint32_t time, bool key, int32_t frame_size, const Bytes& data) {
  fakepeer::Body b(23 + data.size());
  b.i32(0, 9991).i32(4, frame).u16(8, 2).u32(10, time).u8(14, key ? 130 : 2).i32(15, frame_size).i32(
      19, static_cast<int32_t>(data.size()));
  if (!data.empty()) b.bytes(23, data);
  return b.data();
}

// The encoded frame bytes of frame `frame`: a pattern the tests recognise.
inline Bytes frame_bytes(int32_t frame, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(frame * 31 + i * 7);
  return out;
}

// Header + frame, as the sender hands them to the slicer.
inline Bytes whole_frame(int32_t frame, uint32_t time, bool key, const Bytes& data) {
  return video_slice(frame, time, key, static_cast<int32_t>(data.size()), data);
}

}  // namespace avnet_test
