/* Codec: the video decoder library the client loads by file name. One
 * decoder per handle; each VDecode call takes one complete encoded frame
 * (H.264 Annex B, parameter sets in band before every key frame) and writes
 * its picture as 320 x 240, 24-bit BGR, rows bottom-up: 230,400 bytes.
 *
 * Settings (chamberly.ini): Media/MaxDecodePixels (921,600), the largest
 * picture a stream may announce; a larger one fails to decode.
 */
#ifndef CODEC_H
#define CODEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CODEC_API __attribute__((visibility("default")))

/* A decoder handle, or null on failure. */
CODEC_API void* CreateVDecoder(void);
/* Answers 1 for a handle, 0 for null; nothing else to do. */
CODEC_API int32_t InitVDecoder(void* decoder);
/* Decodes the frame of `len` bytes (1 to 230,477) into `out` (room for
 * 230,400 bytes) and sets *key to 1 for a key frame, else 0. Answers
 * 230,400, or 0 or less when no picture came out (nothing is written then). */
CODEC_API int32_t VDecode(void* decoder, const uint8_t* in, int32_t len, uint8_t* out, int32_t* key);
CODEC_API void DestroyVDecoder(void* decoder);

#ifdef __cplusplus
}
#endif

#endif
