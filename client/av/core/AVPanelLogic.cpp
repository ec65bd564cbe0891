/*
 * Steers a mic panel's calls to one of two engines by the flag is_send_, which Open sets. Most
 * setters store their value in kept_, and some also pass it to the engine of the current mode;
 * Open hands the kept values to the engine before opening it, so settings made early or in the
 * other mode still arrive. Each engine is made on its first Open and reused after Close. Both draw
 * to the same display_, so Open closes the other mode's engine first.
 */
#include "client/av/core/AVPanelLogic.h"

#include "engine/udp/Addresses.h"
#include "platform/Text.h"

namespace av {

// A null log becomes the silent one, so the rest of the class uses log_ without a check.
AVPanelLogic::AVPanelLogic(EngineFactory make_engine, std::shared_ptr<avnet::MediaLog> log,
                           SendEngineFactory make_send_engine)
    : make_engine_(std::move(make_engine)),
      make_send_engine_(std::move(make_send_engine)),
      log_(log ? std::move(log) : avnet::silent_media_log()) {
  const auto s = avnet::MediaSettings::current();
  // Both caches take the delay of the settings (the frames never set it).
  kept_.video_cache = s.cache_delay_ms;
  kept_.audio_cache = s.cache_delay_ms;
}

AVPanelLogic::~AVPanelLogic() {
  // An exception leaving a destructor would end the program, so it stops here. display_ is
  // declared before the engines and therefore outlives them, even when a throw leaves their
  // freeing to the members' own destruction.
  try {
    if (rece_) rece_->Close();
    rece_.reset();
    // Joins the capture library's threads, then lets the centre go.
    send_.reset();
  } catch (...) {
  }
}

// Only IsSend 1 means sending; any other value receives. The mode changes and the other engine
// closes before the address is checked, so a bad address still leaves the panel in the new mode,
// with nothing newly opened.
void AVPanelLogic::Open(const std::u16string& AVIP, uint16_t AVPort, uint32_t Token, uint8_t IsSend) {
  const auto ip = engine::IPToCardinal(AVIP);
  if (IsSend == 1) {
    is_send_ = true;
    if (rece_) rece_->Close();
    if (!ip) {
      log_->daily("TVTAVPanel.Open: not an IPv4 address: " + platform::to_utf8(AVIP));
      return;
    }
    open_send(*ip, AVPort, Token);
    return;
  }
  is_send_ = false;
  if (send_) send_->Close();
  if (!ip) {
    // Registering with 0.0.0.0 would go nowhere: say so and open nothing.
    log_->daily("TVTAVPanel.Open: not an IPv4 address: " + platform::to_utf8(AVIP));
    return;
  }
  if (!rece_) {
    if (make_engine_) {
      rece_ = make_engine_(display_);
    } else {
      TAVReceEngine::Options o;
      // Read only when the engine is made; a later Open reuses the engine with these options.
      o.settings = avnet::MediaSettings::current();
      o.log = log_;
      rece_ = std::make_unique<TAVReceEngine>(display_, o);
    }
  }
  // Repeated on every Open, because setters called in send mode reach only kept_.
  rece_->SetBackgroudFile(kept_.normal_bkg, kept_.close_bkg, kept_.mic_bmp);
  rece_->SetZoom(zoom_, show_zoom_);
  rece_->SetVideoMode(kept_.video_mode);
  rece_->SetVideoCache(kept_.video_cache);
  rece_->SetAudioCache(kept_.audio_cache);
  // The handler is looked up when the event fires, so it may be set or replaced after Open.
  // Capturing this is sound because the panel owns the engine.
  rece_->SetOnVideoOut([this] {
    if (OnVideoOutEvent) OnVideoOutEvent();
  });
  rece_->SetOnVolumeOut([this](uint32_t v) {
    if (OnVolumeEvent) OnVolumeEvent(v);
  });
  rece_->SetOnFFTDataOut([this](const int32_t* data, int32_t n) {
    if (OnFFTOutEvent) OnFFTOutEvent(data, n);
  });
  // The kept net type has 32 bits and the engine takes 16: 65537 would arrive as 1.
  rece_->Open(*ip, AVPort, static_cast<uint16_t>(kept_.net_type), Token);
}

// Called by Open once is_send_ is set, the receive engine closed and the address parsed. Like the
// receive side, it makes the engine once and passes the kept settings before opening.
void AVPanelLogic::open_send(uint32_t ip, uint16_t port, uint32_t token) {
  if (!send_) {
    if (make_send_engine_) {
      send_ = make_send_engine_(display_);
    } else {
      TAVSendEngine::Options o;
      o.send.settings = avnet::MediaSettings::current();
      o.send.log = log_;
      send_ = std::make_unique<TAVSendEngine>(display_, o);
    }
  }
  send_->SetBackgroudFile(kept_.normal_bkg, kept_.close_bkg, kept_.mic_bmp);
  // The zoom window's model takes pictures only while that window shows.
  send_->SetZoom(zoom_, std::make_shared<std::atomic<bool>>(true), show_zoom_, nullptr);
  send_->SetVideoMode(kept_.video_mode);
  send_->SetVideoFrameRate(kept_.frame_rate);
  send_->SetAudioDrvIndex(kept_.audio_drv);
  send_->SetRtmpURL(platform::to_utf8(kept_.rtmp));
  // From the capture thread: the panel's handler only posts.
  send_->SetOnVideoOut([this] {
    if (OnVideoOutEvent) OnVideoOutEvent();
  });
  // The video device goes in only here, so a change while sending waits for the next Open.
  send_->Open(kept_.video_drv, ip, port, token);
}

// An existing receive engine gets the new window at once in either mode; the send engine gets it
// on its next Open.
void AVPanelLogic::SetZoom(std::shared_ptr<VideoDisplayModel> zoom, std::function<void()> show) {
  zoom_ = std::move(zoom);
  show_zoom_ = std::move(show);
  if (rece_) rece_->SetZoom(zoom_, show_zoom_);
}

// Closes both engines whatever the mode, but frees neither and leaves is_send_ alone, so later
// calls still go to the same side.
void AVPanelLogic::Close() {
  if (rece_) rece_->Close();
  if (send_) send_->Close();
}

// Not kept: before the mode's engine exists the call has no effect, and Open does not repeat it.
// The same holds for EnableVideo and SetAudioVolume.
void AVPanelLogic::EnableAudio(bool IsEnable) {
  if (is_send_) {
    if (send_) send_->SetAudioSend(IsEnable);
  } else if (rece_) {
    rece_->SetAudioRece(IsEnable);
  }
}

void AVPanelLogic::EnableVideo(bool IsEnable) {
  if (is_send_) {
    if (send_) send_->SetVideoSend(IsEnable);
  } else if (rece_) {
    rece_->SetVideoRece(IsEnable);
  }
}

void AVPanelLogic::SetAudioVolume(int32_t nValue) {
  if (is_send_) {
    if (send_) send_->SetAudioVolume(nValue);
  } else if (rece_) {
    rece_->SetAudioVolume(nValue);
  }
}

// Kept in both modes, so a mode set while sending also applies to the next receiving Open.
void AVPanelLogic::SetVideoMode(uint16_t wVideoMode) {
  kept_.video_mode = wVideoMode;
  if (is_send_) {
    if (send_) send_->SetVideoMode(wVideoMode);
  } else if (rece_) {
    rece_->SetVideoMode(wVideoMode);
  }
}

void AVPanelLogic::SetBackgroudFile(const std::u16string& sNormalBkg, const std::u16string& sCloseBkg,
                                    const std::u16string& sMicBmp) {
  kept_.normal_bkg = sNormalBkg;
  kept_.close_bkg = sCloseBkg;
  kept_.mic_bmp = sMicBmp;
  if (!is_send_ && rece_) rece_->SetBackgroudFile(sNormalBkg, sCloseBkg, sMicBmp);
  if (is_send_ && send_) send_->SetBackgroudFile(sNormalBkg, sCloseBkg, sMicBmp);
}

void AVPanelLogic::SetRtmpURL(const std::u16string& strRtmp) {
  kept_.rtmp = strRtmp;
  if (is_send_ && send_) send_->SetRtmpURL(platform::to_utf8(strRtmp));
}

void AVPanelLogic::SetAudioDrvIndex(int32_t nAudioDrvIndex) {
  kept_.audio_drv = nAudioDrvIndex;
  if (is_send_ && send_) send_->SetAudioDrvIndex(nAudioDrvIndex);
}
void AVPanelLogic::SetVideoDrvIndex(int32_t nVideoDrvIndex) { kept_.video_drv = nVideoDrvIndex; }
// Only stored; the send engine gets it on its next Open.
void AVPanelLogic::SetFrameRate(int32_t nFrameRate) { kept_.frame_rate = nFrameRate; }
void AVPanelLogic::SetVideoRate(int32_t nVideoRate) { kept_.video_rate = nVideoRate; }
void AVPanelLogic::SetNetType(uint32_t nNetType) { kept_.net_type = nNetType; }

// Without an engine for the current mode the answer is 0, the same as for a picture that was not
// saved.
uint8_t AVPanelLogic::Capture(const std::u16string& strPath) {
  const std::filesystem::path path(platform::to_utf8(strPath));
  if (is_send_) return send_ ? static_cast<uint8_t>(send_->Capture(path)) : 0;
  return rece_ ? static_cast<uint8_t>(rece_->Capture(path)) : 0;
}

bool AVPanelLogic::SaveAVFileBegin(const std::u16string& strPath) {
  const std::filesystem::path path(platform::to_utf8(strPath));
  if (is_send_) return send_ && send_->SaveAVFileBegin(path);
  return rece_ && rece_->SaveAVFileBegin(path);
}

void AVPanelLogic::SaveAVFileEnd() {
  if (is_send_) {
    if (send_) send_->SaveAVFileEnd();
  } else if (rece_) {
    rece_->SaveAVFileEnd();
  }
}

void AVPanelLogic::ScaleVideo() {
  if (is_send_) {
    if (send_) send_->ScaleVideo();
  } else if (rece_) {
    rece_->ScaleVideo();
  }
}

// The timer steps drive only an active receive engine; in send mode they do nothing.
void AVPanelLogic::StepVideo(uint32_t now) {
  if (!is_send_ && rece_ && rece_->Active()) rece_->StepVideo(now);
}

void AVPanelLogic::StepLevels() {
  if (!is_send_ && rece_ && rece_->Active()) rece_->StepLevels();
}

// Unlike the steps, this does not ask whether the engine is active, so a closed engine is still
// asked to paint.
void AVPanelLogic::DrawFrame() {
  if (is_send_) {
    if (send_) send_->DrawFrame();
  } else if (rece_) {
    rece_->DrawFrame();
  }
}

}  // namespace av
