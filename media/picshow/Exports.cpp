// The C exports of libPicshow.so over DibRender.
#include <new>
#include <string>

#include "media/include/Picshow.h"
#include "media/picshow/DibRender.h"

using media::DibRender;

namespace {
DibRender* render(void* h) { return static_cast<DibRender*>(h); }
}  // namespace

extern "C" {

// No exception may cross the C boundary, so a failed buffer allocation is answered with a null
// handle.
void* CreateVideoHandle(void) {
  try {
    return new DibRender();
  } catch (...) {
    return nullptr;
  }
}

int32_t InitVideo(void* h, int32_t width, int32_t height) {
  return h != nullptr && render(h)->init(width, height) ? 1 : 0;
}

// A 0 for a valid handle means the target was not acquired yet; it is still remembered unless
// null.
int32_t SetWindow(void* h, const PicshowTarget* target, int32_t x, int32_t y, int32_t width, int32_t height) {
  return h != nullptr && render(h)->set_window(target, x, y, width, height) ? 1 : 0;
}

void PicshowResize(void* h, int32_t width, int32_t height) {
  if (h != nullptr) render(h)->resize(width, height);
}

int32_t VideoStart(void* h) { return h != nullptr && render(h)->start() ? 1 : 0; }

void ShowVideo(void* h, const uint8_t* frame) {
  if (h != nullptr) render(h)->show(frame);
}

void VideoSnap(void* h, const char16_t* path) {
  if (h == nullptr || path == nullptr) return;
  // Read no further than one unit past the longest path accepted.
  size_t n = 0;
  while (n <= 260 && path[n] != 0) ++n;
  // An overlong path arrives here as 261 units, which snap refuses, instead of being cut to a
  // valid but different name. The copy may throw, hence the catch.
  try {
    render(h)->snap(std::u16string(path, n));
  } catch (...) {
  }
}

void DestroyVideoHandle(void* h) { delete render(h); }

}  // extern "C"
