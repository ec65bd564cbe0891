/*
 * Stamps the capture's encoded video frames and audio records, passes them on as packets to the
 * send client and hands the same media to an open recording. Open starts the capture and connects
 * the client; from then on the capture's callbacks run on_video and on_audio until Close stops
 * them. Atomic flags gate both callbacks, so a switch takes effect without waiting for a thread. A
 * recording has its own begin and end, apart from Open and Close, and its pointer is touched under
 * recorder_mutex_.
 */
#include "client/av/core/SendEngine.h"

#include <cstring>
#include <thread>

#include "client/av/core/MP4Convert.h"

namespace av {

using avnet::TVideoFramePackHeader;

namespace {

// The writer library as a send-side recording.
class Mp4Recording final : public ISendRecorder {
 public:
  explicit Mp4Recording(const std::filesystem::path& path) : mp4_(path, 22050, 2, 16) {
    if (mp4_.Init()) mp4_.MP4InitMP4();
  }
  bool ok() const { return mp4_.Init(); }
  void add_audio(const uint8_t* data, int32_t size) override { mp4_.add_audio(data, size); }
  void add_video(const uint8_t* encoded, int32_t size, int32_t frame_number, bool key) override {
    mp4_.add_video(encoded, size, frame_number, key);
  }
  void close() override { mp4_.MP4CloseFile(); }

 private:
  TMP4Convert mp4_;
};

std::shared_ptr<ISendRecorder> open_mp4(const std::filesystem::path& path) {
  auto r = std::make_shared<Mp4Recording>(path);
  // A writer that did not start is dropped here, and the null makes SaveAVFileBegin return false.
  if (!r->ok()) return nullptr;
  return r;
}

}  // namespace

TAVSendEngine::TAVSendEngine(VideoDisplayModel& display) : TAVSendEngine(display, Options{}) {}

TAVSendEngine::TAVSendEngine(VideoDisplayModel& display, Options options)
    : options_(std::move(options)),
      video_tick_(options_.clock),
      code_buffer_(std::make_unique_for_overwrite<uint8_t[]>(avnet::kFrameBufferSize)),
      audio_tick_(options_.clock) {
  // Filled in once here, so SaveAVFileBegin can call the factory without testing it for null.
  if (!options_.open_recorder) options_.open_recorder = &open_mp4;
  const avnet::MediaThreadTag tag(thread_tag_);
  send_ = std::make_unique<avnet::TSendClient>(options_.send);
  capture_ = std::make_unique<TVideoCapture>(display, options_.capture);
  capture_->SetVideoFrameRate(10);
  // Both callbacks hold a bare this, so the capture has to stop before the fields they use are
  // destroyed.
  capture_->SetOnOutVideo([this](const uint8_t* d, int32_t n, bool key, const TVideoFramePackHeader&) {
    on_video(d, n, key);
  });
  capture_->SetOnOutAudio([this](uint8_t* d, int32_t n, const int32_t*) { on_audio(d, n); });
}

TAVSendEngine::~TAVSendEngine() {
  // The capture's threads are joined first: nothing is inside a send or a
  // recorder call when they go.
  active_ = false;
  // An exception leaving a destructor would end the process, so one from Stop is swallowed and the
  // client and the recording are still closed.
  try {
    capture_->Stop();
  } catch (...) {
  }
  send_->DisConnect();
  close_recorder();
  capture_.reset();
  send_.reset();
}

void TAVSendEngine::Open(int32_t ADrv, uint32_t AIP, uint16_t APort, uint32_t AToken) {
  const avnet::MediaThreadTag tag(thread_tag_);
  send_video_ = true;
  send_audio_ = true;
  if (capture_->Connected()) capture_->Stop();
  // An attempt still in progress is dropped too; Connected() alone would miss it and Connect would
  // run on top of it.
  if (send_->Connected() || send_->ConnectState() == avnet::TConnectState::csConnectting) send_->DisConnect();
  capture_->SetVideoDrvIndex(ADrv);
  // Before the capture starts: its threads read them from their first frame.
  frame_index_ = 0;
  has_video_ = false;
  // Set before the capture opens, because on_video and on_audio drop whatever arrives while it is
  // false.
  active_ = true;
  capture_->Open();
  send_->Connect(AIP, APort, AToken);
}

void TAVSendEngine::Close() {
  // A second Close, or one before Open, does nothing. An open recording is left alone here:
  // SaveAVFileEnd, the next SaveAVFileBegin or the destructor finishes it.
  if (!active_) return;
  // Capture first (it joins), so no thread is sending when the client goes.
  if (capture_->Connected()) capture_->Stop();
  active_ = false;
  send_->DisConnect();
  has_video_ = false;
}

void TAVSendEngine::SetVideoSend(bool AIsOn) {
  // Kept here as well as in the capture: on_video reads it again before each slice, so switching
  // off also stops the rest of a frame that is already being sliced.
  send_video_ = AIsOn;
  capture_->SetVideoSend(AIsOn);
}

void TAVSendEngine::SetAudioSend(bool AIsOn) {
  send_audio_ = AIsOn;
  capture_->SetAudioSend(AIsOn);
}

void TAVSendEngine::SetAudioDrvIndex(int32_t nAudioDrvIndex) { capture_->SetAudioDrvIndex(nAudioDrvIndex); }

void TAVSendEngine::SetBackgroudFile(std::u16string sNormalBkg, std::u16string sCloseBkg, std::u16string sMicBmp) {
  capture_->SetBackgroudFile(std::move(sNormalBkg), std::move(sCloseBkg), std::move(sMicBmp));
}

void TAVSendEngine::SetVideoMode(int NewMode) { capture_->SetVideoMode(NewMode); }
void TAVSendEngine::SetVideoFrameRate(int32_t NewFrameRate) { capture_->SetVideoFrameRate(NewFrameRate); }

void TAVSendEngine::SetAudioVolume(int32_t nVolume) {
  capture_->SetVolume(nVolume);
  if (nVolume <= 0) capture_->ClearVolumeData();
}

void TAVSendEngine::SetRtmpURL(const std::string& strRtmp) {
  rtmp_path_ = strRtmp;
  capture_->SetRtmpPath(strRtmp);
}

void TAVSendEngine::SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::shared_ptr<std::atomic<bool>> visible,
                            std::function<void()> show, std::function<void()> hide) {
  // Showing the window stays here for ScaleVideo; the capture gets the model, the flag and the way
  // to hide it.
  show_zoom_ = std::move(show);
  capture_->SetZoom(std::move(zoom), std::move(visible), std::move(hide));
}

