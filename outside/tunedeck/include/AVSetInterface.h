#pragma once

// The interface of the volume-settings library (libTunedeck.so): sound-card
// volumes and the recording source. Every operation takes and answers
// 32-bit integers; one the library does not do answers 0.
//
// Lines: 0 master playback, 1 microphone (recording), 2 microphone
// playback, 3 wave playback, 4 stereo mix (recording).
//
// The library builds it and the client calls it, so it stands here, below
// both. Its names are the client's (namespace client): the client asks for
// this interface and the library answers it.

#include <cstdint>

#include "platform/Interface.h"

namespace client {

using platform::literals::operator""_guid;

inline constexpr int32_t kAVSetLines = 5;
// The two value ranges: the mixer's (SetVolume/GetVolume) and the
// endpoint's (GetEndpointVolume/SetEndpointVolume).
inline constexpr int32_t kMixerVolumeMax = 65535;
inline constexpr int32_t kEndpointVolumeMax = 100;

class IAVSet : public platform::IUnknown {
 public:
  static constexpr platform::Guid kIID = "{934DD2F6-1FF3-48D1-8447-F25EB99224BA}"_guid;

  virtual int32_t Unused3() = 0;                                     // slot 3
  virtual int32_t SelectMicSource() = 0;                             // slot 4
  virtual int32_t SelectMixSource() = 0;                             // slot 5
  virtual int32_t Unused6() = 0;                                     // slot 6
  virtual int32_t Unused7() = 0;                                     // slot 7
  virtual int32_t Unused8() = 0;                                     // slot 8
  virtual int32_t Unused9() = 0;                                     // slot 9
  virtual int32_t Unused10() = 0;                                    // slot 10
  virtual int32_t SetVolume(int32_t line, int32_t value) = 0;        // slot 11, value 0..65535
  virtual int32_t GetVolume(int32_t line) = 0;                       // slot 12, 0..65535
  virtual int32_t Unused13() = 0;                                    // slot 13
  virtual int32_t Unused14() = 0;                                    // slot 14
  virtual int32_t GetEndpointVolume(int32_t line) = 0;               // slot 15, 0..100
  virtual int32_t SetEndpointVolume(int32_t line, int32_t value) = 0;  // slot 16, value 0..100

 protected:
  ~IAVSet() = default;
};

// The library's one export: stores a new interface (one reference for the
// caller) in *avset, or null.
using CreateAVSetFn = void(IAVSet** avset);
inline constexpr const char* kCreateAVSetExport = "CreateAVSet";
inline constexpr const char* kTunedeckFile = "libTunedeck.so";

}  // namespace client
