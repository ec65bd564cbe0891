#pragma once

// The painter of a mic panel's video: it draws, over the whole of its host
// widget, what the display model says - the held picture (320 x 240
// bottom-up BGR, flipped and stretched), the normal or the closed
// background picture (stretched from their own size), and the level bars
// from the level-bar picture. The host calls paint() from its paintEvent
// and host_changed() when it is resized, shown or hidden. Pictures are
// drawn straight from a buffer reused for every paint.
//
// Threads: the user-interface thread; the model's update hook may be
// called from any thread and only queues an update() of the host.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "client/av/core/VideoDisplayModel.h"

class QPainter;

namespace av {

class VideoDisplay {
 public:
  VideoDisplay(QWidget* host, VideoDisplayModel& model);
  ~VideoDisplay();
  VideoDisplay(const VideoDisplay&) = delete;
  VideoDisplay& operator=(const VideoDisplay&) = delete;

  void paint(QPainter& p);
  void host_changed();

  bool has_normal() const { return !normal_.isNull(); }
  bool has_closed() const { return !closed_.isNull(); }
  bool has_mic() const { return !mic_.isNull(); }

 private:
  void reload_backgrounds();

  QPointer<QWidget> host_;
  VideoDisplayModel& model_;
  QImage normal_, closed_, mic_;
  uint64_t generation_ = 0;
  std::vector<uint8_t> picture_;
};

}  // namespace av
