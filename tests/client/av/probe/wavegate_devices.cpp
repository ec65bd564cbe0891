// An audio library with three devices whose names are 200 units long (more
// than the 150 the library may write).
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) void GetCapDevCount(int32_t, int32_t* count) {
  if (count != nullptr) *count = 3;
}
__attribute__((visibility("default"))) void GetCapDevName(int32_t, int32_t index, char16_t* name) {
  for (int i = 0; i < 200; ++i) name[i] = static_cast<char16_t>(u'A' + (index + i) % 26);
  name[200] = 0;
}
}