void TAVSendEngine::ScaleVideo() {
  if (show_zoom_) show_zoom_();
}

int32_t TAVSendEngine::Capture(const std::filesystem::path& APath) {
  if (!active_) return 0;
  return capture_->Capture(APath);
}

void TAVSendEngine::DrawFrame() {
  // Open and Close both clear has_video_, so nothing is redrawn until a frame of the current
  // session has arrived.
  if (active_ && has_video_) capture_->ReDrawLastFrame();
}

bool TAVSendEngine::SaveAVFileBegin(const std::filesystem::path& strPath) {
  // The open file is finished before its writer goes, so it stays playable.
  SaveAVFileEnd();
  // Opened outside the lock, so the capture threads do not wait while the file is created. If this
  // fails, the earlier recording is already closed and none is open.
  std::shared_ptr<ISendRecorder> r = options_.open_recorder(strPath);
  if (!r) return false;
  std::lock_guard lock(recorder_mutex_);
  recorder_ = std::move(r);
  return true;
}

void TAVSendEngine::SaveAVFileEnd() { close_recorder(); }

bool TAVSendEngine::Recording() const {
  std::lock_guard lock(recorder_mutex_);
  return recorder_ != nullptr;
}

void TAVSendEngine::close_recorder() {
  std::lock_guard lock(recorder_mutex_);
  if (!recorder_) return;
  // Closed under the lock: no capture thread is inside a call on it.
  recorder_->close();
  recorder_.reset();
}

void TAVSendEngine::broadcast(uint32_t channel, const uint8_t* data, int32_t size) {
  if (options_.broadcast) {
    options_.broadcast(channel, data, size);
  } else {
    send_->BroadcastPack(channel, data, size);
  }
}

void TAVSendEngine::on_video(const uint8_t* frame, int32_t size, bool key) {
  if (!send_video_.load(std::memory_order_acquire) || !active_.load(std::memory_order_acquire)) return;
  // Header and frame share code_buffer_, so the size is bounded before the copy. A frame dropped
  // here takes no frame index.
  if (size <= 0 || size > avnet::kMaxFrameSize) return;
  // The exchange returns the old value, so the event is raised for the first frame and not again
  // until Open or Close clears the flag.
  if (!has_video_.exchange(true) && on_video_out_) on_video_out_();
  TVideoFramePackHeader h;
  h.CMD = avnet::kVideoCmd;
  h.FrameIndex = frame_index_;
  h.FrameDispMode = static_cast<uint16_t>(avnet::TVideoDispMode::vm320);
  h.FrameTime = video_tick_.GetTick();
  h.FrameFlag = static_cast<uint8_t>(avnet::kVideoFlag | (key ? avnet::kVideoKeyBit : 0));
  h.FrameSize = size;
  h.SmallPackSize = 0;
  ++frame_index_;
  std::memcpy(code_buffer_.get() + avnet::kVideoHeaderSize, frame, static_cast<size_t>(size));
  {
    // The whole frame is recorded, not its slices, and with the index already advanced: the first
    // frame after Open carries 0 in its packet header and 1 here. A recording begun after 50
    // frames starts at 51.
    std::lock_guard lock(recorder_mutex_);
    if (recorder_) recorder_->add_video(frame, size, frame_index_, key);
  }
  const int32_t total = avnet::kVideoHeaderSize + size;
  bool more = true;
  // The slicer reports through more whether another slice follows. When it refuses, the rest of
  // the frame is dropped, though earlier slices may have gone out.
  for (int32_t i = 0; more; ++i) {
    // Each slice carries its own tick; the slicer copies the header per slice.
    h.FrameTime = i == 0 ? h.FrameTime.get() : video_tick_.GetTick();
    std::memcpy(code_buffer_.get(), &h, sizeof h);
    int32_t n = 0;
    const uint8_t* slice = nullptr;
    if (!slicer_.SplitePackage(code_buffer_.get(), total, more, n, slice, i)) break;
    if (send_video_.load(std::memory_order_acquire)) broadcast(1, slice, n);
    // Spreads the slices of a large key frame.
    std::this_thread::yield();
  }
}

void TAVSendEngine::on_audio(uint8_t* record, int32_t size) {
  if (!active_.load(std::memory_order_acquire) || size < avnet::kAudioHeaderSize) return;
  avnet::TAudioFramePackHeader h;
  // Copied out and back because the record's bytes may not be aligned for the header; the new tick
  // replaces the FrameTime that came in.
  std::memcpy(&h, record, sizeof h);
  h.FrameTime = audio_tick_.GetTick();
  std::memcpy(record, &h, sizeof h);
  // Switching audio off stops the packets but not the recording below, whereas on_video returns
  // before doing either.
  if (send_audio_.load(std::memory_order_acquire)) broadcast(2, record, size);
  std::lock_guard lock(recorder_mutex_);
  if (recorder_) recorder_->add_audio(record + sizeof h, h.FrameSize);
}

}  // namespace av
