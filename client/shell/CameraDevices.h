#pragma once

// The personal settings dialog's view of the cameras, through the capture
// library: their names in the index order the send engine uses, and a
// preview of one of them.
//
// Threads: the user-interface thread (the library is set up and let go
// there); the preview's pictures arrive on the library's video thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace client {

std::vector<std::u16string> VideoInputNames();

// The camera of that index at 320 x 240, 10 frames a second: each preview
// picture (24-bit BGR, rows bottom-up) goes to `picture`. Letting the handle
// go stops it (joining the library's threads); null when it did not start.
std::shared_ptr<void> OpenCameraPreview(int32_t index, std::function<void(const uint8_t*, uint32_t)> picture);

}  // namespace client
