// Feeds arbitrary bytes to the frame reader in pieces whose sizes come from
// the input itself, and checks that every frame it gives out is whole.
#include "tests/peer/Wire.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakepeer::FrameReader reader;
  size_t at = 0;
  while (at < size) {
    const size_t piece = 1 + data[at] % 64;
    const size_t len = piece < size - at ? piece : size - at;
    const auto status = reader.feed(data + at, len, [](fakepeer::FrameReader::Frame&& f) {
      if (f.header.data_len > fakepeer::kMaxBody || f.body.size() != f.header.data_len) std::abort();
    });
    at += len;
    if (status != fakepeer::FrameReader::Status::Ok) break;
  }
  return 0;
}
