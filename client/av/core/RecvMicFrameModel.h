#pragma once

// What a receive mic frame does without widgets: it keeps the mic's sender,
// the user's local audio/video choice, the state of every button (down,
// enabled, hint, visible), the nick text and colour, the countdown and the
// recording, drives the frame's panel (IAVPanel) and tells its view that
// something changed; the view re-reads the state and paints it.
//
// Threads: the user-interface thread only. The clock gives the date-time of
// snapshot and recording names; the view's one-second timer calls
// TickCountdown while CountdownRunning() says so.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/av/core/AVPanelInterface.h"
#include "client/av/core/MicFrameShared.h"
#include "common/Enums.h"
#include "common/Records.h"
#include "platform/Clock.h"

namespace av {

enum class MicButton : uint8_t {
  Video,     // 视
  Audio,     // 音
  Zoom,      // 缩
  Snapshot,  // 截
  Record,    // 录
  Shou,      // 收
  Duo,       // 夺
  Close,     // 关
  Manage,    // 管
  CloseForm,
  Doll,
  Count
};

struct MicButtonState {
  bool down = false;
  bool enabled = true;
  bool visible = true;
  std::u16string hint;
};

// One placed button of the bottom bar.
struct MicBarSlot {
  MicButton button;
  int left;
  int top;
};

class RecvMicFrameModel {
 public:
  static constexpr std::u16string_view kNoSender = u"此麦当前无人";
  static constexpr std::u16string_view kMicClosed = u"此麦已关闭";
  static constexpr std::u16string_view kCloseQuestion = u"确定要关闭此麦吗？";
  static constexpr int kFrameWidth = 320;
  static constexpr int kPublicBarHeight = 30;
  static constexpr int kPrivateBarHeight = 25;
  static constexpr int kTitleHeight = 25;

  // `token`: the media registration token passed when the panel opens.
  RecvMicFrameModel(IAVPanel& panel, const platform::Clock& clock, uint32_t token);
  ~RecvMicFrameModel();
  RecvMicFrameModel(const RecvMicFrameModel&) = delete;
  RecvMicFrameModel& operator=(const RecvMicFrameModel&) = delete;

  // ---- calls of the room ----
  void InitMicInfo(const common::TUserMicInfo& AMicInfo);
  // AColor: 0xRRGGBB. ALevel: the level picture's file (used when it exists).
  void InitUserInfo(uint32_t AUserID, uint8_t AUserLevel, uint8_t ASpecialLevel, std::u16string_view AUserNick,
                    const std::filesystem::path& ALevel, const common::TUserMicInfo& AMicInfo, uint32_t AColor);
  void UpdateMicUserInfo(uint32_t AUserID, uint8_t AUserLevel, uint8_t ASpecialLevel, std::u16string_view AUserNick,
                         const std::filesystem::path& ALevel);
  // AProxyerIP in network byte order.
  void StartRecvAV(uint32_t AProxyerIP, uint16_t AProxyerPort, uint32_t AUserID, uint32_t ANetType);
  void StopRecvAV();
  // StopRecvAV for a caller serving an engine send: the panel falls silent
  // and dark and the frame shows no sender at once, but closing the panel
  // joins its threads, so that runs through `post` -- and only when the frame
  // was neither opened again nor freed meanwhile.
  void StopRecvAVPosted(const std::function<void(std::function<void()>)>& post);
  void SetSwitchMic(bool AIsOpen);
  void SetMngVisible(bool AShou, bool AClose, bool ADuo, bool AManage);
  void SetMicManage(bool AIsManage);
  void AddMicTime(int32_t AMicTime);
  void SetAVSendState(bool AIsSendAudio, bool AIsSendVedio, bool AbSet);
  void EnableAV();
  void SetIsPrivate(bool Value);
  void SetSetPanelPos(int AType);
  void SetVideoBkg(const std::u16string& AFile, const std::u16string& ACloseFile, const std::u16string& AMicFile);
  void SetPicSavePat(const std::filesystem::path& AFile) { pic_save_path_ = AFile; }
  void SetWaveOutVolume(int32_t AVolume) { panel_.SetAudioVolume(AVolume); }
  void InitClose() { button(MicButton::Close).enabled = true; Changed(); }
  void SetMicID(uint8_t id) { mic_id_ = id; }

  // ---- the view's events ----
  void VideoOut();  // the first picture arrived: the background goes
  void TickCountdown();
  void ClickAudio();
  void ClickVideo();
  void ClickZoom() { panel_.ScaleVideo(); }
  void ClickSnapshot();
  void ClickRecord();
  void ClickShou();
  void ClickDuo();
  void ClickClose();
  void ClickManage();
  void ClickDoll();
  void ClickCloseForm();
  void ClickUser();  // nick, panel or background

