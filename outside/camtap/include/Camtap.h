/* Camtap: the capture library. Captures a camera and a microphone, encodes
 * them (H.264 and AAC) and hands the frames to the caller's callbacks, with
 * 11 sound levels per audio frame and a 320 x 240 preview picture.
 *
 * Handles are opaque; the user value is handed back to each callback as
 * given. Device names are UTF-16, zero-terminated. Boolean answers are 0 or 1;
 * every export that takes a handle answers 0 (or does nothing) for a null one.
 *
 * Threads: each capture object runs one video thread (source -> conversion ->
 * encoder -> the video callback, then the RGB callback) and one audio thread
 * (source -> levels and encoder -> the audio callback). Stop, StopAudio,
 * StopVideo and DestroyWavegate join those threads: no callback runs after
 * they return, so they must never be called from a callback. Create and
 * destroy the handle on the caller's user-interface thread: that is where
 * the sound system is set up and let go.
 *
 * Settings (chamberly.ini): Camera/Input = v4l2 (the system's capture nodes,
 * named by their card), pattern (one device, "Test pattern": a moving test
 * card) or none; Camera/Clock = realtime (frames paced at the frame rate) or
 * free (as fast as they are made); Audio/Input = portaudio or tone (the
 * inputs the audio library lists; the audio device is their index as decimal
 * text, or their name).
 */
#ifndef CAMTAP_H
#define CAMTAP_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define CAMTAP_API __attribute__((visibility("default")))

/* One encoded video frame: one H.264 access unit, Annex B, parameter sets in
 * band before every key frame; the time stamp in ms; key 1 for a key frame. */
typedef void (*CamtapVideoCallback)(const uint8_t* data, uint32_t size, int64_t time_stamp, uint8_t key,
                                    void* user);
/* One raw AAC LC frame (1,024 samples a channel) and the 11 sound levels of
 * the buffer it came from (30 Hz ... 600 Hz bands). */
typedef void (*CamtapAudioCallback)(const uint8_t* data, uint32_t size, int64_t time_stamp, const int32_t* levels11,
                                    void* user);
/* One preview picture: 320 x 240, 24-bit BGR, rows bottom-up (230,400 bytes). */
typedef void (*CamtapRgbCallback)(const uint8_t* data, uint32_t size, void* user);

/* Device types. */
#define CAMTAP_VIDEO 0
#define CAMTAP_AUDIO 1

/* A capture handle, or null on failure. */
CAMTAP_API void* CreateWavegate(CamtapVideoCallback video, CamtapAudioCallback audio, CamtapRgbCallback rgb,
                                void* user);
/* Stops both media (joins) and frees the handle. */
CAMTAP_API void DestroyWavegate(void* handle);
/* Writes the number of devices of the type to *count; 1 on success. The
 * devices are looked up at each call. */
CAMTAP_API int32_t GetCapDevCount(void* handle, int32_t* count, int32_t type);
/* Writes the name of device `index` into `name` (260 bytes: at most 129
 * units and the terminator, never half a surrogate pair); an index beyond the
 * list gives "". 1 on success. */
CAMTAP_API int32_t GetCapDevName(void* handle, int32_t index, char16_t* name, int32_t type);
/* The video format and device for the next start of video: 320 x 240 to
 * 640 x 480, 1 to 30 frames a second. A null, unknown or out-of-range device
 * answers 0 and leaves video without a device. */
CAMTAP_API int32_t SetVideoCapDevProperty(void* handle, int32_t width, int32_t height, int32_t frame_rate,
                                          const char16_t* device);
/* The audio format and device for the next start of audio: 2 channels,
 * 22,050 Hz, 16 bits. A null, unknown or other format answers 0 and leaves
 * audio without a device. */
CAMTAP_API int32_t SetAudioCapDevProperty(void* handle, int32_t channels, int32_t rate, int32_t bits,
                                          const char16_t* device);
/* Keeps the publish address. Nothing is published: a non-empty address
 * answers 0, null or "" answers 1. */
CAMTAP_API int32_t SetRTMPURL(void* handle, const char* url);
/* Starts every medium that has a device; 1 when at least one started. */
CAMTAP_API int32_t Start(void* handle);
CAMTAP_API void Stop(void* handle);
CAMTAP_API void StartAudio(void* handle);
CAMTAP_API void StopAudio(void* handle);
CAMTAP_API void StartVideo(void* handle);
CAMTAP_API void StopVideo(void* handle);

#ifdef __cplusplus
}
#endif

#endif
