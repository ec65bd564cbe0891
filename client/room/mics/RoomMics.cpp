/*
 * Joins the mic controller to the Qt room window on one side and to the engine on the other. The
 * constructor puts the real mic frames and the control panel in place; Attach then creates the
 * controller and connects the widgets' signals and the frames' callbacks to it. From there a click
 * runs into the controller, whose answers come back either as engine calls through EngineMics or
 * as window work through the host methods of RoomMics. The private views, the menu and the mixer
 * window are made on demand.
 */
#include "client/room/mics/RoomMics.h"

#include <QCursor>

#include "client/av/ui/MixerWindow.h"
#include "client/base/DailyLog.h"
#include "platform/Messages.h"

namespace client::room {

namespace {

// A private or one-to-one receive view on the room window.
class RoomRecvView final : public ::av::AVRecvFrame, public MicRecvView {
 public:
  // `post` is kept because StopRecvAV takes no arguments and still has to hand the panel's close
  // to the room's Later.
  RoomRecvView(QWidget* parent, std::function<void(std::function<void()>)> post)
      : ::av::AVRecvFrame(parent), post_(std::move(post)) {}
  ::av::RecvMicFrameModel& Model() override { return model(); }
  void Place(int left, int top) override { move(left, top); }
  void ShowView() override {
    show();
    raise();
  }
  // Views are stopped from engine sends (a user leaving his mic): silent at
  // once, the panel's close posted.
  void StopRecvAV() override { model().StopRecvAVPosted(post_); }
  void HideView() override { hide(); }
  void SetWaveOutVolume(int32_t v) override { model().SetWaveOutVolume(v); }
  // deleteLater leaves the widget alive until control returns to the event loop, so a view can be
  // disposed of from a call that began in one of its own handlers.
  void Dispose() override { deleteLater(); }

 private:
  std::function<void(std::function<void()>)> post_;
};

}  // namespace

// Forwards each controller request to the engine currently in the slot. The slot is read again for
// each call, so the controller needs no rebuilding when the engine is set or replaced. With no
// engine, queries give an empty record, zero, false or nullopt, and commands do nothing.
class RoomMics::EngineMics final : public MicEngine {
 public:
  explicit EngineMics(platform::Slot<engine::IClientEngine>* slot) : slot_(slot) {}
  // A null slot pointer counts as an empty slot, so callers test only the returned reference.
  platform::RefPtr<engine::IClientEngine> e() const {
    return slot_ != nullptr ? slot_->load() : platform::RefPtr<engine::IClientEngine>{};
  }
  std::optional<common::TUserInRoomInfo> FindUser(uint32_t id) override {
    if (auto x = e()) return x->GetUserRoomInfo(id);
    return std::nullopt;
  }
  common::TUserInRoomInfo Own() override {
    if (auto x = e()) return x->GetMyInRoomInfo();
    return {};
  }
  common::TUserMicInfo GetMicInfo(uint8_t id) override {
    if (auto x = e()) return x->GetMicInfo(id);
    return {};
  }
  common::TUserMicInfo GetP2PMicInfo(bool is_me) override {
    if (auto x = e()) return x->GetP2PMicInfo(is_me);
    return {};
  }
  common::TUserMicInfo GetPrivateMicInfo() override {
    if (auto x = e()) return x->GetPrivateMicInfo();
    return {};
  }
  void ReSetP2PMic() override {
    if (auto x = e()) x->ReSetP2PMic();
  }
  uint32_t GetMyNetType() override {
    if (auto x = e()) return static_cast<uint32_t>(x->GetMyNetType());
    return 0;
  }
  bool CheckUserState(uint32_t id, common::TUserStateType s) override {
    if (auto x = e()) return x->CheckUserState(id, s);
    return false;
  }
  void SetUserStateData(uint32_t id, common::TUserStateType s, bool v) override {
    if (auto x = e()) x->SetUserStateData(id, s, v);
  }
  void SetMyStateData(common::TUserStateType s, bool v) override {
    if (auto x = e()) x->SetMyStateData(s, v);
  }
  void SendChangeMyState() override {
    if (auto x = e()) x->SendChangeMyState();
  }
  void UpMicRequest(common::TMicState kind) override {
    if (auto x = e()) x->UpMicRequest(kind, 0, 0);
  }
  void DownMicRequest() override {
    if (auto x = e()) x->DownMicRequest();
  }
  void SetUserPublicMic(uint8_t id, common::TSetPubMicType t, uint32_t tick, bool open, bool manage) override {
    if (auto x = e()) x->SetUserPublicMic(id, t, tick, open, manage);
  }
  void ShowTips(std::u16string_view tip) override {
    if (auto x = e()) x->ShowTips(tip);
  }
  void SendAVState(uint8_t mic_id, bool audio, bool video) override {
    if (auto x = e()) x->SendAVState(mic_id, audio, video);
  }
  std::u16string RoomRtmpUrl() override {
    if (auto x = e()) return x->GetRoomRtmpUrl().RtmpUrl;
    return {};
  }

