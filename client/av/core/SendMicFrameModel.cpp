/*
 * Holds the state of the frame for the user's own mic and turns its clicks into calls on the panel
 * and events for the room. StartSend stores the sender, passes the settings to the panel and opens
 * it; StopSend finishes a recording, closes the panel and puts the switches back. In between, a
 * click flips a button, derives the audio or video flag from it, tells the panel and then the
 * room. Changed() tells the view to read the state again. The click handlers do nothing while
 * sender_id_ is 0.
 */
#include "client/av/core/SendMicFrameModel.h"

#include <system_error>

#include "platform/Text.h"

namespace av {

namespace {

bool file_exists(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path counts as a missing file, as an
  // empty one does.
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

std::filesystem::path path_of(const std::u16string& s) { return std::filesystem::path(platform::to_utf8(s)); }

}  // namespace

SendMicFrameModel::SendMicFrameModel(IAVPanel& panel, const platform::Clock& clock, uint32_t token)
    : panel_(panel), clock_(clock), token_(token) {
  button(MicButton::Video).hint = u"开启/关闭发送视频";
  button(MicButton::Audio).hint = u"开启/关闭发送音频";
  button(MicButton::Zoom).hint = u"视频放大";
  button(MicButton::Record).hint = u"录像";
  button(MicButton::Close).visible = false;
  background_ = bkg_file_;
}

void SendMicFrameModel::Changed() {
  if (OnChanged) OnChanged();
}

void SendMicFrameModel::StartSend(platform::Slot<common::TUserConfigManager>* AUserConfiger, uint32_t AUserID,
                                  std::u16string_view AUserNick, const std::filesystem::path& ALevel,
                                  uint32_t AProxyerIP, uint16_t AProxyerPort, bool AIsUserTick, int32_t AMicTick,
                                  uint32_t AColor) {
  // A missing picture file leaves the previous level picture in place.
  if (file_exists(ALevel)) level_picture_ = ALevel;
  config_ = AUserConfiger;
  sender_id_ = AUserID;
  nick_ = std::u16string(AUserNick);
  nick_color_ = AColor;
  proxyer_ip_ = AProxyerIP;
  proxyer_port_ = AProxyerPort;
  ShowBkImage(true);
  // Cleared first, so a countdown left from an earlier session does not run on when this one has
  // no time limit.
  countdown_.visible = false;
  countdown_.on = false;
  if (AIsUserTick) countdown_.Start(AMicTick);

  // The panel's settings: the user's devices, then the fixed ones.
  int32_t video_dev = 0, audio_dev = 0;
  if (config_ != nullptr) {
    // Without a configuration, or with an empty slot, both device indexes stay 0.
    if (auto cfg = config_->load()) {
      video_dev = cfg->VideoDevIndex();
      audio_dev = cfg->AudioDevIndex();
    }
  }
  // The settings go in before Open, so the panel has the chosen devices and the stream address
  // when it starts.
  panel_.SetVideoDrvIndex(video_dev);
  panel_.SetAudioDrvIndex(audio_dev);
  panel_.SetAudioVolume(50);
  panel_.SetVideoMode(0);
  panel_.SetVideoRate(0);
  panel_.SetFrameRate(10);
  panel_.SetRtmpURL(rtmp_url_);
  panel_.Open(mic_ip_text(proxyer_ip_), proxyer_port_, token_, 1);
  active_ = true;
  panel_.EnableAudio(true);
  enable_audio_ = true;
  enable_video_ = true;
  button(MicButton::Audio).down = false;
  button(MicButton::Video).down = false;
  Changed();
}

void SendMicFrameModel::StopSend() {
  // The recording ends while the panel is still open, because End works through the panel.
  if (active_) {
    // A recording is finished as its second press would: the frame is hidden
    // next, and its 录 with it.
    if (recording_.Recording()) StopRecording();
    active_ = false;
    panel_.Close();
    button(MicButton::Video).down = false;
    button(MicButton::Audio).down = false;
  }
  // The Video button was released above, so this picks the normal background and not the one for
  // closed video.
  ShowBkImage(true);
  enable_audio_ = true;
  enable_video_ = true;
  Changed();
}

void SendMicFrameModel::UpdateMicUserInfo(uint32_t AUserID, const std::filesystem::path& ALevel,
                                          std::u16string_view AUserNick) {
  // The test for 0 keeps an update without a user from matching a frame that has no sender yet.
  if (AUserID == 0 || AUserID != sender_id_) return;
  if (file_exists(ALevel)) level_picture_ = ALevel;
  nick_ = std::u16string(AUserNick);
  Changed();
}

void SendMicFrameModel::SetRtmpUrl(const std::u16string& ARtmpUrl) {
  // Kept as well as passed on, because StartSend gives it to the panel again before opening.
  rtmp_url_ = ARtmpUrl;
  panel_.SetRtmpURL(ARtmpUrl);
}

void SendMicFrameModel::SetWawaCount(int32_t ACount) {
  wawa_text_ = u"娃娃数 " + platform::from_utf8(std::to_string(ACount));
  wawa_visible_ = true;
  Changed();
}

void SendMicFrameModel::SetMicManage(bool AIsManage) {
  countdown_.SetManaged(AIsManage);
  Changed();
}

void SendMicFrameModel::AddMicTime(int32_t AMicTime) {
  countdown_.AddMinutes(AMicTime);
  Changed();
}

void SendMicFrameModel::TickCountdown() {
  // A timer call that comes after the countdown has stopped causes no repaint.
  if (!countdown_.on) return;
  countdown_.Tick();
  Changed();
}

void SendMicFrameModel::SetVideoBkg(const std::u16string& AFile, const std::u16string& ACloseFile,
                                    const std::u16string& AMicFile) {
  panel_.SetBackgroudFile(AFile, ACloseFile, AMicFile);
  bkg_file_ = AFile;
  close_bkg_file_ = ACloseFile;
  // An empty name means no background is painted; a file that does not exist ends up the same way.
  background_ = file_exists(path_of(AFile)) ? AFile : std::u16string();
  Changed();
}

void SendMicFrameModel::SetIsPrivate(bool Value) {
  private_ = Value;
  Changed();
}

void SendMicFrameModel::ShowBkImage(bool BShow) {
  // The choice follows the Video button, so callers set the button first. With it down and BShow
  // true, the closed-video picture is shown if its file exists.
  const std::u16string& file = button(MicButton::Video).down ? close_bkg_file_ : bkg_file_;
  background_ = BShow && file_exists(path_of(file)) ? file : std::u16string();
  Changed();
}

void SendMicFrameModel::ClickAudio() {
  if (sender_id_ == 0) return;
  MicButtonState& b = button(MicButton::Audio);
  b.down = !b.down;
  // Down means muted: the first press after StartSend puts the button down and the flag to false,
  // the second reverses both.
  enable_audio_ = !b.down;
  panel_.EnableAudio(enable_audio_);
  if (b.down) {
    // With video on, muting leaves the picture uncovered; the background is for a frame that sends
    // neither.
    if (!enable_video_) ShowBkImage(true);
  } else {
    ShowBkImage(false);
  }
  // Only the public mics 1 to 3 tell the room about their audio.
  if (mic_id_ >= 1 && mic_id_ <= 3 && OnChangeAVSendState) OnChangeAVSendState(mic_id_, enable_audio_, enable_video_);
  Changed();
}

void SendMicFrameModel::ClickVideo() {
  if (sender_id_ == 0) return;
  MicButtonState& b = button(MicButton::Video);
  b.down = !b.down;
  enable_video_ = !b.down;
  panel_.EnableVideo(enable_video_);
  panel_.SetVideoMode(enable_video_ ? 1 : 2);
  // Runs after the button has flipped, since ShowBkImage reads it: switching video off shows the
  // closed-video background, switching it on removes the background.
  ShowBkImage(!enable_video_);
  // Unlike the audio switch, this one is reported for every mic number.
  if (OnChangeAVSendState) OnChangeAVSendState(mic_id_, enable_audio_, enable_video_);
  Changed();
}

void SendMicFrameModel::ClickZoom() {
  if (sender_id_ == 0) return;
  panel_.ScaleVideo();
}

void SendMicFrameModel::ClickRecord() {
  if (sender_id_ == 0) return;
  if (!recording_.Recording()) {
    const auto folder = mic_save_folder(pic_save_path_, program_folder_, documents_folder_);
    // The button takes Begin's result, so it stays up when the recording could not start; the
    // failure is then reported with the folder that was tried.
    button(MicButton::Record).down = recording_.Begin(panel_, folder, clock_, OnShowRecordState, Log);
    if (!recording_.Recording() && OnSaveFailed) OnSaveFailed(MicSaveFailure::Recording, folder);
  } else {
    StopRecording();
  }
  Changed();
}

// Shared by the second press and by StopSend; both call Changed() afterwards, so it is not called
// here.
void SendMicFrameModel::StopRecording() {
  recording_.End(panel_, OnShowRecordState);
  button(MicButton::Record).down = false;
}

void SendMicFrameModel::ClickClose() {
  // This just asks the room to close the mic; no state changes here and the panel stays open until
  // StopSend is called.
  if (sender_id_ != 0 && OnCloseSendMic) OnCloseSendMic(sender_id_);
}

void SendMicFrameModel::ClickUser() {
  if (sender_id_ != 0 && OnLocateUser) OnLocateUser(sender_id_);
}

}  // namespace av
