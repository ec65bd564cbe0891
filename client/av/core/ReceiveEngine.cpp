#include "client/av/core/ReceiveEngine.h"

#include "client/av/core/MP4Convert.h"

#include <cstring>

#include "client/av/core/VideoDecoding.h"
#include "client/av/net/MediaWire.h"
#include "client/av/net/ThreadNames.h"

namespace av {

TAVReceEngine::TAVReceEngine(VideoDisplayModel& display) : TAVReceEngine(display, Options{}) {}

TAVReceEngine::TAVReceEngine(VideoDisplayModel& display, Options options)
    : options_(std::move(options)),
      log_(options_.log ? options_.log : avnet::silent_media_log()),
      display_(display) {
  const avnet::MediaThreadTag tag(thread_tag_);
  avnet::TAudioCache::Options ao;
  ao.settings = options_.settings;
  ao.clock = options_.clock;
  ao.log = log_;
  ao.start_thread = options_.start_threads;
  audio_cache_ = std::make_unique<avnet::TAudioCache>(ao);
  avnet::TVideoCache::Options vo;
  vo.settings = options_.settings;
  vo.clock = options_.clock;
  vo.log = log_;
  auto decoder = options_.make_decoder ? options_.make_decoder() : std::make_unique<TVDeCode>(log_);
  video_cache_ = std::make_unique<avnet::TVideoCache>(std::move(decoder), vo);
  audio_cache_->SetOnAudioCacheOut([this](const uint8_t* p, int32_t n) { on_audio_out(p, n); });
  video_cache_->SetOnCacheOut([this](const uint8_t* p, int32_t n, const uint8_t* enc, int32_t enc_n, bool key) {
    on_video_out(p, n, enc, enc_n, key);
  });
  avnet::TRecvClient::Options ro;
  ro.settings = options_.settings;
  ro.log = log_;
  ro.clock = options_.clock;
  ro.start_threads = options_.start_threads;
  recv_ = std::make_unique<avnet::TRecvClient>(ro);
  recv_->SetOnAVPack([this](const uint8_t* p, int32_t n) { OnAVPack(p, n); });
  if (options_.decode_thread.value_or(options_.start_threads)) {
    decode_ = std::make_unique<VideoDecodeThread>([this](uint32_t now) { video_cache_->Step(now); });
  }
}

TAVReceEngine::~TAVReceEngine() {
  try {
    Close();
  } catch (...) {
  }
  // The socket threads first (they feed the caches), then the decode and
  // audio threads.
  recv_.reset();
  decode_.reset();
  audio_cache_.reset();
  video_cache_.reset();
  // A recording still open is finished rather than dropped.
  SaveAVFileEnd();
}

void TAVReceEngine::Open(uint32_t AIP, uint16_t APort, uint16_t ANetType, uint32_t AToken) {
  if (active_) Close();
  const avnet::MediaThreadTag tag(thread_tag_);
  WaitVideoSteps();
  audio_cache_->Open();
  display_.Open();
  video_cache_->Open();
  rece_video_.store(true);
  rece_audio_.store(true);
  has_video_ = false;
  recv_->Connect(AIP, APort, ANetType, AToken);
  recv_->SetChannleState(1, true);
  recv_->SetChannleState(2, true);
  active_ = true;
}

void TAVReceEngine::Close() {
  rece_video_.store(false);
  rece_audio_.store(false);
  WaitVideoSteps();  // a picture still being decoded is dropped
  if (active_) {
    try {
      recv_->DisConnect();
      video_cache_->Close();
      audio_cache_->Close();
      display_.Close();
      audio_.StopReceiveAudio();
    } catch (...) {
    }
  }
  has_video_ = false;
  active_ = false;
}

void TAVReceEngine::SetVideoRece(bool AIsOn) {
  rece_video_.store(AIsOn);
  recv_->SetChannleState(1, AIsOn);
  WaitVideoSteps();
  if (AIsOn) {
    display_.Open();
    video_cache_->Open();
  } else {
    video_cache_->Close();
    display_.Close();
  }
}

void TAVReceEngine::SetAudioRece(bool AIsOn) {
  rece_audio_.store(AIsOn);
  recv_->SetChannleState(2, AIsOn);
  if (AIsOn) {
    audio_.StartReceiveAudio();
    audio_cache_->Open();
  } else {
    audio_cache_->Close();
    audio_.StopReceiveAudio();
    display_.SetMicSpectrumZero();
  }
}

void TAVReceEngine::SetVideoCache(uint32_t ATime) { video_cache_->SetMaxChacheTick(ATime); }
void TAVReceEngine::SetAudioCache(uint32_t ATime) { audio_cache_->SetMaxChacheTick(ATime); }

void TAVReceEngine::SetAudioVolume(int32_t nValue) {
  if (!rece_audio_.load()) return;
  audio_.SetVolume(nValue);
  if (nValue <= 0) display_.SetMicSpectrumZero();
}

void TAVReceEngine::SetVideoMode(int NewMode) { display_.SetVideoModePic(NewMode); }

void TAVReceEngine::SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp) {
  display_.SetBackgroudFile(std::move(sNormalBkg), std::move(sCloseBkg), std::move(sMicBmp));
}