  // ---- the frame's events (set by the room) ----
  std::function<void(uint32_t AReceiverID, uint8_t AMicID, common::TSetPubMicType ASetType, bool IsOpen,
                     bool IsManage, uint32_t AMicTick)>
      OnSetPublicMic;
  std::function<void(uint32_t AUserID, const std::u16string& ANickName)> OnLocateUser;
  std::function<void(bool AStar, const std::u16string& AFileName)> OnShowRecordState;
  std::function<void(uint8_t AMicID, bool AIsManage)> OnManageMicPopuMenu;
  std::function<void(uint32_t AUserID)> OnClosePrivate;
  std::function<void(uint32_t AUserID)> OnSendWawa;

  // ---- what the frame needs from its view ----
  std::function<void()> OnChanged;
  // The yes/no question: 1 for yes, 2 for no. May run a nested event loop.
  std::function<int(std::u16string_view)> AskTip;
  std::function<bool()> TipShowing;
  // A saved snapshot: the view shows the snapshot window for it.
  std::function<void(const std::filesystem::path& folder, const std::filesystem::path& file)> ShowSnapshot;
  // One daily-log line (media failures never reach the user).
  std::function<void(std::string_view)> Log;
  // A snapshot or recording that could not be saved in `folder`.
  std::function<void(MicSaveFailure what, const std::filesystem::path& folder)> OnSaveFailed;

  // ---- state ----
  uint32_t SenderID() const { return sender_id_; }
  const std::u16string& SenderNick() const { return sender_nick_; }
  uint8_t SenderLevel() const { return sender_level_; }
  uint8_t MicID() const { return mic_id_; }
  const common::TUserMicInfo& MicInfo() const { return mic_info_; }
  bool IsPrivate() const { return private_; }
  bool LocalAudio() const { return enable_audio_; }
  bool LocalVideo() const { return enable_video_; }
  const MicButtonState& Button(MicButton b) const { return buttons_[static_cast<size_t>(b)]; }
  const std::u16string& NickText() const { return nick_text_; }
  uint32_t NickColor() const { return nick_color_; }
  const std::filesystem::path& LevelPicture() const { return level_picture_; }
  const std::u16string& TimeText() const { return countdown_.text; }
  bool TimeVisible() const { return countdown_.visible; }
  bool CountdownRunning() const { return countdown_.on; }
  int RemainMinute() const { return countdown_.minute; }
  int RemainSecond() const { return countdown_.second; }
  bool BackgroundShown() const { return background_shown_; }
  int RecordTag() const { return recording_.Recording() ? 1 : 0; }
  const std::filesystem::path& RecordFile() const { return recording_.File(); }
  bool Asking() const { return asking_; }
  int PanelWidth() const { return panel_width_; }
  int PanelHeight() const { return panel_height_; }
  int DollLeft() const { return doll_left_; }
  int BarHeight() const { return private_ ? kPrivateBarHeight : kPublicBarHeight; }
  // The folder of snapshots and recordings: the set one, else "snapshot"
  // under `program_folder`.
  std::filesystem::path SaveFolder() const;
  void SetProgramFolder(const std::filesystem::path& p) { program_folder_ = p; }
  // Where snapshots and recordings go when the program folder cannot be written.
  void SetDocumentsFolder(const std::filesystem::path& p) { documents_folder_ = p; }
  // "yyyymmddhhmmss" of the clock's local time.
  std::string Stamp() const;

  // The visible bottom-bar buttons placed in a bar `width` wide and
  // `bar_height` high, buttons `w` square with a 1-pixel gap, centred.
  std::vector<MicBarSlot> BarLayout(int width, int bar_height, int w) const;

 private:
  MicButtonState& button(MicButton b) { return buttons_[static_cast<size_t>(b)]; }
  void Changed();
  void AudioHint();
  void VideoHint();
  void LoadLevel(const std::filesystem::path& level);
  void SetDollVisible(uint8_t special_level);
  void StartCountdown(int seconds);
  void StopCountdown();
  void ShowStopped();

  IAVPanel& panel_;
  const platform::Clock& clock_;
  uint32_t token_;
  std::array<MicButtonState, static_cast<size_t>(MicButton::Count)> buttons_{};
  uint8_t mic_id_ = 0;
  common::TUserMicInfo mic_info_{};
  uint32_t sender_id_ = 0;
  std::u16string sender_nick_;
  uint8_t sender_level_ = 0;
  uint32_t proxyer_ip_ = 0;
  uint16_t proxyer_port_ = 0;
  uint32_t net_type_ = 0;
  bool private_ = false;
  bool enable_audio_ = true;
  bool enable_video_ = true;
  std::u16string nick_text_{kNoSender};
  uint32_t nick_color_ = 0;
  std::filesystem::path level_picture_;
  MicCountdown countdown_;
  bool background_shown_ = true;
  MicRecording recording_;
  std::filesystem::path pic_save_path_;
  std::filesystem::path program_folder_;
  std::filesystem::path documents_folder_;
  bool asking_ = false;
  int panel_width_ = 320;
  int panel_height_ = 240;
  int doll_left_ = 211;
  // Counts the panel's openings: a posted close finds out whether the frame
  // was opened again after it was asked for.
  uint64_t opens_ = 0;
  // Lives as long as the model: a question answered after the frame was
  // freed finds it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace av
