#pragma once

// Channel-layer datagrams for the tests, written with the fake peer's byte
// writer from the header tables.

#include <cstdint>
#include <vector>

#include "tests/peer/Body.h"

namespace avnet_test {

inline std::vector<uint8_t> data_packet(uint32_t seq, uint8_t channel, const std::vector<uint8_t>& payload) {
  fakepeer::Body b(11 + payload.size());
  b.u32(0, 0xF1234567).u32(4, seq).u16(8, static_cast<uint16_t>(payload.size())).u8(10, channel);
  if (!payload.empty()) b.bytes(11, payload);
  return b.data();
}

inline std::vector<uint8_t> data_packet(uint32_t seq, uint8_t channel = 1, size_t size = 20) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(seq + i);
  return data_packet(seq, channel, p);
}

inline std::vector<uint8_t> request_packet(uint32_t seq, uint8_t channel) {
  fakepeer::Body b(9);
  b.u32(0, 0xF7654321).u32(4, seq).u8(8, channel);
  return b.data();
}

}  // namespace avnet_test
