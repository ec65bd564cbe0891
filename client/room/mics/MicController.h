#pragma once

// The room's mic views: turns the engine's mic events into mic 1's receive
// frame, the private and one-to-one receive views and the queue button, and
// turns the frames' requests (take, seize, close, manage) and the left
// column's mic controls (queue, mutes, volumes) into engine calls. Going up
// on public mic 1 starts the own send frame over mic 1's view; going up on
// a VIP, private or one-to-one mic starts the own private send frame, made
// by the window on first need and kept.
//
// Threads: the user-interface thread. Work that joins threads (stopping a
// view) is posted through the host's Later when it is asked for inside an
// engine send.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/av/core/PrivateMicManager.h"
#include "client/av/core/RecvMicFrameModel.h"
#include "client/av/core/SendMicFrameModel.h"
#include "client/room/RoomPorts.h"
#include "common/Color.h"
#include "common/Enums.h"
#include "common/Records.h"
#include "platform/Clock.h"

namespace client::room {

// What the controller asks of the engine (an adapter over IClientEngine in
// the program, a fake in tests).
class MicEngine {
 public:
  virtual std::optional<common::TUserInRoomInfo> FindUser(uint32_t user_id) = 0;
  virtual common::TUserInRoomInfo Own() = 0;
  virtual common::TUserMicInfo GetMicInfo(uint8_t mic_id) = 0;
  virtual common::TUserMicInfo GetP2PMicInfo(bool is_me) = 0;
  // The own VIP or private mic's record.
  virtual common::TUserMicInfo GetPrivateMicInfo() { return {}; }
  virtual void ReSetP2PMic() = 0;
  virtual uint32_t GetMyNetType() = 0;
  virtual bool CheckUserState(uint32_t user_id, common::TUserStateType state) = 0;
  virtual void SetUserStateData(uint32_t user_id, common::TUserStateType state, bool value) = 0;
  virtual void SetMyStateData(common::TUserStateType state, bool value) = 0;
  virtual void SendChangeMyState() = 0;
  virtual void UpMicRequest(common::TMicState kind) = 0;
  virtual void DownMicRequest() = 0;
  virtual void SetUserPublicMic(uint8_t mic_id, common::TSetPubMicType type, uint32_t tick, bool is_open,
                                bool is_manage) = 0;
  virtual void ShowTips(std::u16string_view tip) = 0;
  // The own send frame's audio and video switches, told to the room.
  virtual void SendAVState(uint8_t /*mic_id*/, bool /*is_send_audio*/, bool /*is_send_video*/) {}
  // The room's stream address.
  virtual std::u16string RoomRtmpUrl() { return {}; }

 protected:
  ~MicEngine() = default;
};

// A private or one-to-one receive view the room window made.
class MicRecvView : public ::av::IPrivateMicView {
 public:
  virtual ::av::RecvMicFrameModel& Model() = 0;
  virtual void Place(int left, int top) = 0;
  virtual void ShowView() = 0;
};

// The own private send frame the room window made (194 x 188, private,
// hidden until placed and shown).
class MicSendView {
 public:
  virtual ::av::SendMicFrameModel& Model() = 0;
  // `top` unset: the frame keeps its height on the window.
  virtual void Place(int left, std::optional<int> top) = 0;
  virtual void ShowView() = 0;
  virtual void HideView() = 0;

 protected:
  ~MicSendView() = default;
};

// What the controller asks of the room window.
class MicHost {
 public:
  // Mic 1's frame.
  virtual ::av::RecvMicFrameModel& Mic1() = 0;
  // A new receive view (194 x 188, private, hidden), owned by the window.
  virtual MicRecvView* NewReceiveView(uint32_t user_id) = 0;
  // The left edge of the one-to-one view (the chat frame's width plus the
  // left column's, less its width).
  virtual int P2PLeft() = 0;
  virtual void SetQueueButton(bool down) = 0;
  virtual bool QueueButtonDown() = 0;
  // The microphone and playback volumes reach the devices.
  virtual void SetMicVolume(int volume) = 0;
  virtual void SetPlayVolume(int volume) = 0;
  virtual void PopupMicManageMenu(uint8_t mic_id, bool check_manage) = 0;
  // A tip in the room's own markup (fixed text, a link at most).
  virtual void ShowRecordTip(std::u16string_view html) = 0;
  // Runs work after the engine send being served, or now.
  virtual void Later(std::function<void()> work) = 0;
  // The own send frame in the chat centre (null: none), placed over mic
  // `index`'s view and shown, or hidden.
  virtual ::av::SendMicFrameModel* SendFrame() { return nullptr; }
  virtual void PlaceSendFrame(uint8_t /*index*/) {}
  virtual void HideSendFrame() {}
  // The own private send frame's factory: a new frame named after the own
  // user, owned by the window (null: none can be made). Asked once; the
  // controller keeps the frame for every later private mic.
  virtual MicSendView* NewPrivateSendFrame(uint32_t /*own_id*/) { return nullptr; }
  // Where a VIP or private send frame goes: the chat frame's left edge and
  // the height of its top panel (the mic area).
  virtual int ChatFrameLeft() { return 0; }
  virtual int ChatTopHeight() { return 0; }

