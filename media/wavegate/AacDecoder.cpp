#include "media/wavegate/AacDecoder.h"

#include <neaacdec.h>

#include <cstring>

namespace media {

AacDecoder::AacDecoder() { open(); }

void AacDecoder::open() {
  NeAACDecHandle h = NeAACDecOpen();
  if (h == nullptr) return;
  NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(h);
  config->defObjectType = MAIN;
  config->defSampleRate = 22050;
  config->outputFormat = FAAD_FMT_16BIT;
  // Streams of more than two channels would not fit the 15,360-byte PCM
  // buffer: FAAD2 mixes them down to stereo.
  config->downMatrix = 1;
  NeAACDecSetConfiguration(h, config);
  handle_ = h;
}

AacDecoder::~AacDecoder() {
  if (handle_ != nullptr) NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
}

size_t AacDecoder::decode(const uint8_t* frame, size_t length, uint8_t* out, size_t capacity) {
  if (handle_ == nullptr || frame == nullptr || length == 0) return 0;
  auto h = static_cast<NeAACDecHandle>(handle_);
  // FAAD2 takes non-const buffers but only reads them.
  auto* bytes = const_cast<unsigned char*>(frame);
  if (first_frame_) {
    unsigned long rate = 0;
    unsigned char channels = 0;
    // FAAD2 crashes when it decodes after an initialisation that failed
    // (a first frame that looks like a broken ADTS header does it), and the
    // failure leaves state behind: such a frame is dropped with the decoder,
    // and the next frame initialises a fresh one.
    if (NeAACDecInit(h, bytes, static_cast<unsigned long>(length), &rate, &channels) < 0) {
      NeAACDecClose(h);
      handle_ = nullptr;
      open();
      return 0;
    }
    first_frame_ = false;
  }
  NeAACDecFrameInfo info{};
  void* samples = NeAACDecDecode(h, &info, bytes, static_cast<unsigned long>(length));
  if (samples == nullptr || info.error != 0 || info.samples == 0) return 0;
  const size_t n = info.samples * kBytesPerSample;
  if (n > capacity) return 0;  // still too large after the mix-down: dropped
  std::memcpy(out, samples, n);
  return n;
}

}  // namespace media
