// A decoder library without CreateVDecoder.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t VDecode(void*, const uint8_t*, int32_t, uint8_t*, int32_t*) {
  return 230400;
}
}
