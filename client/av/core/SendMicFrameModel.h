#pragma once

// What the send mic frame (the user's own mic while speaking) does without
// widgets: it keeps the sender, what is being sent (audio and video), the
// state of the four buttons (视 音 缩 录), the nick, the countdown, the doll
// count and the recording, drives the frame's panel in send mode (IAVPanel)
// and tells its view that something changed.
//
// Threads: the user-interface thread only. The per-user configuration store
// is read through its slot at each start; an empty slot gives the default
// devices.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "client/av/core/AVPanelInterface.h"
#include "client/av/core/MicFrameShared.h"
#include "client/av/core/RecvMicFrameModel.h"
#include "common/UserConfigStore.h"
#include "platform/Clock.h"
#include "platform/Slot.h"

namespace av {

class SendMicFrameModel {
 public:
  static constexpr int kPublicBarHeight = 30;
  static constexpr int kPrivateBarHeight = 25;
  static constexpr int kTitleHeight = 25;
  static constexpr int kFrameWidth = 320;

  SendMicFrameModel(IAVPanel& panel, const platform::Clock& clock, uint32_t token);

  // ---- calls of the room ----
  // AProxyerIP in network byte order; AColor 0xRRGGBB; ALevel the level
  // picture's file (used when it exists).
  void StartSend(platform::Slot<common::TUserConfigManager>* AUserConfiger, uint32_t AUserID,
                 std::u16string_view AUserNick, const std::filesystem::path& ALevel, uint32_t AProxyerIP,
                 uint16_t AProxyerPort, bool AIsUserTick, int32_t AMicTick, uint32_t AColor);
  void StopSend();
  void UpdateMicUserInfo(uint32_t AUserID, const std::filesystem::path& ALevel, std::u16string_view AUserNick);
  void SetRtmpUrl(const std::u16string& ARtmpUrl);
  void SetAudioIndex(int32_t nAudioDevIndex) { panel_.SetAudioDrvIndex(nAudioDevIndex); }
  void SetWaveInVolume(int32_t AVolume) { panel_.SetAudioVolume(AVolume); }
  void SetWawaCount(int32_t ACount);
  void SetMicManage(bool AIsManage);
  void AddMicTime(int32_t AMicTime);
  void SetVideoBkg(const std::u16string& AFile, const std::u16string& ACloseFile, const std::u16string& AMicFile);
  void SetIsPrivate(bool Value);
  void SetMicID(uint8_t id) { mic_id_ = id; }
  void SetPicSavePat(const std::filesystem::path& p) { pic_save_path_ = p; }
  void SetProgramFolder(const std::filesystem::path& p) { program_folder_ = p; }
  // Where recordings go when the program folder cannot be written.
  void SetDocumentsFolder(const std::filesystem::path& p) { documents_folder_ = p; }
  // The normal background (the closed one while video is off), or none.
  void ShowBkImage(bool BShow);

  // ---- the view's events ----
  void TickCountdown();
  void ClickAudio();
  void ClickVideo();
  void ClickZoom();
  void ClickRecord();
  void ClickClose();
  void ClickUser();  // nick, panel or background

  // ---- the frame's events (set by the room) ----
  std::function<void(uint32_t AUserID)> OnCloseSendMic;
  std::function<void(bool AStar, const std::u16string& AFileName)> OnShowRecordState;
  std::function<void(uint32_t AUserID)> OnLocateUser;
  std::function<void(uint8_t AMicID, bool AIsSendAudio, bool AIsSendVedio)> OnChangeAVSendState;
  // ---- what it needs from its view ----
  std::function<void()> OnChanged;
  std::function<void(std::string_view)> Log;
  // A recording that could not be made in `folder`.
  std::function<void(MicSaveFailure what, const std::filesystem::path& folder)> OnSaveFailed;

  // ---- state ----
  uint32_t SenderID() const { return sender_id_; }
  bool Active() const { return active_; }
  bool IsPrivate() const { return private_; }
  uint8_t MicID() const { return mic_id_; }
  bool EnableAudio() const { return enable_audio_; }
  bool EnableVideo() const { return enable_video_; }
  const MicButtonState& Button(MicButton b) const { return buttons_[index(b)]; }
  const std::u16string& NickText() const { return nick_; }
  uint32_t NickColor() const { return nick_color_; }
  const std::filesystem::path& LevelPicture() const { return level_picture_; }
  const std::u16string& TimeText() const { return countdown_.text; }
  bool TimeVisible() const { return countdown_.visible; }
  bool CountdownRunning() const { return countdown_.on; }
  const std::u16string& WawaText() const { return wawa_text_; }
  bool WawaVisible() const { return wawa_visible_; }
  // The background picture shown now (empty: none).
  const std::u16string& Background() const { return background_; }
  bool Recording() const { return recording_.Recording(); }
  const std::filesystem::path& RecordFile() const { return recording_.File(); }
  int BarHeight() const { return private_ ? kPrivateBarHeight : kPublicBarHeight; }
  // The frame's height: the panel (240) and its title bar, plus a docked bar.
  int FrameHeight() const { return BarHeight() + 265; }

 private:
  static size_t index(MicButton b) { return static_cast<size_t>(b); }
  MicButtonState& button(MicButton b) { return buttons_[index(b)]; }
  void Changed();
  void StopRecording();

  IAVPanel& panel_;
  const platform::Clock& clock_;
  const uint32_t token_;
  std::array<MicButtonState, static_cast<size_t>(MicButton::Count)> buttons_{};
  platform::Slot<common::TUserConfigManager>* config_ = nullptr;
  uint32_t sender_id_ = 0;
  uint32_t proxyer_ip_ = 0;
  uint16_t proxyer_port_ = 0;
  bool private_ = false;
  std::u16string rtmp_url_;
  bool active_ = false;
  std::filesystem::path pic_save_path_;
  std::filesystem::path program_folder_;
  std::filesystem::path documents_folder_;
  MicRecording recording_;
  MicCountdown countdown_;
  bool enable_audio_ = false;
  bool enable_video_ = false;
  std::u16string bkg_file_;
  std::u16string close_bkg_file_;
  std::u16string background_;
  uint8_t mic_id_ = 0;
  std::u16string nick_;
  uint32_t nick_color_ = 0;
  std::filesystem::path level_picture_;
  std::u16string wawa_text_ = u"娃娃数 6";
  bool wawa_visible_ = false;
};

}  // namespace av