 protected:
  ~MicHost() = default;
};

struct MicControllerPorts {
  MicEngine* engine = nullptr;
  MicHost* host = nullptr;
  MemberList* member_list = nullptr;
  // Operation right `operate` of the own user over a member.
  std::function<bool(const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& target, uint8_t operate)>
      check_oa;
  // Room right `right` of a member's levels.
  std::function<bool(uint8_t user_level, uint8_t mng_level, int right)> check_ra;
  // The lecturer of mic 1's new holder is looked up (an HTTP request: never
  // inside an engine send) and shown; the panel is cleared when the holder
  // goes down. Either may be empty.
  std::function<void(uint32_t user_id)> look_up_lecturer;
  std::function<void()> clear_lecturer;
  // A receive view's doll button ("娃"): a doll for the singer it shows.
  std::function<void(uint32_t user_id)> send_wawa;
  // The level picture folder ("%su_%d.gif").
  std::string level_folder;
  const platform::Clock* clock = nullptr;
  // The per-user configuration store the send frame reads its devices from.
  std::function<platform::Slot<common::TUserConfigManager>*()> config;
};

class MicController final : public MicViews {
 public:
  // The service's colours are written blue-green-red.
  static constexpr uint32_t kLecturerColour = common::bgr_to_rgb(0x00E110C6u);   // user level 14
  static constexpr uint32_t kMicKeeperColour = common::bgr_to_rgb(0x00B16E1Fu);  // user level 2, on mic 1
  static constexpr uint32_t kRed = common::bgr_to_rgb(0x000000FFu);

  explicit MicController(MicControllerPorts ports);
  ~MicController();

  // MicViews
  void InitPublicMic(const common::TUserMicInfo& mic, bool is_mng) override;
  void UserUpMic(const UserUpMicMsg& m) override;
  void UserDownMic(uint32_t user_id, common::TMicState mic_state) override;
  void UserSwitchMic(uint8_t mic_id, bool is_open) override;
  void UserManageMic(const UserManageMicMsg& m) override;
  void UserAddMicTime(const UserAddMicTimeMsg& m) override;
  void StartPrivateReceive(const common::TUserMicInfo& mic) override;
  void SetMicManage(bool is_mng) override;
  void ChangeUserAVSendState(const ChangeUserAVSendStateMsg& m) override;
  void ReReceiveAV(const common::TUserMicInfo& mic, common::TMicState state, uint32_t sender) override;
  void UpdateUser(uint32_t user_id, std::u16string_view nick, uint8_t level) override;
  void ClearPrivateMic() override;
  void ReleaseMuteButtons() override;
  void ReleaseQueueButton() override;
  void EnableMic1AV() override;
  // The own singer count changed while on a mic: singers and dancers show
  // it on their send frame.
  void SetMyWawaCount(int32_t count, common::TMicState state) override;
  // Before every room entry: mic 1's frame open, its close button usable and
  // shown (alone) for managers above level 1.
  void InitAVForm(bool own_is_manager) override;
  // The own nickname changed: the own send frames show the new one.
  void SetOwnNick(std::u16string_view nick) override;
  // The own sending restarts with the record's new relay.
  void ReSendAV(const common::TUserMicInfo& mic, common::TMicState state) override;

  // Mic 1's requests.
  void DoSetPublicMic(uint32_t AReceiverID, uint8_t AMicID, common::TSetPubMicType ASetType, bool IsOpen,
                      bool IsManage, uint32_t AMicTick);
  // "管理此麦" chosen with its check mark after the toggle.
  void ManageMicChosen(uint8_t mic_id, bool checked);
  void DoShowRecordState(bool AStar, const std::u16string& AFileName);
  // The own send frame's switches.
  void DoChangeAVSendState(uint8_t AMicID, bool AIsSendAudio, bool AIsSendVedio);

  // The left column.
  void QueueButtonClicked();
  void RequestMic(uint8_t AKind);
  void MicMuteClicked(bool down);
  void SpeakerMuteClicked(bool down);
  void MicSliderChanged(int value);
  void PlaySliderChanged(int value);
  int MicSlider() const { return mic_slider_; }
  int PlaySlider() const { return play_slider_; }
  bool MicMuted() const { return mic_muted_; }
  bool SpeakerMuted() const { return speaker_muted_; }

  // The folder of the level pictures ("u_<level>.gif").
  void SetLevelFolder(std::string folder) { p_.level_folder = std::move(folder); }
  // The name colour (0xRRGGBB) of a mic user.
  uint32_t NameColour(const common::TUserInRoomInfo& user, bool mic1) const;
  ::av::PrivateMicManager& private_mics() { return private_mics_; }
  // The own private send frame (null until the first private mic).
  MicSendView* private_send() const { return private_send_; }

 private:
  void StartRecvMicOne(uint8_t mic_id);
  void StartSendAV(common::TMicState state, int32_t index);
  void StartPrivateSendAV(common::TMicState state);
  // "娃娃数" on a send frame, for the own special levels 3 to 8.
  void ShowSingerCount(::av::SendMicFrameModel& send, const common::TUserInRoomInfo& own);
  void OpenPrivateMicView(const common::TUserMicInfo& mic);
  void OpenP2PMicView();
  // A new receive view for `user`, registered, placed, started.
  MicRecvView* OpenReceiveView(const common::TUserInRoomInfo& user, const common::TUserMicInfo& mic, bool p2p,
                               uint32_t colour);
  void Mic1ManageRow(bool is_mng);
  void UpdateRow(const common::TUserInRoomInfo& user, uint8_t mic_state);
  std::filesystem::path LevelPicture(uint8_t level) const;
  void WireView(MicRecvView* view, bool p2p);
  void WireDoll(::av::RecvMicFrameModel& m);
  // The host's Later as the frames' posting function.
  std::function<void(std::function<void()>)> Poster();

  MicControllerPorts p_;
  ::av::PrivateMicManager private_mics_;
  MicSendView* private_send_ = nullptr;  // owned by the window
  uint32_t up_mic_last_ = 0;
  bool mic_muted_ = false;
  bool speaker_muted_ = false;
  int mic_slider_ = 50;
  int play_slider_ = 100;
};

}  // namespace client::room
