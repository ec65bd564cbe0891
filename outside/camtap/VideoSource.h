// Where the capture library's pictures come from, chosen by the setting
// Camera/Input: v4l2 (the system's video capture nodes), pattern (the test
// card) or none. Devices are looked up at each call, so a camera plugged in
// later is found.
//
// Threads: a source is opened, read and closed on its video thread; wake()
// may come from any thread and makes a waiting grab() give up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/camtap/VideoConvert.h"

namespace camtap {

struct VideoDevice {
  std::u16string name;  // unique within the list
  std::string path;     // the device node; empty for the test card
};

// The devices of the Camera/Input setting, in index order.
std::vector<VideoDevice> video_devices();

// The devices of a list of V4L2 nodes (paths in the order given, each asked
// for its capabilities): capture nodes only, named by their card, a repeated
// name made unique with " (2)", " (3)" ...
std::vector<VideoDevice> v4l2_devices(const std::vector<std::string>& nodes);

struct RawPicture {
  RawFormat format = RawFormat::Bgr24;
  int width = 0;
  int height = 0;
  const uint8_t* data = nullptr;  // valid until the next grab() or close
  size_t size = 0;
  uint32_t ms = 0;  // when it was taken, ms from the source's start
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  // Asks for width x height at frame_rate; the source may give another size.
  virtual bool open(int width, int height, int frame_rate) = 0;
  // The next picture; false when woken or failed.
  virtual bool grab(RawPicture& out) = 0;
  // Makes a waiting or later grab() answer false.
  virtual void wake() = 0;
};

// A source for a device of video_devices().
std::unique_ptr<VideoSource> open_video_source(const VideoDevice& device);

// The test card, paced at the frame rate (Camera/Clock realtime) or as fast
// as it is asked for (free).
std::unique_ptr<VideoSource> make_pattern_source(bool realtime);

}  // namespace camtap
