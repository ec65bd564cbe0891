#include "client/av/core/RecvMicFrameModel.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/Text.h"

namespace av {

RecvMicFrameModel::RecvMicFrameModel(IAVPanel& panel, const platform::Clock& clock, uint32_t token)
    : panel_(panel), clock_(clock), token_(token) {
  button(MicButton::Shou).hint = u"收麦";
  button(MicButton::Duo).hint = u"夺麦";
  button(MicButton::Manage).hint = u"管理";
  button(MicButton::Record).hint = u"录像";
  button(MicButton::Zoom).hint = u"放大视频";
  button(MicButton::Snapshot).hint = u"拍照";
  button(MicButton::Close).hint = u"打开此麦";
  button(MicButton::Video).hint = u"开启/关闭视频";
  button(MicButton::Audio).hint = u"开启/关闭发送音频";
  for (MicButton b : {MicButton::Shou, MicButton::Close, MicButton::Duo, MicButton::Manage, MicButton::CloseForm,
                      MicButton::Doll})
    button(b).visible = false;
}

RecvMicFrameModel::~RecvMicFrameModel() = default;

void RecvMicFrameModel::Changed() {
  if (OnChanged) OnChanged();
}

void RecvMicFrameModel::InitMicInfo(const common::TUserMicInfo& AMicInfo) {
  mic_info_ = AMicInfo;
  SetSwitchMic(mic_info_.IsOpen);
}

void RecvMicFrameModel::LoadLevel(const std::filesystem::path& level) {
  std::error_code ec;
  if (!level.empty() && std::filesystem::is_regular_file(level, ec)) level_picture_ = level;
}

void RecvMicFrameModel::SetDollVisible(uint8_t special_level) {
  button(MicButton::Doll).visible = special_level >= 3 && special_level <= 8;
}

void RecvMicFrameModel::InitUserInfo(uint32_t AUserID, uint8_t AUserLevel, uint8_t ASpecialLevel,
                                     std::u16string_view AUserNick, const std::filesystem::path& ALevel,
                                     const common::TUserMicInfo& AMicInfo, uint32_t AColor) {
  sender_id_ = AUserID;
  sender_nick_ = std::u16string(AUserNick);
  nick_text_ = sender_nick_;
  nick_color_ = AColor;
  LoadLevel(ALevel);
  mic_info_ = AMicInfo;
  sender_level_ = AUserLevel;
  SetDollVisible(ASpecialLevel);
  if (mic_info_.IsUserTick) StartCountdown(mic_info_.MicTick);
  Changed();
}

void RecvMicFrameModel::UpdateMicUserInfo(uint32_t AUserID, uint8_t AUserLevel, uint8_t ASpecialLevel,
                                          std::u16string_view AUserNick, const std::filesystem::path& ALevel) {
  if (AUserID == 0 || AUserID != sender_id_) return;
  sender_nick_ = std::u16string(AUserNick);
  nick_text_ = sender_nick_;
  LoadLevel(ALevel);
  sender_level_ = AUserLevel;
  SetDollVisible(ASpecialLevel);
  Changed();
}

void RecvMicFrameModel::StartCountdown(int seconds) { countdown_.Start(seconds); }

void RecvMicFrameModel::StopCountdown() { countdown_.on = false; }

void RecvMicFrameModel::TickCountdown() {
  if (!countdown_.on) return;
  countdown_.Tick();
  Changed();
}

void RecvMicFrameModel::AddMicTime(int32_t AMicTime) {
  countdown_.AddMinutes(AMicTime);
  Changed();
}

void RecvMicFrameModel::SetMicManage(bool AIsManage) {
  mic_info_.IsUserTick = !AIsManage;
  countdown_.SetManaged(AIsManage);
  Changed();
}

void RecvMicFrameModel::AudioHint() {
  auto& b = button(MicButton::Audio);
  b.hint = b.down ? u"打开音频" : u"关闭音频";
}

void RecvMicFrameModel::VideoHint() {
  auto& b = button(MicButton::Video);
  b.hint = b.down ? u"打开视频" : u"关闭视频";
}

void RecvMicFrameModel::StartRecvAV(uint32_t AProxyerIP, uint16_t AProxyerPort, uint32_t AUserID,
                                    uint32_t ANetType) {
  sender_id_ = AUserID;
  proxyer_ip_ = AProxyerIP;
  proxyer_port_ = AProxyerPort;
  net_type_ = ANetType;
  panel_.SetNetType(ANetType);
  panel_.SetVideoMode(1);
  panel_.Open(mic_ip_text(AProxyerIP), AProxyerPort, token_, 0);
  ++opens_;
  panel_.EnableAudio(true);
  if (enable_audio_) {
    panel_.EnableAudio(true);
    button(MicButton::Audio).down = false;
  } else {
    panel_.EnableAudio(false);
    button(MicButton::Audio).down = true;
  }
  if (enable_video_) {
    panel_.EnableVideo(true);
    panel_.SetVideoMode(1);
    button(MicButton::Video).down = false;
  } else {
    button(MicButton::Video).down = true;
    panel_.EnableVideo(false);
    panel_.SetVideoMode(2);
  }
  AudioHint();
  VideoHint();
  background_shown_ = true;
  Changed();
}

void RecvMicFrameModel::StopRecvAV() {
  panel_.Close();
  ShowStopped();
}

void RecvMicFrameModel::StopRecvAVPosted(const std::function<void(std::function<void()>)>& post) {
  panel_.EnableAudio(false);
  panel_.EnableVideo(false);
  post([this, alive = std::weak_ptr<int>(alive_), opened = opens_] {
    if (alive.expired() || opens_ != opened) return;
    panel_.Close();
  });
  ShowStopped();
}

void RecvMicFrameModel::ShowStopped() {
  for (MicButton b : {MicButton::Audio, MicButton::Video}) button(b).enabled = true;
  button(MicButton::Audio).down = !enable_audio_;
  button(MicButton::Video).down = !enable_video_;
  sender_id_ = 0;
  nick_text_ = std::u16string(kNoSender);
  nick_color_ = 0;
  level_picture_.clear();
  countdown_.on = false;
  countdown_.visible = false;
  button(MicButton::Doll).visible = false;
  background_shown_ = true;
  SetMngVisible(false, button(MicButton::Close).visible, false, false);
}

void RecvMicFrameModel::SetSwitchMic(bool AIsOpen) {
  mic_info_.IsOpen = AIsOpen;
  auto& close = button(MicButton::Close);
  close.down = !AIsOpen;
  // A present sender keeps his nick; the texts only stand for an empty mic.
  if (sender_id_ == 0) nick_text_ = std::u16string(AIsOpen ? kNoSender : kMicClosed);
  close.hint = AIsOpen ? u"关闭此麦" : u"打开此麦";
  Changed();
}

void RecvMicFrameModel::SetMngVisible(bool AShou, bool AClose, bool ADuo, bool AManage) {
  button(MicButton::Shou).visible = AShou;
  button(MicButton::Close).visible = AClose;
  button(MicButton::Duo).visible = ADuo;
  button(MicButton::Manage).visible = AManage;
  Changed();
}

void RecvMicFrameModel::SetAVSendState(bool AIsSendAudio, bool AIsSendVedio, bool /*AbSet*/) {
  auto& audio = button(MicButton::Audio);
  if (AIsSendAudio) {
    if (enable_audio_) {
      panel_.EnableAudio(true);
      audio.down = false;
    } else {
      audio.down = true;
    }
    audio.enabled = true;
  } else {
    audio.down = true;
    audio.enabled = false;
  }
  auto& video = button(MicButton::Video);
  if (AIsSendVedio) {
    if (enable_video_) {
      if (!video.enabled) panel_.EnableVideo(true);
      panel_.SetVideoMode(1);
      background_shown_ = false;
      video.down = false;
    } else {
      panel_.EnableVideo(false);
      panel_.SetVideoMode(2);
      background_shown_ = true;
      video.down = true;
    }
    video.enabled = true;
  } else {
    panel_.EnableVideo(false);
    panel_.SetVideoMode(2);
    background_shown_ = true;
    video.down = true;
    video.enabled = false;
  }
  AudioHint();
  VideoHint();
  Changed();
}

void RecvMicFrameModel::EnableAV() {
  enable_audio_ = true;
  enable_video_ = true;
  for (MicButton b : {MicButton::Audio, MicButton::Video}) {
    button(b).enabled = true;
    button(b).down = false;
  }
  Changed();
}

void RecvMicFrameModel::ClickAudio() {
  auto& audio = button(MicButton::Audio);
  if (!audio.enabled) return;
  audio.down = !audio.down;
  enable_audio_ = !audio.down;
  AudioHint();
  if (sender_id_ != 0) {
    panel_.EnableAudio(enable_audio_);
    if (!enable_audio_ && !enable_video_) background_shown_ = true;
  }
  Changed();
}

void RecvMicFrameModel::ClickVideo() {
  auto& video = button(MicButton::Video);
  if (!video.enabled) return;
  video.down = !video.down;
  enable_video_ = !video.down;
  VideoHint();
  if (sender_id_ != 0) {
    panel_.EnableVideo(enable_video_);
    panel_.SetVideoMode(enable_video_ ? 1 : 2);
    background_shown_ = !enable_video_;
  }
  Changed();
}

void RecvMicFrameModel::VideoOut() {
  if (!background_shown_) return;
  background_shown_ = false;
  Changed();
}

std::filesystem::path RecvMicFrameModel::SaveFolder() const {
  return mic_save_folder(pic_save_path_, program_folder_, documents_folder_);
}

std::string RecvMicFrameModel::Stamp() const { return mic_file_stamp(clock_); }

void RecvMicFrameModel::ClickSnapshot() {
  const auto folder = SaveFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto file = mic_save_new_file(folder, Stamp(), ".bmp", [&](const std::filesystem::path& f) {
    return panel_.Capture(platform::from_utf8(f.string())) == 1;
  });
  if (!file.empty()) {
    if (ShowSnapshot) ShowSnapshot(folder, file);
  } else if (OnSaveFailed) {
    OnSaveFailed(MicSaveFailure::Snapshot, folder);
  }
}

void RecvMicFrameModel::ClickRecord() {
  if (!recording_.Recording()) {
    const auto folder = SaveFolder();
    button(MicButton::Record).down = recording_.Begin(panel_, folder, clock_, OnShowRecordState, Log);
    if (!recording_.Recording() && OnSaveFailed) OnSaveFailed(MicSaveFailure::Recording, folder);
  } else {
    recording_.End(panel_, OnShowRecordState);
    button(MicButton::Record).down = false;
  }
  Changed();
}

void RecvMicFrameModel::ClickShou() {
  if (OnSetPublicMic) OnSetPublicMic(sender_id_, mic_id_, common::TSetPubMicType::spmtShou, false, false, 0);
}

void RecvMicFrameModel::ClickDuo() {
  if (OnSetPublicMic) OnSetPublicMic(sender_id_, mic_id_, common::TSetPubMicType::spmtDuo, false, false, 0);
}

void RecvMicFrameModel::ClickClose() {
  auto& close = button(MicButton::Close);
  if (asking_ || (TipShowing && TipShowing())) {
    Changed();  // the view's own toggle goes back
    return;
  }
  auto send = [this](uint32_t receiver, bool open) {
    if (OnSetPublicMic) OnSetPublicMic(receiver, mic_id_, common::TSetPubMicType::spmtGuan, open, false, 0);
  };
  const bool now_down = !close.down;
  if (now_down && sender_id_ != 0) {
    const uint32_t asked = sender_id_;
    asking_ = true;
    std::weak_ptr<int> alive = alive_;
    const int answer = AskTip ? AskTip(kCloseQuestion) : 2;
    if (alive.expired()) return;
    asking_ = false;
    auto& c = button(MicButton::Close);
    if (answer == 1 && sender_id_ == asked) {
      c.down = true;
      c.hint = u"打开此麦";
      send(asked, false);
    } else if (answer == 1) {
      // The mic changed hands while asking: the question no longer applies.
      c.down = !mic_info_.IsOpen;
      c.hint = mic_info_.IsOpen ? u"关闭此麦" : u"打开此麦";
    } else {
      c.down = false;
      c.hint = u"关闭此麦";
    }
  } else if (now_down) {
    send(0, false);
    close.down = false;
    close.hint = u"关闭此麦";
  } else {
    send(sender_id_, true);
    close.down = false;
    close.hint = u"关闭此麦";
  }
  Changed();
}

void RecvMicFrameModel::ClickManage() {
  if (OnManageMicPopuMenu) OnManageMicPopuMenu(mic_id_, mic_info_.IsUserTick);
}

void RecvMicFrameModel::ClickDoll() {
  if (OnSendWawa) OnSendWawa(sender_id_);
}

void RecvMicFrameModel::ClickCloseForm() {
  if (OnClosePrivate) OnClosePrivate(mic_info_.UserID);
}

void RecvMicFrameModel::ClickUser() {
  if (OnLocateUser) OnLocateUser(sender_id_, sender_nick_);
}

void RecvMicFrameModel::SetIsPrivate(bool Value) {
  private_ = Value;
  button(MicButton::CloseForm).visible = Value;
  if (Value) {
    for (MicButton b : {MicButton::Shou, MicButton::Close, MicButton::Manage, MicButton::Duo})
      button(b).visible = false;
  }
  Changed();
}

void RecvMicFrameModel::SetSetPanelPos(int AType) {
  if (AType == 0) {
    panel_width_ = 194;
    panel_height_ = 188;
    doll_left_ = private_ ? 125 : 145;
  } else if (AType == 1) {
    panel_width_ = 320;
    panel_height_ = 240;
    doll_left_ = private_ ? 191 : 211;
  } else {
    return;
  }
  Changed();
}

void RecvMicFrameModel::SetVideoBkg(const std::u16string& AFile, const std::u16string& ACloseFile,
                                    const std::u16string& AMicFile) {
  panel_.SetBackgroudFile(AFile, ACloseFile, AMicFile);
  background_shown_ = true;
  Changed();
}

std::vector<MicBarSlot> RecvMicFrameModel::BarLayout(int width, int bar_height, int w) const {
  static constexpr MicButton kOrder[] = {MicButton::Video, MicButton::Audio, MicButton::Zoom,
                                         MicButton::Snapshot, MicButton::Record, MicButton::Shou,
                                         MicButton::Duo, MicButton::Close, MicButton::Manage};
  std::vector<MicBarSlot> out;
  for (MicButton b : kOrder)
    if (Button(b).visible) out.push_back({b, 0, 0});
  const int n = static_cast<int>(out.size());
  int left = (width - n * (w + 1) - 1) / 2;
  const int top = (bar_height - w) / 2;
  for (auto& s : out) {
    s.left = left;
    s.top = top;
    left += w + 1;
  }
  return out;
}

}  // namespace av
