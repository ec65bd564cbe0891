/* Picshow: the video render library. Takes decoded 24-bit frames (bottom-up
 * rows of blue, green, red bytes, each row padded by (width & 3) bytes),
 * scales them to the display size (nearest neighbour, at most 800 x 600) and
 * presents them on a target the caller supplies; on request it stores the
 * next frame as a 24-bit BMP file.
 *
 * Handles are opaque; text is UTF-16; Boolean answers are 0 or 1; every
 * export answers 0 or does nothing for a null handle.
 */
#ifndef PICSHOW_H
#define PICSHOW_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PICSHOW_API __attribute__((visibility("default")))

/* Where frames are shown. acquire(ctx) answers non-zero when the target can
 * be drawn on (it is asked again by a show while it could not). present gets
 * the scaled image, 32-bit pixels 0x00RRGGBB, rows bottom-up as in a DIB,
 * `stride` bytes apart; the pixels are valid only during the call. The
 * target must outlive the handle or the next SetWindow. Calls come on the
 * thread that calls ShowVideo. */
typedef struct PicshowTarget {
  void* ctx;
  int (*acquire)(void* ctx);
  void (*present)(void* ctx, const uint32_t* pixels, int width, int height, int stride);
} PicshowTarget;

PICSHOW_API void* CreateVideoHandle(void);
/* Frame size; 0 (keeping the old size) for a side <= 0 or more than
 * 480,000 pixels. */
PICSHOW_API int32_t InitVideo(void* video, int32_t width, int32_t height);
/* The target (copied) and the display area; x and y are kept but unused.
 * 1 when the target could be acquired. */
PICSHOW_API int32_t SetWindow(void* video, const PicshowTarget* target, int32_t x, int32_t y, int32_t width,
                              int32_t height);
PICSHOW_API void PicshowResize(void* video, int32_t width, int32_t height);
/* Starts presenting and clears a pending snapshot; 0 before a target was
 * acquired. */
PICSHOW_API int32_t VideoStart(void* video);
/* Shows one frame of the InitVideo size; a null frame is ignored. */
PICSHOW_API void ShowVideo(void* video, const uint8_t* frame);
/* The next shown frame is written to this path (at most 260 UTF-16 units;
 * longer or empty paths are ignored). A file that cannot be written is tried
 * again with the next frame; it is written whole or not at all. */
PICSHOW_API void VideoSnap(void* video, const char16_t* path);
PICSHOW_API void DestroyVideoHandle(void* video);

#ifdef __cplusplus
}
#endif

#endif
