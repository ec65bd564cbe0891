#pragma once

// Channel-layer datagrams for the tests: the fake peer's writers, written
// from the header tables, with a default payload per sequence.

#include <cstdint>
#include <vector>

#include "tests/peer/MediaBytes.h"

namespace avnet_test {

inline std::vector<uint8_t> data_packet(uint32_t seq, uint8_t channel, const std::vector<uint8_t>& payload) {
  return fakepeer::channel_packet(seq, channel, payload);
}

inline std::vector<uint8_t> data_packet(uint32_t seq, uint8_t channel = 1, size_t size = 20) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(seq + i);
  return data_packet(seq, channel, p);
}

inline std::vector<uint8_t> request_packet(uint32_t seq, uint8_t channel) {
  return fakepeer::request_packet(seq, channel);
}

}  // namespace avnet_test
