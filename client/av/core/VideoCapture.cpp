#include "client/av/core/VideoCapture.h"

#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace av {

using avnet::TVideoFramePackHeader;

TVideoCapture::Options TVideoCapture::Options::from_settings() {
  Options o;
  const auto s = platform::settings();
  o.switch_pause = s->milliseconds("Timing", "CaptureSwitchPauseMs", std::chrono::milliseconds(200));
  o.device_switch_pause = s->milliseconds("Timing", "CaptureDeviceSwitchPauseMs", std::chrono::milliseconds(500));
  return o;
}

TVideoCapture::TVideoCapture(VideoDisplayModel& display) : TVideoCapture(display, Options::from_settings()) {}

TVideoCapture::TVideoCapture(VideoDisplayModel& display, Options options)
    : options_(std::move(options)),
      display_(display),
      frame_buffer_(std::make_unique_for_overwrite<uint8_t[]>(avnet::kFrameBufferSize)) {
  camtap_ = std::make_unique<TCamtap>(
      [this](const uint8_t* d, uint32_t n, int64_t ts, bool key) { on_video(d, n, ts, key); },
      [this](const uint8_t* d, uint32_t n, int64_t ts, const int32_t* l) { on_audio(d, n, ts, l); },
      [this](const uint8_t* d, uint32_t n) { on_rgb(d, n); }, options_.exports);
  count_devices();
  tick_count_ = now();
  work_out_audio_name();
}

TVideoCapture::~TVideoCapture() {
  if (connected_) Stop();
  // The library's threads are joined before anything they use goes.
  camtap_.reset();
  if (display_.VideoActive()) display_.Close();
}

void TVideoCapture::SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::shared_ptr<std::atomic<bool>> visible,
                            std::function<void()> hide) {
  zoom_ = std::move(zoom);
  zoom_visible_ = std::move(visible);
  hide_zoom_ = std::move(hide);
}

uint32_t TVideoCapture::now() const {
  return options_.clock != nullptr ? options_.clock->tick_ms() : platform::GetTickCount();
}

void TVideoCapture::pause(std::chrono::milliseconds ms) {
  if (options_.pause) {
    options_.pause(ms);
  } else if (ms.count() > 0) {
    std::this_thread::sleep_for(ms);
  }
}

void TVideoCapture::count_devices() {
  int32_t n = 0;
  video_drv_count_ = camtap_->GetCapDevCount(n, kCamtapVideo) ? n : 0;
}

void TVideoCapture::work_out_audio_name() {
  // The library takes the input's index as decimal text.
  audio_name_ = platform::from_utf8(std::to_string(audio_drv_index_));
}

bool TVideoCapture::Open() {
  try {
    send_video_ = true;
    send_audio_ = true;
    video_frame_index_ = 0;
    audio_frame_index_ = 0;
    if (video_drv_index_ >= 0) configure_and_start();
    // After the start, whose first step (Stop) closes the display: opened
    // before it, the preview would stay closed for the whole time on the mic.
    if (!display_.VideoActive()) display_.Open();
    return true;
  } catch (...) {
    return false;
  }
}

void TVideoCapture::configure_and_start() {
  Stop();
  // Counted at each opening: a camera plugged in since is found.
  count_devices();
  if (video_drv_index_ >= video_drv_count_) return;  // no camera: nothing starts
  try {
    camtap_->GetCapDevName(video_drv_index_, video_name_, kCamtapVideo);
    work_out_audio_name();
  } catch (...) {
  }
  bool ok = false;
  if (send_video_) ok = camtap_->SetVideoCapDevProperty(320, 240, video_name_, 10) || ok;
  if (send_audio_) ok = camtap_->SetAudioCapDevProperty(2, 22050, audio_name_, 16) || ok;
  camtap_->SetRTMPURL(rtmp_path_);
  if (ok) {
    try {
      camtap_->Start();
    } catch (...) {
    }
    last_video_buffer_time_ = now();
    connected_ = true;
  } else {
    camtap_->Stop();
    connected_ = false;
  }
}

void TVideoCapture::Stop() {
  try {
    camtap_->Stop();
    connected_ = false;
    if (display_.VideoActive()) display_.Close();
    if (hide_zoom_) hide_zoom_();
  } catch (...) {
  }
}

void TVideoCapture::SetVideoSend(bool AIsOn) {
  if (send_video_ == AIsOn) return;
  send_video_ = AIsOn;
  camtap_->StopVideo();
  if (AIsOn) {
    camtap_->SetVideoCapDevProperty(320, 240, video_name_, 10);
    camtap_->StartVideo();
    display_.Open();
  } else {
    camtap_->SetVideoCapDevProperty(320, 240, u"", 10);
    display_.Close();
  }
}

