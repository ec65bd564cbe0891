/* Wavegate: the audio library. Plays raw AAC frames (22,050 Hz stereo
 * streams, decoded with FAAD2 and played at 44,100 Hz), reports the spectrum
 * of what it plays, lists the sound devices, and captures from an input
 * device into raw AAC frames.
 *
 * Handles are opaque; a user value is handed back to its callback as given.
 * Text is UTF-16. Boolean answers are 0 or 1. Every export that takes a handle
 * answers 0 (or does nothing) for a null one.
 *
 * Settings (chamberly.ini): Audio/Output = portaudio (default output device),
 * null (discard) or file:<path> (a WAV file); Audio/Input = portaudio or tone
 * (two input devices: "Test tone", 440 Hz slowly swelling, and "Test mix",
 * 440 Hz and 100 Hz). Timing/CaptureStartDelayMs
 * (600) and Timing/CapturePollMs (10) pace the capture side.
 */
#ifndef WAVEGATE_H
#define WAVEGATE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WAVEGATE_API __attribute__((visibility("default")))

/* Called with the user value and a block of thirty 32-bit slots, of which
 * the first 23 hold the band levels (30 Hz ... 16 kHz). The block is zeroed
 * after the call returns. */
typedef void (*WavegateSpectrumCallback)(intptr_t user, int32_t* block30);

/* One encoded frame of the capture side, on the encoder thread: the raw AAC
 * bytes, their length, the tick count (ms) at encoding, 0, the user value and
 * the spectrum block (zeros unless SetCapFFT is on). */
typedef void (*WavegateFrameCallback)(const uint8_t* frame, int32_t length, uint32_t tick, int32_t zero,
                                      intptr_t user, int32_t* block30);

/* ---- playback ---- */

WAVEGATE_API void* CreateAudioPlayer(void);
/* Rate, channels and bits are ignored. A second call releases what the first
 * made; it must not run concurrently with AudioPlayData on the same handle.
 * When no output can be opened, frames still decode and report their
 * spectrum, but nothing is played. Answers 1. */
WAVEGATE_API int32_t InitAudioPlayer(void* player, int32_t rate, int32_t channels, int32_t bits,
                                     WavegateSpectrumCallback callback, intptr_t user);
/* Decodes one raw AAC frame; the spectrum callback runs on this thread
 * before it returns. Answers 1 (0 for a null handle). */
WAVEGATE_API int32_t AudioPlayData(void* player, const uint8_t* frame, int32_t length);
/* Percent; 100 until changed; SetPlayVolume is ignored before InitAudioPlayer. */
WAVEGATE_API int32_t GetPlayVolume(void* player);
WAVEGATE_API void SetPlayVolume(void* player, int32_t percent);
WAVEGATE_API void SetPlayFFT(void* player, int32_t on);
WAVEGATE_API void DestroyAudioPlay(void* player);

/* ---- devices ---- */

/* type 1: input devices; 3: output devices (only the low byte counts). */
WAVEGATE_API void GetCapDevCount(int32_t type, int32_t* count);
/* Writes the name of device `index`, zero-terminated, in at most 150 UTF-16
 * units including the terminator (longer names are cut, never inside a
 * surrogate pair); an empty string for an index beyond the list. */
WAVEGATE_API void GetCapDevName(int32_t type, int32_t index, char16_t* name);

/* ---- capture ---- */

WAVEGATE_API void* CreateAudioCapture(void);
/* Opens input device `index` (as numbered by GetCapDevName(1, ...)) at
 * 22,050 Hz stereo 16-bit where it can (rate, channels and bits are
 * ignored). 0 for an index beyond the list. A running capture is stopped
 * first; a device that cannot be opened still answers 1 and delivers nothing.
 * Encoding: AAC Main, 64 kbit/s a channel, no TNS, raw frames; there is no
 * quantiser quality setting. The first buffers give no frame. */
WAVEGATE_API int32_t InitAudio(void* capture, int32_t index, int32_t rate, int32_t channels, int32_t bits,
                               WavegateFrameCallback callback, intptr_t user);
/* Answers 1; a second StartAudio while running starts nothing. */
WAVEGATE_API int32_t StartAudio(void* capture);
WAVEGATE_API int32_t StopAudio(void* capture);
/* A gate, not a gain: above 0 frames flow, 0 or below pauses them.
 * GetCapVolume is 0 and SetCapVolume ignored until InitAudio opened a device. */
WAVEGATE_API int32_t GetCapVolume(void* capture);
WAVEGATE_API void SetCapVolume(void* capture, int32_t value);
WAVEGATE_API void SetCapFFT(void* capture, int32_t on);
WAVEGATE_API void DestroyAudioCapture(void* capture);

#ifdef __cplusplus
}
#endif

#endif
