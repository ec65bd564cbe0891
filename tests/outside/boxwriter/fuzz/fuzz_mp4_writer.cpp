// Flagged, numbered frames into one writer: each record is a flag byte (bit 0
// video, bit 1 key), a frame number byte, a two-byte length and the bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "outside/boxwriter/Mp4Writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz_mp4_writer_" + std::to_string(::getpid()) + ".mp4");
  std::error_code ec;
  std::filesystem::remove(file, ec);  // the writer never opens over a file
  {
    boxwriter::Mp4Writer w(file, 22050, 2);
    if (!w.ok()) return 0;
    size_t i = 0;
    int32_t number = 0;
    while (i + 4 <= size) {
      const uint8_t flags = data[i];
      number += static_cast<int8_t>(data[i + 1]);
      const size_t len = static_cast<size_t>(data[i + 2]) | (static_cast<size_t>(data[i + 3]) << 8);
      i += 4;
      const size_t n = len < size - i ? len : size - i;
      if (flags & 1)
        w.add_video(data + i, static_cast<int32_t>(n), (flags & 2) != 0, number);
      else
        w.add_audio(data + i, static_cast<int32_t>(n));
      i += n;
    }
    w.close();
  }
  std::filesystem::remove(file, ec);
  return 0;
}
