#pragma once

// The room's mic views put together: mic 1's receive frame in the chat
// centre, the private views on the room window, the left column's mic
// panel, the mixer window and the controller over the engine.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "client/av/ui/AVRecvFrame.h"
#include "client/av/ui/AVSendFrame.h"
#include "client/room/RoomActionPorts.h"
#include "client/room/RoomAuthority.h"
#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/mics/MicController.h"
#include "client/room/mics/MicPanel.h"
#include "client/base/AVSetHelper.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

namespace client::av {
class MixerWindow;
}

namespace client::room {

// Mic 1's frame as the chat centre drives it.
class RoomMic1Frame final : public ::av::AVRecvFrame, public IRecvMicFrame {
 public:
  using ::av::AVRecvFrame::AVRecvFrame;
  QWidget* widget() override { return this; }
  void SetMicId(uint8_t mic_id) override { model().SetMicID(mic_id); }
  void SetPictures(const QString& video, const QString& mic, const QString& closed) override {
    pictures_ = {video.toStdU16String(), closed.toStdU16String(), mic.toStdU16String()};
    model().SetVideoBkg(pictures_[0], pictures_[1], pictures_[2]);
  }
  // The pictures last given (background, closed, level bars' strip): the
  // room's private views take them too.
  const std::array<std::u16string, 3>& pictures() const { return pictures_; }
  uint32_t SenderId() const override { return const_cast<RoomMic1Frame*>(this)->model().SenderID(); }
  // Reached from the room's resets inside engine sends: the frame falls
  // silent and empty at once, the panel's close is posted.
  void StopReceive() override { model().StopRecvAVPosted(post_); }
  void SetPoster(std::function<void(std::function<void()>)> post) { post_ = std::move(post); }
  void EnableCloseButton(bool) override { model().InitClose(); }

 private:
  std::function<void(std::function<void()>)> post_ = [](std::function<void()> w) { w(); };
  std::array<std::u16string, 3> pictures_;
};

// The own send frame as the chat centre drives it.
class RoomSendFrame final : public ::av::AVSendFrame, public ISendMicFrame {
 public:
  using ::av::AVSendFrame::AVSendFrame;
  QWidget* widget() override { return this; }
  void SetMicId(uint8_t mic_id) override { model().SetMicID(mic_id); }
  void SetPictures(const QString& video, const QString& mic, const QString& closed) override {
    model().SetVideoBkg(video.toStdU16String(), closed.toStdU16String(), mic.toStdU16String());
  }
  void StopSend() override {
    model().StopSend();
    hide();
  }
};

// The own private send frame (VIP, private and one-to-one mics) on the room
// window.
class RoomPrivateSendFrame final : public ::av::AVSendFrame, public MicSendView {
 public:
  using ::av::AVSendFrame::AVSendFrame;
  ::av::SendMicFrameModel& Model() override { return model(); }
  void Place(int left, std::optional<int> top) override { move(left, top.value_or(y())); }
  void ShowView() override {
    show();
    raise();
  }
  void HideView() override { hide(); }
};

class RoomMics final : public MicHost {
 public:
  // `later` posts work to the window; `avset` is the room's volume library
  // helper (made with the window).
  RoomMics(QWidget* room, ChatCentreFrame* centre, QWidget* left, std::function<void(std::function<void()>)> later,
           client::TAVSetHelper* avset);
  ~RoomMics();

  // Makes the controller over the engine (once).
  void Attach(platform::Slot<engine::IClientEngine>* engine, const RoomAuthority* authority, MemberList* members);
  MicController* controller() const { return controller_.get(); }
  MicPanel* panel() const { return panel_; }
  RoomMic1Frame* mic1() const { return mic1_; }
  RoomSendFrame* send_frame() const { return send_; }
  // Where the send frame reads the user's devices.
  void SetConfig(std::function<platform::Slot<common::TUserConfigManager>*()> config) { config_ = std::move(config); }
  // The mixer window's capture choice: the send frame's audio device.
  void DoSetAudioIndex(int32_t index);
  // Where the snapshot windows of the mic frames open a picture or its
  // folder (set before the first frame is made; null: the desktop).
  void SetDesktop(DesktopOpener* desktop);
  // The level pictures of the mic users' title bars.
  void SetLevelFolder(const std::filesystem::path& folder);
  // "混音设置": the mixer window, made once.
  void ShowMixerWindow();
  client::av::MixerWindow* mixer_window() const;
  // "设置麦时" of the mic management menu, for the mic it was opened on.
  void SetOnAddMicTime(std::function<void(uint8_t mic_id)> handler) { on_add_mic_time_ = std::move(handler); }
  // The doll button ("娃") of every receive frame, for the singer it shows.
  void SetOnSendWawa(std::function<void(uint32_t user_id)> handler) { on_send_wawa_ = std::move(handler); }

  // MicHost
  ::av::RecvMicFrameModel& Mic1() override { return mic1_->model(); }
  MicRecvView* NewReceiveView(uint32_t user_id) override;
  int P2PLeft() override;
  void SetQueueButton(bool down) override;
  bool QueueButtonDown() override { return queue_down_; }
  void SetMicVolume(int volume) override;
  void SetPlayVolume(int volume) override;
  void PopupMicManageMenu(uint8_t mic_id, bool check_manage) override;
  void ShowRecordTip(std::u16string_view html) override;
  ::av::SendMicFrameModel* SendFrame() override { return &send_->model(); }
  void PlaceSendFrame(uint8_t index) override;
  void HideSendFrame() override { send_->hide(); }
  MicSendView* NewPrivateSendFrame(uint32_t own_id) override;
  int ChatFrameLeft() override;
  int ChatTopHeight() override;
  // Posted while serving an engine send (the room's rule for work that
  // joins threads or asks the network), else run now.
  void Later(std::function<void()> work) override;

 private:
  class EngineMics;
  QWidget* room_;
  ChatCentreFrame* centre_;
  QWidget* left_;
  std::function<void(std::function<void()>)> later_;
  platform::Slot<engine::IClientEngine>* engine_ = nullptr;
  RoomMic1Frame* mic1_;
  RoomSendFrame* send_;
  std::function<platform::Slot<common::TUserConfigManager>*()> config_;
  MicPanel* panel_;
  QPointer<client::av::MixerWindow> mixer_;
  std::unique_ptr<EngineMics> engine_mics_;
  std::unique_ptr<MicController> controller_;
  bool queue_down_ = false;
  std::filesystem::path level_folder_;
  std::function<void(const QUrl&)> opener_;
  client::TAVSetHelper* avset_;
  QMenu* menu_ = nullptr;
  QAction* manage_ = nullptr;
  uint8_t pop_mic_id_ = 0;
  std::function<void(uint8_t)> on_add_mic_time_;
  std::function<void(uint32_t)> on_send_wawa_;
};

}  // namespace client::room
