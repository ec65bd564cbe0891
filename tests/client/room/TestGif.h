#pragma once

// Small looping GIFs for the input tests and the benchmark, written with
// giflib: each frame is one plain colour, so a test can tell frames apart.

#include <cstdint>
#include <string>
#include <vector>

namespace client::room::testing {

// Frames of `width` x `height`, frame i filled with colours[i] (0xRRGGBB),
// 100 ms each, looping forever. False when the file cannot be written.
bool WriteTestGif(const std::string& path, int width, int height,
                  const std::vector<uint32_t>& colours);

}  // namespace client::room::testing
