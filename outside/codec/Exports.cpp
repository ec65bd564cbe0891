// The C exports of libCodec.so over H264Decoder.
#include "outside/codec/Codec.h"
#include "outside/codec/H264Decoder.h"

using codec::H264Decoder;

extern "C" {

void* CreateVDecoder(void) {
  try {
    return H264Decoder::create(codec::max_decode_pixels()).release();
  } catch (...) {
    return nullptr;
  }
}

int32_t InitVDecoder(void* decoder) { return decoder != nullptr ? 1 : 0; }

int32_t VDecode(void* decoder, const uint8_t* in, int32_t len, uint8_t* out, int32_t* key) {
  int32_t k = 0;
  int32_t n = 0;
  try {
    n = decoder != nullptr ? static_cast<H264Decoder*>(decoder)->decode(in, len, out, k) : 0;
  } catch (...) {
    n = 0;
  }
  if (key != nullptr) *key = k;
  return n;
}

void DestroyVDecoder(void* decoder) { delete static_cast<H264Decoder*>(decoder); }

}  // extern "C"
