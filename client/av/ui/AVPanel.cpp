#include "client/av/ui/AVPanel.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/av/core/ClientMediaLog.h"
#include "client/av/ui/ScaleVideoWindow.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

namespace av {

namespace {
int period(const char* key, int fallback) {
  return static_cast<int>(
      platform::settings()
          ->milliseconds_within("Timing", key, std::chrono::milliseconds(1), std::chrono::milliseconds(1000),
                                std::chrono::milliseconds(fallback))
          .count());
}
}  // namespace

AVPanel::AVPanel(QWidget* parent, AVPanelLogic::EngineFactory make_engine,
                 AVPanelLogic::SendEngineFactory make_send_engine)
    : QWidget(parent),
      logic_(std::move(make_engine), client_media_log(), std::move(make_send_engine)),
      display_(this, logic_.display()) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // no erase before painting: video does not flicker
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(false);
  resize(320, 240);
  video_timer_.setInterval(period("MediaCacheStepMs", 30));
  level_timer_.setInterval(period("MediaLevelStepMs", 100));
  connect(&video_timer_, &QTimer::timeout, this, [this] { logic_.StepVideo(platform::system_clock().tick_ms()); });
  connect(&level_timer_, &QTimer::timeout, this, [this] { logic_.StepLevels(); });
  // The send engine raises it on the capture thread: posted, never emitted there.
  // The panel outlives the engine's threads (its Close joins them). The
  // signal is posted by name, so no object of ours is made on the capture
  // thread and read on the UI thread with only Qt's queue between them.
  logic_.OnVideoOutEvent = [this] { QMetaObject::invokeMethod(this, "OnVideoOutEvent", Qt::QueuedConnection); };
  logic_.OnVolumeEvent = [this](uint32_t v) { emit OnVolumeEvent(v); };
  logic_.OnFFTOutEvent = [this](const int32_t* d, int32_t n) { emit OnFFTOutEvent(d, n); };
  // The engine adds its pictures to the zoom window's model (taken only
  // while that window shows); the zoom button shows the window.
  // It goes again when the panel closes or opens for another speaker.
  logic_.SetZoom(zoom_model_, [this] {
    if (!zoom_window_) zoom_window_ = new ScaleVideoWindow(this, zoom_model_);
    zoom_window_->ShowCentred();
  });
}

void AVPanel::hide_zoom() {
  if (zoom_window_) zoom_window_->hide();
  zoom_model_->Close();
  zoom_model_->Open();
}

AVPanel::~AVPanel() {
  video_timer_.stop();
  level_timer_.stop();
  try {
    logic_.Close();
  } catch (...) {
  }
}

void AVPanel::update_timers() {
  if (logic_.receiving()) {
    if (!video_timer_.isActive()) video_timer_.start();
    if (!level_timer_.isActive()) level_timer_.start();
  } else {
    video_timer_.stop();
    level_timer_.stop();
  }
}

void AVPanel::Open(const std::u16string& AVIP, uint16_t AVPort, uint32_t Token, uint8_t IsSend) {
  hide_zoom();  // an earlier speaker's window and picture
  logic_.Open(AVIP, AVPort, Token, IsSend);
  update_timers();
  update();
}

void AVPanel::Close() {
  logic_.Close();
  hide_zoom();
  update_timers();
  update();
}

void AVPanel::EnableAudio(bool IsEnable) { logic_.EnableAudio(IsEnable); }
void AVPanel::EnableVideo(bool IsEnable) { logic_.EnableVideo(IsEnable); }
void AVPanel::SetAudioVolume(int32_t nValue) { logic_.SetAudioVolume(nValue); }
void AVPanel::SetVideoMode(uint16_t wVideoMode) { logic_.SetVideoMode(wVideoMode); }
void AVPanel::SetBackgroudFile(const std::u16string& sNormalBkg, const std::u16string& sCloseBkg,
                               const std::u16string& sMicBmp) {
  logic_.SetBackgroudFile(sNormalBkg, sCloseBkg, sMicBmp);
}
void AVPanel::SetRtmpURL(const std::u16string& strRtmp) { logic_.SetRtmpURL(strRtmp); }
void AVPanel::SetAudioDrvIndex(int32_t nAudioDrvIndex) { logic_.SetAudioDrvIndex(nAudioDrvIndex); }
void AVPanel::SetVideoDrvIndex(int32_t nVideoDrvIndex) { logic_.SetVideoDrvIndex(nVideoDrvIndex); }
void AVPanel::SetFrameRate(int32_t nFrameRate) { logic_.SetFrameRate(nFrameRate); }
void AVPanel::SetVideoRate(int32_t nVideoRate) { logic_.SetVideoRate(nVideoRate); }
void AVPanel::SetNetType(uint32_t nNetType) { logic_.SetNetType(nNetType); }
uint8_t AVPanel::Capture(const std::u16string& strPath) { return logic_.Capture(strPath); }
bool AVPanel::SaveAVFileBegin(const std::u16string& strPath) { return logic_.SaveAVFileBegin(strPath); }
void AVPanel::SaveAVFileEnd() { logic_.SaveAVFileEnd(); }
void AVPanel::ScaleVideo() { logic_.ScaleVideo(); }

ScaleVideoWindow* AVPanel::zoomWindow() const { return zoom_window_.data(); }

void AVPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool engine = logic_.is_send() ? logic_.send_engine() != nullptr : logic_.receive_engine() != nullptr;
  if (!engine) {
    p.fillRect(rect(), Qt::black);  // the panel's own painting
    return;
  }
  display_.paint(p);
}

void AVPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  display_.host_changed();
}

void AVPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  display_.host_changed();
}

void AVPanel::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  display_.host_changed();
}

void AVPanel::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit OnClick();
}

}  // namespace av
