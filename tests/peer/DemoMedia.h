// The demo service's media side: a media centre and a relay on 127.0.0.1
// (fakepeer_media), and the lecturer's mic the relay sends by itself (the
// test card as H.264 at 10 frames a second, the tone as AAC; DemoLecturer.h),
// so that a viewer sees and hears something without a sender of its own. While a sender's media
// reaches the centre (within the last two seconds) the studio is quiet and
// the relay forwards the sender's packets instead. The centre's loss scan
// and the studio run on one thread of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/peer/DemoLecturer.h"
#include "tests/peer/MediaCentre.h"
#include "tests/peer/Relay.h"

namespace fakepeer {

struct DemoMediaData {
  std::chrono::milliseconds audio_every{46};   // one audio frame (22,050 Hz, 1,024 samples)
  std::chrono::milliseconds video_every{100};  // ten pictures a second
  int32_t key_every = 20;                      // frames
  double tone_hz = 440.0;                      // the lecturer's tone
};

class DemoMedia {
 public:
  // Throws NoEncoder when libavcodec cannot encode the lecturer.
  explicit DemoMedia(const DemoMediaData& data);
  ~DemoMedia();
  DemoMedia(const DemoMedia&) = delete;
  DemoMedia& operator=(const DemoMedia&) = delete;

  Endpoint centre_address() const { return centre_.address(); }
  Endpoint relay_address() const { return relay_.address(); }
  MediaCentre& centre() { return centre_; }
  Relay& relay() { return relay_; }

 private:
  void loop();

  const DemoMediaData data_;
  LecturerVideo video_;
  LecturerAudio audio_;
  Relay relay_;
  MediaCentre centre_{&relay_};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: it uses the fields above
};

}  // namespace fakepeer