int32_t TAVReceEngine::Capture(const std::filesystem::path& APath) {
  if (!active_) return 0;
  return display_.CapPicture(APath) == 1 ? 1 : 0;
}

void TAVReceEngine::ScaleVideo() {
  if (!active_) return;
  std::function<void()> show;
  {
    std::lock_guard lock(zoom_mutex_);
    show = show_zoom_;
  }
  if (show) show();
}

bool TAVReceEngine::SaveAVFileBegin(const std::filesystem::path& strPath) {
  // The open file is finished before its writer goes, so it stays playable.
  SaveAVFileEnd();
  auto mp4 = std::make_shared<TMP4Convert>(strPath, 22050, 2, 16);
  if (!mp4->Init()) {
    log_->daily("SaveAVFileBegin: no writer for " + strPath.string());
    return false;
  }
  mp4->MP4InitMP4();
  std::lock_guard lock(recorder_mutex_);
  mp4_ = mp4;
  recorder_ = std::move(mp4);
  return true;
}

void TAVReceEngine::SaveAVFileEnd() {
  std::shared_ptr<TMP4Convert> mp4;
  {
    std::lock_guard lock(recorder_mutex_);
    if (!mp4_) return;
    mp4 = std::move(mp4_);
    mp4_.reset();
    if (recorder_ == mp4) recorder_.reset();
    // Closed under the lock: no media thread is inside a call on it.
    mp4->MP4CloseFile();
  }
}

void TAVReceEngine::DrawFrame() {
  if (active_ && has_video_) {
    display_.ReDrawLastFrame();
  } else {
    display_.SetVideoModePic(display_.VideoModePic());  // paints by the mode: the background
  }
}

void TAVReceEngine::SetRecorder(std::shared_ptr<IAVRecorder> recorder) {
  std::lock_guard lock(recorder_mutex_);
  recorder_ = std::move(recorder);
}

void TAVReceEngine::SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::function<void()> show) {
  std::lock_guard lock(zoom_mutex_);
  zoom_ = std::move(zoom);
  show_zoom_ = std::move(show);
}

std::shared_ptr<VideoDisplayModel> TAVReceEngine::zoom() const {
  std::lock_guard lock(zoom_mutex_);
  return zoom_;
}

void TAVReceEngine::StepVideo(uint32_t now) {
  if (decode_) {
    decode_->Request(now);
  } else {
    video_cache_->Step(now);
  }
}

void TAVReceEngine::WaitVideoSteps() {
  if (decode_) decode_->Wait();
}

void TAVReceEngine::StepLevels() {
  if (!rece_audio_.load()) return;
  if (on_volume_out_) on_volume_out_(static_cast<uint32_t>(audio_.GetVolume() / 100));
  const auto levels = audio_.GetFFTData();
  display_.SetMicSpectrum(levels.data());
  audio_.ClearVolumeData();
}

void TAVReceEngine::OnAVPack(const uint8_t* p, int32_t n) {
  const int32_t kind = avnet::payload_kind({p, static_cast<size_t>(n)});
  if (kind == avnet::kAudioCmd && rece_audio_.load()) audio_cache_->AddSmallFrame(p, n);
  if (kind == avnet::kVideoCmd && rece_video_.load()) video_cache_->AddSmallFrame(p, n);
}

void TAVReceEngine::on_audio_out(const uint8_t* p, int32_t n) {
  audio_.SetAudioData(p, n);
  std::lock_guard lock(recorder_mutex_);
  if (recorder_ && n > avnet::kAudioHeaderSize) {
    avnet::TAudioFramePackHeader h;
    std::memcpy(&h, p, sizeof h);
    const int64_t size = std::min<int64_t>(h.FrameSize.get(), n - avnet::kAudioHeaderSize);
    if (size > 0) recorder_->add_audio(p + avnet::kAudioHeaderSize, static_cast<int32_t>(size));
  }
}

void TAVReceEngine::on_video_out(const uint8_t* p, int32_t n, const uint8_t* enc, int32_t enc_n, bool key) {
  if (!rece_video_.load()) return;
  try {
    if (!has_video_.exchange(true) && on_video_out_) on_video_out_();
    const uint8_t* picture = p + avnet::kVideoHeaderSize;
    const int32_t size = n - avnet::kVideoHeaderSize;
    if (auto z = zoom()) z->AddFrame(picture, size);
    display_.AddFrame(picture, size);
    std::lock_guard lock(recorder_mutex_);
    if (recorder_) {
      avnet::TVideoFramePackHeader h;
      std::memcpy(&h, p, sizeof h);
      recorder_->add_video(enc, enc_n, h.FrameIndex.get(), key);
    }
  } catch (...) {
  }
}

}  // namespace av