void TVideoCapture::SetAudioSend(bool AIsOn) {
  if (send_audio_ == AIsOn) return;
  send_audio_ = AIsOn;
  camtap_->StopAudio();
  pause(options_.switch_pause);
  if (AIsOn) {
    camtap_->SetAudioCapDevProperty(2, 22050, audio_name_, 16);
    pause(options_.switch_pause);
    camtap_->StartAudio();
  } else {
    camtap_->SetAudioCapDevProperty(2, 22050, u"", 16);
    ClearVolumeData();
  }
}

void TVideoCapture::SetAudioDrvIndex(int32_t nAudioDrvIndex) {
  if (audio_drv_index_ == nAudioDrvIndex) return;
  audio_drv_index_ = nAudioDrvIndex;
  work_out_audio_name();
  // The new input is taken up at once only while audio is being sent; with
  // audio off it waits for the user's next switch-on.
  if (connected_ && send_audio_) {
    SetAudioSend(false);
    pause(options_.device_switch_pause);
    SetAudioSend(true);
  }
}

void TVideoCapture::SetVolume(int32_t nVolume) {
  // The capture volume itself is the system mixer's; at 0 or below (the
  // room's mute) the levels stay down as a silenced input would show them.
  muted_.store(nVolume <= 0, std::memory_order_release);
}

void TVideoCapture::ClearVolumeData() {
  for (auto& l : levels_) l.store(0, std::memory_order_relaxed);
}

std::array<int32_t, 11> TVideoCapture::Levels() const {
  std::array<int32_t, 11> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = levels_[i].load(std::memory_order_relaxed);
  return out;
}

void TVideoCapture::SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp) {
  display_.SetBackgroudFile(std::move(sNormalBkg), std::move(sCloseBkg), std::move(sMicBmp));
}

void TVideoCapture::SetVideoMode(int NewMode) { display_.SetVideoModePic(NewMode); }
void TVideoCapture::ReDrawLastFrame() { display_.ReDrawLastFrame(); }
int32_t TVideoCapture::Capture(const std::filesystem::path& APath) { return display_.CapPicture(APath); }

std::u16string TVideoCapture::GetVideoDrvName(int32_t AIndex) const {
  std::u16string name;
  if (AIndex >= 0 && AIndex < video_drv_count_) camtap_->GetCapDevName(AIndex, name, kCamtapVideo);
  return name;
}

void TVideoCapture::on_video(const uint8_t* data, uint32_t size, int64_t, bool key) {
  try {
    if (!connected_.load(std::memory_order_acquire) || !send_video_.load(std::memory_order_acquire)) return;
    const uint32_t t = now();
    tick_count_.store(t, std::memory_order_relaxed);
    if (!on_out_video_) return;
    // Larger than the frame buffer behind its header: dropped.
    if (data == nullptr || size == 0 || size > static_cast<uint32_t>(avnet::kMaxFrameSize)) return;
    std::memcpy(frame_buffer_.get(), data, size);
    TVideoFramePackHeader h;
    h.CMD = avnet::kVideoCmd;
    h.FrameIndex = video_frame_index_;
    h.FrameDispMode = static_cast<uint16_t>(avnet::TVideoDispMode::vm320);
    h.FrameTime = t;
    h.FrameSize = static_cast<int32_t>(size);
    h.SmallPackSize = 0;
    on_out_video_(frame_buffer_.get(), static_cast<int32_t>(size), key, h);
    ++video_frame_index_;
  } catch (...) {
    // Never into the library's thread.
  }
}

void TVideoCapture::on_audio(const uint8_t* data, uint32_t size, int64_t, const int32_t* levels) {
  try {
    if (!connected_.load(std::memory_order_acquire) || !send_audio_.load(std::memory_order_acquire)) return;
    // Larger than the record: dropped, and the numbering goes on unbroken.
    if (data == nullptr || size == 0 || size > static_cast<uint32_t>(kMaxAudioFrame)) return;
    avnet::TAudioFramePackHeader h;
    h.Cmd = avnet::kAudioCmd;
    h.Index = audio_frame_index_;
    h.FrameTime = now();
    h.FrameSize = static_cast<int32_t>(size);
    std::memcpy(audio_record_.data(), &h, sizeof h);
    std::memcpy(audio_record_.data() + sizeof h, data, size);
    if (on_out_audio_) on_out_audio_(audio_record_.data(), static_cast<int32_t>(size + sizeof h), levels);
    if (levels != nullptr && !muted_.load(std::memory_order_acquire))
      for (size_t i = 0; i < levels_.size(); ++i) levels_[i].store(levels[i], std::memory_order_relaxed);
    ++audio_frame_index_;
  } catch (...) {
  }
}

void TVideoCapture::on_rgb(const uint8_t* data, uint32_t size) {
  try {
    if (zoom_ && zoom_visible_ && zoom_visible_->load(std::memory_order_acquire))
      zoom_->AddFrame(data, static_cast<int32_t>(size));
    std::array<int32_t, 11> levels{};
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = levels_[i].exchange(0, std::memory_order_relaxed);
    display_.SetMicSpectrum(levels.data());
    display_.AddFrame(data, static_cast<int32_t>(size));
  } catch (...) {
  }
}

}  // namespace av
