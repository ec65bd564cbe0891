#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// FAAD2 over raw AAC frames (no ADTS), set up for 22,050 Hz stereo streams:
// Main object type by default, 16-bit output, streams of more than two
// channels mixed down to two. Initialised from the first frame it is given.
class AacDecoder {
 public:
  AacDecoder();
  ~AacDecoder();
  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  bool ok() const { return handle_ != nullptr; }

  // Decodes one frame into `out`; answers the PCM bytes written, or 0 when
  // the decoder yields nothing, rejects the frame or the PCM would not fit.
  size_t decode(const uint8_t* frame, size_t length, uint8_t* out, size_t capacity);

 private:
  void open();
  void* handle_ = nullptr;
  bool first_frame_ = true;
  static constexpr size_t kBytesPerSample = 2;
};

}  // namespace media
