#pragma once

// Raw packets for the transport tests, written byte by byte from the header
// layout (seven little-endian u32: PackType, Cmd, RoomID, three reserved,
// DataLen) rather than with the engine's own header type.
#include <cstdint>
#include <vector>

namespace transport::testing {

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A header announcing `data_len` followed by `body_len` body bytes (a fill
// pattern seeded by `seed`); body_len defaults to data_len.
inline std::vector<uint8_t> packet(uint32_t data_len, uint8_t seed = 0, int64_t body_len = -1,
                                   uint32_t pack_type = 0) {
  std::vector<uint8_t> out;
  put_u32(out, pack_type);
  put_u32(out, 1000u + seed);  // Cmd
  put_u32(out, 7);             // RoomID
  for (int i = 0; i < 3; ++i) put_u32(out, 0);
  put_u32(out, data_len);
  const uint64_t n = body_len < 0 ? data_len : static_cast<uint64_t>(body_len);
  for (uint64_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(seed + i * 7));
  return out;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace transport::testing
