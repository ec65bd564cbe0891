// A decoder library that claims pictures larger than any picture.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) void* CreateVDecoder(void) {
  static int handle;
  return &handle;
}
__attribute__((visibility("default"))) int32_t InitVDecoder(void*) { return 1; }
__attribute__((visibility("default"))) int32_t VDecode(void*, const uint8_t*, int32_t, uint8_t*, int32_t* key) {
  if (key != nullptr) *key = 1;
  return 300000;
}
__attribute__((visibility("default"))) void DestroyVDecoder(void*) {}
}
