#pragma once

#include <memory>

namespace media {

// PortAudio's initialise and terminate are not thread-safe and must pair:
// every user holds one of these, and the first one in initialises, the last
// one out terminates, under one mutex. ok() is false when initialising failed.
class PortAudioUse {
 public:
  PortAudioUse();
  ~PortAudioUse();
  PortAudioUse(const PortAudioUse&) = delete;
  PortAudioUse& operator=(const PortAudioUse&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace media