 private:
  // Borrowed, not owned: the slot has to outlive this adapter.
  platform::Slot<engine::IClientEngine>* slot_;
};

RoomMics::RoomMics(QWidget* room, ChatCentreFrame* centre, QWidget* left,
                   std::function<void(std::function<void()>)> later, client::TAVSetHelper* avset)
    : room_(room), centre_(centre), left_(left), later_(std::move(later)), avset_(avset) {
  // Mic 1's frame takes the placeholder's place in the chat centre's mic area.
  QWidget* area = centre_->mic1().widget()->parentWidget();
  // The placeholder is hidden, not deleted. Its parent was read first, as both real frames are
  // created inside that same mic area.
  centre_->mic1().widget()->hide();
  mic1_ = new RoomMic1Frame(area);
  mic1_->setObjectName(QStringLiteral("frameAVRecv1"));
  mic1_->model().SetMicID(1);
  // The frame keeps a callback that holds `this`, so it must not post work once this object is
  // gone.
  mic1_->SetPoster([this](std::function<void()> work) { Later(std::move(work)); });
  mic1_->show();
  // The own send frame takes the other placeholder's place, hidden until
  // the user goes up on a mic.
  centre_->send_frame().widget()->hide();
  send_ = new RoomSendFrame(area);
  send_->setObjectName(QStringLiteral("frameAVSend"));
  send_->hide();
  centre_->SetMicFrames(mic1_, send_);
  panel_ = new MicPanel(left_);
}

// Posts the work only while a cross-thread send is being served and a poster was given. Otherwise
// the work has already run when Later returns, so callers must cope with both orders.
void RoomMics::Later(std::function<void()> work) {
  if (platform::serving_cross_thread_send() && later_) {
    later_(std::move(work));
  } else {
    work();
  }
}

// Runs in the destructor body, while the engine adapter and the host that the controller points to
// still exist. Without Attach there is no controller and nothing to clear.
RoomMics::~RoomMics() {
  if (controller_) controller_->ClearPrivateMic();
}

void RoomMics::Attach(platform::Slot<engine::IClientEngine>* engine, const RoomAuthority* authority,
                      MemberList* members) {
  // Only the first call counts. A second pass would connect the panel's signals again, and each
  // click would then be handled twice; it would also replace the controller that the lambdas below
  // hold by raw pointer.
  if (controller_) return;
  engine_ = engine;
  engine_mics_ = std::make_unique<EngineMics>(engine);
  MicControllerPorts p;
  p.engine = engine_mics_.get();
  p.host = this;
  p.member_list = members;
  // With no authority object, this check and the next one deny every right.
  p.check_oa = [authority](const common::TUserInRoomInfo& own, const common::TUserInRoomInfo& t, uint8_t op) {
    return authority != nullptr && authority->CheckOA(own, t, op);
  };
  p.check_ra = [authority](uint8_t level, uint8_t mng, int right) {
    return authority != nullptr && authority->CheckRA(level, mng, right);
  };
  // config_ is looked up at each call, so a source set after Attach is still found.
  p.config = [this] { return config_ ? config_() : nullptr; };
  p.send_wawa = [this](uint32_t id) {
    if (on_send_wawa_) on_send_wawa_(id);
  };
  // A copy of the folder as it is now; later changes reach the controller through SetLevelFolder.
  p.level_folder = level_folder_.string();
  controller_ = std::make_unique<MicController>(p);
  MicController* c = controller_.get();
  auto& m = mic1_->model();
  m.OnSetPublicMic = [c](uint32_t r, uint8_t id, common::TSetPubMicType t, bool open, bool manage, uint32_t tick) {
    c->DoSetPublicMic(r, id, t, open, manage, tick);
  };
  m.OnManageMicPopuMenu = [this](uint8_t id, bool is_manage) { PopupMicManageMenu(id, is_manage); };
  m.OnShowRecordState = [c](bool s, const std::u16string& f) { c->DoShowRecordState(s, f); };
  QObject::connect(panel_->btnPubMic(), &QPushButton::clicked, panel_, [c] { c->QueueButtonClicked(); });
  // toggled, unlike clicked, also fires when code changes the check state, so the tooltip and the
  // mute follow a release made by the program. The tooltip names what the next click does: a
  // button that is down offers to open the microphone.
  QObject::connect(panel_->btnInLine(), &QPushButton::toggled, panel_, [this, c](bool down) {
    panel_->btnInLine()->setToolTip(down ? QStringLiteral("打开麦克") : QStringLiteral("关闭麦克"));
    c->MicMuteClicked(down);
  });
  QObject::connect(panel_->btnOutLine(), &QPushButton::toggled, panel_, [this, c](bool down) {
    panel_->btnOutLine()->setToolTip(down ? QStringLiteral("打开声音") : QStringLiteral("关闭声音"));
    c->SpeakerMuteClicked(down);
  });
  QObject::connect(panel_->btnMixer(), &QPushButton::clicked, panel_, [this] { ShowMixerWindow(); });
  QObject::connect(panel_->trdVolumeSend(), &VolumeTrackBar::changed, panel_,
                   [this, c] { c->MicSliderChanged(static_cast<int>(panel_->trdVolumeSend()->Value())); });
  QObject::connect(panel_->trdVolumeRece(), &VolumeTrackBar::changed, panel_,
                   [this, c] { c->PlaySliderChanged(static_cast<int>(panel_->trdVolumeRece()->Value())); });
}

// Sets how the frames open a local file or folder. Null removes the opener. Mic 1's frame is told
// at once, while receive views take the opener in force when they are created.
void RoomMics::SetDesktop(DesktopOpener* desktop) {
  opener_ = nullptr;
  if (desktop != nullptr) {
    opener_ = [desktop](const QUrl& url) {
      const std::filesystem::path p(url.toLocalFile().toStdString());
      std::error_code ec;
      // The error_code overload does not throw: a path that is missing or can't be examined gives
      // false and goes to OpenFile.
      if (std::filesystem::is_directory(p, ec)) {
        desktop->OpenFolder(p);
      } else {
        desktop->OpenFile(p);
      }
    };
  }
  mic1_->SetOpener(opener_);
}

// Before Attach the folder is only stored, and Attach passes it on; afterwards the controller is
// told directly.
void RoomMics::SetLevelFolder(const std::filesystem::path& folder) {
  level_folder_ = folder;
  if (controller_) controller_->SetLevelFolder(folder.string());
}

// The view is a child of the room window and is named after its user, so user 1001 gets "RC1001".
// It borrows mic 1's background pictures and posts its closing work through Later.
MicRecvView* RoomMics::NewReceiveView(uint32_t user_id) {
  auto* v = new RoomRecvView(room_, [this](std::function<void()> work) { Later(std::move(work)); });
  v->setObjectName(QStringLiteral("RC%1").arg(user_id));
  v->SetOpener(opener_);
  v->SetSetPanelPos(0);
  v->SetIsPrivate(true);
  const auto& pictures = mic1_->pictures();
  v->model().SetVideoBkg(pictures[0], pictures[1], pictures[2]);
  return v;
}

// Puts a view 194 wide against the window's right edge: in a room 1000 wide, left is 806.
int RoomMics::P2PLeft() { return room_->width() - 194; }

MicSendView* RoomMics::NewPrivateSendFrame(uint32_t own_id) {
  auto* f = new RoomPrivateSendFrame(room_);
  f->setObjectName(QStringLiteral("SendForm%1").arg(own_id));
  f->SetIsPrivate(true);
  f->resize(194, 188);
  const auto& pictures = mic1_->pictures();
  f->model().SetVideoBkg(pictures[0], pictures[1], pictures[2]);
  return f;
}

// Translated into the room window's coordinates, since the send frame is a child of the room;
// mapTo needs the room to be an ancestor of the chat centre.
int RoomMics::ChatFrameLeft() { return centre_->mapTo(room_, QPoint(0, 0)).x(); }

int RoomMics::ChatTopHeight() { return centre_->mic1().widget()->parentWidget()->height(); }

// The button is not checkable and shows its state by text alone, so the state itself is kept in
// queue_down_.
void RoomMics::SetQueueButton(bool down) {
  queue_down_ = down;
  panel_->SetQueueDown(down);
}

void RoomMics::SetMicVolume(int volume) {
  // From Windows 6 on the microphone is line 1's endpoint volume; the send
  // frames' capture volume comes with them.
  if (avset_ == nullptr) return;
  if (auto a = avset_->GetInterface().load()) a->SetEndpointVolume(1, volume);
}

void RoomMics::SetPlayVolume(int /*volume*/) {
  // The views' playback volumes are set by the controller.
}

// The menu is built at the first request and then reused for every mic, so its actions read the
// mic from pop_mic_id_ when they are triggered, not when they are connected.
void RoomMics::PopupMicManageMenu(uint8_t mic_id, bool check_manage) {
  if (!menu_) {
    menu_ = new QMenu(room_);
    auto* time = menu_->addAction(QStringLiteral("设置麦时"));
    // Decided once, when the menu is built: the mic time handler has to be set before the first
    // popup.
    time->setEnabled(static_cast<bool>(on_add_mic_time_));
    QObject::connect(time, &QAction::triggered, menu_, [this] {
      if (on_add_mic_time_) on_add_mic_time_(pop_mic_id_);
    });
    manage_ = menu_->addAction(QStringLiteral("管理此麦"));
    manage_->setCheckable(true);
    // triggered passes the state after the toggle, and setChecked below does not emit it, so the
    // controller hears only of the user's own choice.
    QObject::connect(manage_, &QAction::triggered, menu_, [this](bool checked) {
      if (controller_) controller_->ManageMicChosen(pop_mic_id_, checked);
    });
  }
  // Must be set before the popup: popup returns at once, and the choice arrives later.
  pop_mic_id_ = mic_id;
  // The mark shows the opposite of check_manage: true opens the item unchecked, and choosing it
  // then reports checked as true.
  manage_->setChecked(!check_manage);
  menu_->popup(QCursor::pos());
}

void RoomMics::ShowRecordTip(std::u16string_view html) {
  // The room's own fixed markup (its link opens the snapshot folder), so it
  // goes to the tips' view as it is; the engine's tips are plain text.
  std::u16string line = u"<div style=\"margin:7px 0px 0px 0px;\"><font style=\"font-size:14px; font-family:宋体; "
                        u"line-height:25pt; color:#ff0000\">";
  line += html;
  line += u"</font></div>";
  centre_->PrivateView().AppendHtml(line);
}

client::av::MixerWindow* RoomMics::mixer_window() const { return mixer_.data(); }

void RoomMics::PlaceSendFrame(uint8_t index) { centre_->SetSendFramePos(index); }

void RoomMics::DoSetAudioIndex(int32_t index) { send_->SetAudioIndex(index); }

// The window is created on first use and kept, so the store is the one config_ gave at that time.
void RoomMics::ShowMixerWindow() {
  if (!mixer_) {
    client::av::MixerWindowOptions o;
    // The source choice is kept in the user's device file.
    o.store = config_ ? config_() : nullptr;
    mixer_ = new client::av::MixerWindow(std::move(o), room_);
    // The chosen capture device goes to the send frame.
    mixer_->OnCallBackSetAudio = [this](int32_t index) { DoSetAudioIndex(index); };
  }
  // Refreshed at every opening because the kept window may have been made before the own user was
  // known.
  if (engine_mics_) mixer_->FUserID = engine_mics_->Own().UserID;
  mixer_->show();
  mixer_->raise();
}

}  // namespace client::room
