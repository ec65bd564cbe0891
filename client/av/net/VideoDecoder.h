#pragma once

// The decoder the video cache hands complete frames to. The video decoding
// library implements it; the cache only needs these four operations.

#include <cstdint>

namespace avnet {

class IVideoDecoder {
 public:
  virtual ~IVideoDecoder() = default;
  // False when the decoding library or a decoder could not be had.
  virtual bool usable() const = 0;
  // Called once after creation of a usable decoder.
  virtual void init() = 0;
  // One complete encoded frame into `out` (room for `capacity` bytes); the
  // picture's byte count, or 0 or less on failure. `key` is set by the decoder.
  virtual int32_t decode(const uint8_t* in, int32_t len, uint8_t* out, int32_t capacity, int32_t& key) = 0;
};

}  // namespace avnet
