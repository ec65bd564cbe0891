#include "client/av/core/VideoDisplayModel.h"

#include <algorithm>
#include <cstring>

#include "media/picshow/DibRender.h"

namespace av {

VideoDisplayModel::VideoDisplayModel() : last_(kPictureBytes, 0) {}

void VideoDisplayModel::SetHost(int width, int height, bool visible) {
  std::lock_guard lock(mutex_);
  host_w_ = width;
  host_h_ = height;
  host_visible_ = visible;
}

void VideoDisplayModel::SetTerminating(bool terminating) {
  std::lock_guard lock(mutex_);
  terminating_ = terminating;
}

void VideoDisplayModel::SetOnUpdate(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  on_update_ = std::move(fn);
}

void VideoDisplayModel::request_update() const {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    fn = on_update_;
  }
  if (fn) fn();
}

void VideoDisplayModel::Open() {
  {
    std::lock_guard lock(mutex_);
    active_ = true;
    frame_pending_ = false;
  }
  request_update();  // the normal background
}

void VideoDisplayModel::Close() {
  std::lock_guard lock(mutex_);
  active_ = false;
  has_frame_ = false;
  frame_pending_ = false;
  last_size_ = 0;
}

bool VideoDisplayModel::VideoActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool VideoDisplayModel::HasVideoFrame() const {
  std::lock_guard lock(mutex_);
  return has_frame_;
}

int32_t VideoDisplayModel::LastSize() const {
  std::lock_guard lock(mutex_);
  return last_size_;
}

bool VideoDisplayModel::AddFrame(const uint8_t* Frame, int32_t FrameSize) {
  if (Frame == nullptr || FrameSize <= 0) return false;
  {
    std::lock_guard lock(mutex_);
    if (!active_ || terminating_ || !host_visible_ || host_w_ <= 0 || host_h_ <= 0) return false;
    if (FrameSize > kPictureBytes) return false;
    std::memcpy(last_.data(), Frame, static_cast<size_t>(FrameSize));
    has_frame_ = true;
    last_size_ = FrameSize;
    frame_pending_ = true;
  }
  request_update();
  return true;
}

void VideoDisplayModel::ReDrawLastFrame() {
  {
    std::lock_guard lock(mutex_);
    if (last_size_ == 0 || terminating_ || !host_visible_ || host_w_ <= 0 || host_h_ <= 0) return;
    frame_pending_ = has_frame_;
  }
  request_update();
}

void VideoDisplayModel::SetMicSpectrum(const int32_t* fftOut) {
  if (fftOut == nullptr) return;
  bool repaint = false;
  {
    std::lock_guard lock(mutex_);
    have_audio_ = false;
    for (size_t i = 0; i < kLevels; ++i) {
      levels_[i] = std::max(fftOut[i], 0);
      have_audio_ = have_audio_ || levels_[i] > 0;
    }
    repaint = mode_ == 2;
  }
  if (repaint) request_update();
}

void VideoDisplayModel::SetMicSpectrumZero() {
  std::lock_guard lock(mutex_);
  have_audio_ = false;
  levels_.fill(0);
}

bool VideoDisplayModel::HaveAudio() const {
  std::lock_guard lock(mutex_);
  return have_audio_;
}

std::array<int32_t, VideoDisplayModel::kLevels> VideoDisplayModel::Levels() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

void VideoDisplayModel::SetVideoModePic(int mode) {
  {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    frame_pending_ = false;
  }
  request_update();
}

int VideoDisplayModel::VideoModePic() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void VideoDisplayModel::SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp) {
  {
    std::lock_guard lock(mutex_);
    backgrounds_.normal = std::move(sNormalBkg);
    backgrounds_.closed = std::move(sCloseBkg);
    backgrounds_.mic = std::move(sMicBmp);
    ++backgrounds_.generation;
  }
  request_update();
}

VideoDisplayModel::Backgrounds VideoDisplayModel::backgrounds() const {
  std::lock_guard lock(mutex_);
  return backgrounds_;
}

VideoDisplayModel::Bar VideoDisplayModel::bar_for(size_t i, int32_t level, int height) {
  Bar b;
  if (level <= 0) return b;
  const int h = level % 20;
  b.x = 3 + 4 * static_cast<int>(i);
  b.height = h;
  b.top = height - 23 + (20 - h);
  b.src_row = h;
  b.src_height = 20 - h;
  return b;
}

std::vector<VideoDisplayModel::Bar> VideoDisplayModel::take_bars_locked(int height) {
  std::vector<Bar> bars;
  for (size_t i = 0; i < kLevels; ++i) {
    const int32_t v = levels_[i];
    levels_[i] = 0;  // each set of levels is drawn once
    const Bar b = bar_for(i, v, height);
    if (b.height > 0) bars.push_back(b);
  }
  return bars;
}

VideoDisplayModel::Paint VideoDisplayModel::TakePaint(int height, bool can_draw_bars, std::vector<uint8_t>& picture) {
  std::lock_guard lock(mutex_);
  Paint p;
  bool bars = false;
  if (frame_pending_) {
    frame_pending_ = false;
    p.draw = Draw::Picture;
    bars = true;
  } else if (mode_ == 0) {
    p.draw = Draw::Normal;
  } else if (mode_ == 1) {
    p.draw = has_frame_ ? Draw::Picture : Draw::Normal;
  } else {
    p.draw = Draw::Closed;
    bars = true;
  }
  if (p.draw == Draw::Picture) {
    picture.resize(kPictureBytes);
    std::memcpy(picture.data(), last_.data(), kPictureBytes);
  }
  if (bars && have_audio_ && can_draw_bars) p.bars = take_bars_locked(height);
  return p;
}

int32_t VideoDisplayModel::CapPicture(const std::filesystem::path& AFileName) const {
  std::vector<uint8_t> copy;
  {
    std::lock_guard lock(mutex_);
    copy = last_;
  }
  try {
    return media::write_bmp(AFileName, copy.data(), kWidth, kHeight) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace av
