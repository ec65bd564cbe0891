#pragma once

// libBoxwriter.so: our stand-in for the outside MP4 writer library. One
// handle writes one file from the encoded audio (raw AAC frames) and video
// (H.264 Annex B frames) of a mic, audio and video from two threads.

#include <cstdint>

extern "C" {
// utf8: the file's path. 0 when the file cannot be made (a file of that
// name exists already, or the folder cannot be written).
void* CreateMP4Convert(const char* utf8, int32_t rate, int32_t ch, int32_t bits);
void MP4InitMP4(void* h);
void MP4AddAudioStream(void* h, const uint8_t* data, int32_t len);
void MP4AddVedioStream(void* h, const uint8_t* data, int32_t len, uint8_t key, int32_t frameNo);
// Writes the end of the file; a file that received nothing is removed.
void MP4CloseFile(void* h);
void DestroyMP4Convert(void* h);
}
