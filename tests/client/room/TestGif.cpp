/*
 * Writes an animated GIF through giflib in the order the format requires: version, screen and
 * colour table, loop extension, then a control block, an image header and the pixel rows for each
 * colour. Once the file is open, a failed write only clears ok, which skips the later writes but
 * still reaches the clean-up.
 */
#include "TestGif.h"

#include <gif_lib.h>

namespace client::room::testing {

bool WriteTestGif(const std::string& path, int width, int height,
                  const std::vector<uint32_t>& colours) {
  // Pixels are one-byte table indexes, hence at most 256 colours.
  if (colours.empty() || colours.size() > 256) return false;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  // The table size must be a power of two: 3 colours give 2 bits and 4 entries, and one colour
  // still gets 2 entries.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(colours.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The casts keep the low byte, so 0x112233 splits into 0x11, 0x22 and 0x33.
    map->Colors[i] = GifColorType{static_cast<GifByteType>(colours[i] >> 16),
                                  static_cast<GifByteType>(colours[i] >> 8),
                                  static_cast<GifByteType>(colours[i])};
  }
  bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
  // The loop block: "NETSCAPE2.0", then loop count 0 (forever).
  static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
       EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (size_t f = 0; ok && f < colours.size(); ++f) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = 10;  // hundredths of a second
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    line.assign(line.size(), static_cast<GifPixelType>(f));
    for (int y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Closing comes first in the condition so that it happens even after a failed write.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace client::room::testing
