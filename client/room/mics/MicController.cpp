#include "client/room/mics/MicController.h"

#include <cstdio>

namespace client::room {

namespace {

using common::TMicState;
using common::TSetPubMicType;
using common::TUserStateType;

constexpr uint8_t kRightOverMic = 6;     // operation right: manage a mic user
constexpr uint8_t kRightSeeHidden = 9;   // operation right: see a hidden user
constexpr int kRightRedName = 15;        // room right: red name
constexpr int kRightQueue = 4;           // room right: join the queue
constexpr int kRightUntimed = 11;        // room right: speak without a time limit

template <typename E>
uint8_t raw(E e) {
  return e.raw();
}

bool hidden(const common::TUserInRoomInfo& u) { return u.State.OnLineState.raw() == static_cast<uint8_t>(common::TOnlineState::osHide); }

}  // namespace

MicController::MicController(MicControllerPorts ports) : p_(std::move(ports)) {
  if (p_.clock == nullptr) p_.clock = &platform::system_clock();
  // The queue button's rate counts from the window's creation.
  up_mic_last_ = p_.clock->tick_ms();
  if (p_.host != nullptr) WireDoll(p_.host->Mic1());
}

void MicController::WireDoll(::av::RecvMicFrameModel& m) {
  m.OnSendWawa = [this](uint32_t id) {
    if (p_.send_wawa) p_.send_wawa(id);
  };
}

MicController::~MicController() = default;

std::filesystem::path MicController::LevelPicture(uint8_t level) const {
  char name[32];
  std::snprintf(name, sizeof name, "u_%d.gif", level);
  return std::filesystem::path(p_.level_folder) / name;
}

uint32_t MicController::NameColour(const common::TUserInRoomInfo& user, bool mic1) const {
  const uint8_t level = raw(user.UserLevel);
  if (level == 14) return kLecturerColour;
  if (mic1 && level == 2) return kMicKeeperColour;
  if (p_.check_ra && p_.check_ra(level, raw(user.State.MngLevel), kRightRedName)) return kRed;
  return 0;
}

void MicController::UpdateRow(const common::TUserInRoomInfo& user, uint8_t mic_state) {
  if (p_.member_list == nullptr) return;
  MemberUpdate u;
  u.user_id = user.UserID;
  u.nick_name = user.NickName.str();
  u.face_index = user.HeadImgIndex;
  u.can_say = mic_state != 0 ? true : p_.engine->CheckUserState(user.UserID, TUserStateType::usCanSpeak);
  u.mic_state = mic_state;
  u.mic_order_index = 0;
  u.mng_level = raw(user.State.MngLevel);
  u.online_state = raw(user.State.OnLineState);
  u.seal_id = user.SealID;
  u.can_see_hide = p_.check_oa && p_.check_oa(p_.engine->Own(), user, kRightSeeHidden);
  p_.member_list->UpdateUserInfo(u);
}

void MicController::InitPublicMic(const common::TUserMicInfo& mic, bool is_mng) {
  if (mic.MicID != 1) return;
  p_.host->Mic1().InitMicInfo(p_.engine->GetMicInfo(1));
  Mic1ManageRow(is_mng);
}

void MicController::Mic1ManageRow(bool is_mng) {
  const auto mic = p_.engine->GetMicInfo(1);
  auto& view = p_.host->Mic1();
  if (mic.UserID != 0) {
    const auto user = p_.engine->FindUser(mic.UserID);
    const bool r = user && p_.check_oa && p_.check_oa(p_.engine->Own(), *user, kRightOverMic);
    view.SetMngVisible(r, r, r, r);
  } else {
    view.SetMngVisible(false, is_mng, false, false);
  }
}

void MicController::SetMicManage(bool is_mng) { Mic1ManageRow(is_mng); }

void MicController::StartRecvMicOne(uint8_t mic_id) {
  const auto mic = p_.engine->GetMicInfo(mic_id);
  auto user = p_.engine->FindUser(mic.UserID);
  if (!user) return;
  const auto level = LevelPicture(raw(user->UserLevel));
  const bool mng = p_.check_oa && p_.check_oa(p_.engine->Own(), *user, kRightOverMic);
  if (mic_id != 1) return;
  const uint32_t colour = NameColour(*user, true);
  if (raw(user->UserLevel) == 0) {
    // A guest's record may have changed meanwhile: look again.
    user = p_.engine->FindUser(mic.UserID);
    if (!user) return;
  }
  auto& view = p_.host->Mic1();
  view.InitUserInfo(user->UserID, raw(user->UserLevel), raw(user->State.SpecialLevel), user->NickName.str(), level,
                    mic, colour);
  if (raw(user->UserLevel) != 2) {
    view.StartRecvAV(mic.ProxyerCTIP, mic.ProxyerPort, user->UserID, p_.engine->GetMyNetType());
  }
  view.SetMngVisible(mng, mng, mng, mng);
  view.SetAVSendState(p_.engine->CheckUserState(user->UserID, TUserStateType::usSendAudio),
                      p_.engine->CheckUserState(user->UserID, TUserStateType::usSendVedio), false);
}

void MicController::WireView(MicRecvView* view, bool p2p) {
  auto& m = view->Model();
  if (p2p) {
    m.OnClosePrivate = [this](uint32_t) { p_.engine->DownMicRequest(); };
  } else {
    m.OnClosePrivate = [this](uint32_t id) { private_mics_.DeletePrivateMic(id); };
  }
  m.OnShowRecordState = [this](bool s, const std::u16string& f) { DoShowRecordState(s, f); };
  m.OnLocateUser = [this](uint32_t id, const std::u16string&) {
    if (id != 0 && p_.member_list != nullptr) p_.member_list->LocationUser(id);
  };
  WireDoll(m);
}

MicRecvView* MicController::OpenReceiveView(const common::TUserInRoomInfo& user, const common::TUserMicInfo& mic,
                                            bool p2p, uint32_t colour) {
  MicRecvView* view = p_.host->NewReceiveView(user.UserID);
  if (view == nullptr) return nullptr;
  auto& m = view->Model();
  m.SetSetPanelPos(0);
  m.SetIsPrivate(true);
  WireView(view, p2p);
  const int slot = private_mics_.AddPrivateMic(user.UserID, view);
  // Private views go to the grid; the one-to-one view to the right edge.
  if (p2p) {
    view->Place(p_.host->P2PLeft(), 0);
  } else {
    view->Place(::av::PrivateMicManager::GetFormLeft(slot), ::av::PrivateMicManager::GetFormTop(slot));
  }
  m.InitUserInfo(user.UserID, raw(user.UserLevel), raw(user.State.SpecialLevel), user.NickName.str(),
                 LevelPicture(raw(user.UserLevel)), mic, colour);
  m.StartRecvAV(mic.ProxyerCTIP, mic.ProxyerPort, user.UserID, p_.engine->GetMyNetType());
  return view;
}

void MicController::OpenPrivateMicView(const common::TUserMicInfo& mic) {
  const auto user = p_.engine->FindUser(mic.UserID);
  if (!user) return;
  MicRecvView* view = OpenReceiveView(*user, mic, false, NameColour(*user, false));
  if (view == nullptr) return;
  view->Model().SetAVSendState(p_.engine->CheckUserState(user->UserID, TUserStateType::usSendAudio),
                               p_.engine->CheckUserState(user->UserID, TUserStateType::usSendVedio), true);
  view->ShowView();
}

void MicController::OpenP2PMicView() {
  const auto mic = p_.engine->GetP2PMicInfo(false);
  const auto user = p_.engine->FindUser(mic.UserID);
  if (!user) return;
  const bool red = p_.check_ra && p_.check_ra(raw(user->UserLevel), raw(user->State.MngLevel), kRightRedName);
  MicRecvView* view = OpenReceiveView(*user, mic, true, red ? kRed : 0);
  if (view == nullptr) return;
  view->Model().SetMngVisible(false, false, false, false);
  view->ShowView();
}

void MicController::UserUpMic(const UserUpMicMsg& m) {
  const auto user = p_.engine->FindUser(m.user_id);
  if (!user) return;
  const uint32_t own = p_.engine->Own().UserID;
  if (m.user_id != own) {
    if (m.mic_state == TMicState::msPublic) StartRecvMicOne(1);
    if (m.mic_state == TMicState::msOne2One) OpenP2PMicView();
  } else if (m.mic_state != TMicState::msNone && static_cast<uint8_t>(m.mic_state) <= 4) {
    p_.host->SetQueueButton(true);
    if (m.mic_state != TMicState::msWaitPublic) StartSendAV(m.mic_state, m.mic_order);
  } else if (m.mic_state == TMicState::msOne2One) {
    StartSendAV(m.mic_state, 0);
  }
  UpdateRow(*user, static_cast<uint8_t>(m.mic_state));
  if (m.mic_state == TMicState::msPublic && p_.look_up_lecturer) {
    p_.host->Later([look_up = p_.look_up_lecturer, id = m.user_id] { look_up(id); });
  }
}

std::function<void(std::function<void()>)> MicController::Poster() {
  return [host = p_.host](std::function<void()> work) { host->Later(std::move(work)); };
}

void MicController::UserDownMic(uint32_t user_id, TMicState mic_state) {
  p_.engine->SetUserStateData(user_id, TUserStateType::usSendAudio, true);
  p_.engine->SetUserStateData(user_id, TUserStateType::usSendVedio, true);
  const uint32_t own = p_.engine->Own().UserID;
  if (user_id == own) {
    if (mic_state == TMicState::msPublic) {
      if (auto* send = p_.host->SendFrame()) send->StopSend();
      p_.host->HideSendFrame();
    } else if ((mic_state == TMicState::msVip || mic_state == TMicState::msAccept ||
                mic_state == TMicState::msOne2One) &&
               private_send_ != nullptr) {
      private_send_->Model().StopSend();
      private_send_->HideView();
    }
    p_.host->SetQueueButton(false);
  } else if (mic_state == TMicState::msPublic) {
    auto& view = p_.host->Mic1();
    if (view.SenderID() == user_id) {
      // Closing the panel joins its threads: posted when inside a send.
      view.StopRecvAVPosted(Poster());
      view.SetMngVisible(false, raw(p_.engine->Own().State.MngLevel) > 1, false, false);
    }
  } else if (mic_state == TMicState::msVip || mic_state == TMicState::msAccept) {
    private_mics_.DeletePrivateMic(user_id);
  } else if (mic_state == TMicState::msOne2One) {
    if (p_.engine->GetP2PMicInfo(true).UserID == user_id || p_.engine->GetP2PMicInfo(false).UserID == user_id) {
      p_.engine->ReSetP2PMic();
      private_mics_.DeletePrivateMic(user_id);
      p_.engine->DownMicRequest();
    }
  }
  if (mic_state == TMicState::msPublic && p_.clear_lecturer) p_.clear_lecturer();
  if (const auto user = p_.engine->FindUser(user_id)) {
    if (p_.member_list != nullptr) {
      MemberUpdate u;
      u.user_id = user_id;
      u.nick_name = user->NickName.str();
      u.face_index = user->HeadImgIndex;
      u.can_say = p_.engine->CheckUserState(user_id, TUserStateType::usCanSpeak);
      u.mng_level = raw(user->State.MngLevel);
      u.online_state = raw(user->State.OnLineState);
      u.seal_id = user->SealID;
      u.can_see_hide = p_.check_oa && p_.check_oa(p_.engine->Own(), *user, kRightSeeHidden);
      p_.member_list->UpdateUserInfo(u);
    }
  }
}

void MicController::UserSwitchMic(uint8_t mic_id, bool is_open) {
  if (mic_id == 1) p_.host->Mic1().SetSwitchMic(is_open);
}

void MicController::UserManageMic(const UserManageMicMsg& m) {
  if (m.mic_id == 1) p_.host->Mic1().SetMicManage(m.is_manage);
}

void MicController::UserAddMicTime(const UserAddMicTimeMsg& m) {
  if (m.mic_id == 1) p_.host->Mic1().AddMicTime(m.mic_time);
}

void MicController::StartSendAV(TMicState state, int32_t index) {
  if (state != TMicState::msPublic) {
    StartPrivateSendAV(state);
    return;
  }
  ::av::SendMicFrameModel* send = p_.host->SendFrame();
  if (send == nullptr) return;
  const uint8_t mic_id = index >= 1 && index <= 3 ? static_cast<uint8_t>(index) : 1;
  const auto own = p_.engine->Own();
  send->OnChangeAVSendState = [this](uint8_t id, bool audio, bool video) { DoChangeAVSendState(id, audio, video); };
  send->OnShowRecordState = [this](bool start, const std::u16string& file) { DoShowRecordState(start, file); };
  send->OnLocateUser = [this](uint32_t id) {
    if (p_.member_list != nullptr) p_.member_list->LocationUser(id);
  };
  ShowSingerCount(*send, own);
  p_.host->PlaceSendFrame(mic_id);
  send->SetRtmpUrl(p_.engine->RoomRtmpUrl());
  const auto mic = p_.engine->GetMicInfo(mic_id);
  // Room right 11 speaks without a time limit.
  const bool timed = !(p_.check_ra && p_.check_ra(raw(own.UserLevel), raw(own.State.MngLevel), kRightUntimed));
  send->StartSend(p_.config ? p_.config() : nullptr, own.UserID, own.NickName.str(), LevelPicture(raw(own.UserLevel)),
                  mic.ProxyerCTIP, mic.ProxyerPort, timed, static_cast<int32_t>(mic.MicTick.get()),
                  NameColour(own, mic_id == 1));
}

void MicController::StartPrivateSendAV(TMicState state) {
  const bool p2p = state == TMicState::msOne2One;
  if (!p2p && state != TMicState::msVip && state != TMicState::msAccept) return;
  const auto own = p_.engine->Own();
  if (private_send_ == nullptr) {
    private_send_ = p_.host->NewPrivateSendFrame(own.UserID);
    if (private_send_ == nullptr) return;
    auto& made = private_send_->Model();
    // A frame first made for a one-to-one mic goes without these two.
    if (!p2p) {
      made.OnLocateUser = [this](uint32_t id) {
        if (p_.member_list != nullptr) p_.member_list->LocationUser(id);
      };
      made.OnChangeAVSendState = [this](uint8_t id, bool audio, bool video) {
        DoChangeAVSendState(id, audio, video);
      };
    }
  }
  auto& send = private_send_->Model();
  // Private send frames keep mic id 0: their audio switches send no state.
  send.SetIsPrivate(true);
  common::TUserMicInfo mic{};
  if (p2p) {
    send.OnCloseSendMic = [this](uint32_t) { p_.engine->DownMicRequest(); };
    // Left of the one-to-one view at the right edge.
    private_send_->Place(p_.host->P2PLeft() - 194, std::nullopt);
    mic = p_.engine->GetP2PMicInfo(true);
  } else {
    private_send_->Place(p_.host->ChatFrameLeft() + 3, p_.host->ChatTopHeight());
    mic = p_.engine->GetPrivateMicInfo();
  }
  private_send_->ShowView();
  send.SetRtmpUrl(u"");
  send.StartSend(p_.config ? p_.config() : nullptr, own.UserID, own.NickName.str(), LevelPicture(raw(own.UserLevel)),
                 mic.ProxyerCTIP, mic.ProxyerPort, static_cast<bool>(mic.IsUserTick),
                 static_cast<int32_t>(mic.MicTick.get()), NameColour(own, false));
  ShowSingerCount(send, own);
}

void MicController::ShowSingerCount(::av::SendMicFrameModel& send, const common::TUserInRoomInfo& own) {
  const auto special = raw(own.State.SpecialLevel);
  if (special < static_cast<uint8_t>(common::TSpecialLevel::slSinger1) ||
      special > static_cast<uint8_t>(common::TSpecialLevel::slDancer3))
    return;
  send.SetWawaCount(own.SingerCount.get());
}

void MicController::InitAVForm(bool own_is_manager) {
  auto& view = p_.host->Mic1();
  view.InitClose();
  view.SetSwitchMic(true);
  view.SetMngVisible(false, own_is_manager, false, false);
}

void MicController::SetOwnNick(std::u16string_view nick) {
  const auto own = p_.engine->Own();
  const auto level = LevelPicture(raw(own.UserLevel));
  if (::av::SendMicFrameModel* send = p_.host->SendFrame()) send->UpdateMicUserInfo(own.UserID, level, nick);
  if (private_send_ != nullptr) private_send_->Model().UpdateMicUserInfo(own.UserID, level, nick);
}

void MicController::ReSendAV(const common::TUserMicInfo& mic, TMicState state) { StartSendAV(state, mic.MicID); }

void MicController::SetMyWawaCount(int32_t /*count*/, TMicState state) {
  // The count comes from the own record, which the engine has updated.
  const auto own = p_.engine->Own();
  if (state == TMicState::msPublic) {
    if (::av::SendMicFrameModel* send = p_.host->SendFrame()) ShowSingerCount(*send, own);
  } else if (state == TMicState::msVip || state == TMicState::msAccept || state == TMicState::msOne2One) {
    if (private_send_ != nullptr) ShowSingerCount(private_send_->Model(), own);
  }
}

void MicController::DoChangeAVSendState(uint8_t AMicID, bool AIsSendAudio, bool AIsSendVedio) {
  p_.engine->SendAVState(AMicID, AIsSendAudio, AIsSendVedio);
}

void MicController::StartPrivateReceive(const common::TUserMicInfo& mic) { OpenPrivateMicView(mic); }

void MicController::ChangeUserAVSendState(const ChangeUserAVSendStateMsg& m) {
  if (m.mic_state == TMicState::msPublic && m.mic_id == 1) {
    p_.host->Mic1().SetAVSendState(m.is_send_audio, m.is_send_vedio, true);
  } else if (m.mic_state == TMicState::msVip || m.mic_state == TMicState::msAccept ||
             m.mic_state == TMicState::msOne2One) {
    if (auto* v = static_cast<MicRecvView*>(private_mics_.GetPrivateMicForm(m.user_id)))
      v->Model().SetAVSendState(m.is_send_audio, m.is_send_vedio, true);
  }
}

void MicController::ReReceiveAV(const common::TUserMicInfo& mic, TMicState state, uint32_t sender) {
  if (state == TMicState::msPublic) {
    StartRecvMicOne(mic.MicID);
  } else if (auto* v = static_cast<MicRecvView*>(private_mics_.GetPrivateMicForm(sender))) {
    v->Model().StartRecvAV(mic.ProxyerCTIP, mic.ProxyerPort, sender, p_.engine->GetMyNetType());
  }
}

void MicController::UpdateUser(uint32_t user_id, std::u16string_view nick, uint8_t level) {
  const auto user = p_.engine->FindUser(user_id);
  const uint8_t special = user ? raw(user->State.SpecialLevel) : 0;
  p_.host->Mic1().UpdateMicUserInfo(user_id, level, special, nick, LevelPicture(level));
  // The own send frames follow their sender only.
  if (auto* send = p_.host->SendFrame()) send->UpdateMicUserInfo(user_id, LevelPicture(level), nick);
  if (private_send_ != nullptr) private_send_->Model().UpdateMicUserInfo(user_id, LevelPicture(level), nick);
}

void MicController::ClearPrivateMic() { private_mics_.ClearPrivateMic(); }

void MicController::ReleaseMuteButtons() {
  if (mic_muted_) MicMuteClicked(false);
  if (speaker_muted_) SpeakerMuteClicked(false);
}

void MicController::ReleaseQueueButton() { p_.host->SetQueueButton(false); }

void MicController::EnableMic1AV() { p_.host->Mic1().EnableAV(); }

void MicController::DoSetPublicMic(uint32_t AReceiverID, uint8_t AMicID, TSetPubMicType ASetType, bool IsOpen,
                                   bool IsManage, uint32_t AMicTick) {
  const auto own = p_.engine->Own();
  if (ASetType == TSetPubMicType::spmtDuo && hidden(own)) {
    p_.engine->ShowTips(u"您当前为隐身状态，不能夺麦！");
    return;
  }
  if (AReceiverID != 0) {
    const auto target = p_.engine->FindUser(AReceiverID);
    if (!target || !p_.check_oa || !p_.check_oa(own, *target, kRightOverMic)) return;
  }
  if (ASetType == TSetPubMicType::spmtDuo) RequestMic(0);
  p_.engine->SetUserPublicMic(AMicID, ASetType, AMicTick, IsOpen, IsManage);
}

void MicController::ManageMicChosen(uint8_t mic_id, bool checked) {
  p_.engine->SetUserPublicMic(mic_id, TSetPubMicType::spmtManage, 0, false, checked);
}

void MicController::DoShowRecordState(bool AStar, const std::u16string&) {
  if (AStar) {
    p_.host->ShowRecordTip(u"开始录像。。。");
  } else {
    p_.host->ShowRecordTip(u"文件保存在我的相册，请<a href=\"http://openfile/\">点击这里</a> 打开文件夹");
  }
}

void MicController::QueueButtonClicked() {
  if (p_.host->QueueButtonDown()) {
    RequestMic(0);
    return;
  }
  const uint32_t now = p_.clock->tick_ms();
  if (now - up_mic_last_ < 2000) {
    p_.engine->ShowTips(u"排麦操作太快，请休息一下！");
    return;
  }
  up_mic_last_ = now;
  const auto own = p_.engine->Own();
  if (p_.check_ra && p_.check_ra(raw(own.UserLevel), raw(own.State.MngLevel), kRightQueue)) {
    RequestMic(1);
  } else {
    p_.engine->ShowTips(u"您没有权限排麦！");
  }
}

void MicController::RequestMic(uint8_t AKind) {
  const auto own = p_.engine->Own();
  if (AKind != 0 && hidden(own)) {
    p_.engine->ShowTips(u"您当前处于隐身状态，无法上麦");
    return;
  }
  if (AKind > 2) {
    if (own.State.MicState.raw() == static_cast<uint8_t>(TMicState::msPublic)) {
      p_.engine->ShowTips(u"您正在公麦上！");
      return;
    }
    if (own.State.MicState.raw() == static_cast<uint8_t>(TMicState::msWaitPublic)) {
      p_.engine->ShowTips(u"您正在排麦！");
      return;
    }
  }
  if (AKind == 0) {
    p_.engine->DownMicRequest();
  } else if (AKind <= 4) {
    p_.engine->UpMicRequest(static_cast<TMicState>(AKind));
  }
}

void MicController::MicMuteClicked(bool down) {
  mic_muted_ = down;
  p_.engine->SetMyStateData(TUserStateType::usOpenMic, !down);
  p_.engine->SendChangeMyState();
  p_.host->SetMicVolume(down ? 0 : mic_slider_);
}

void MicController::SpeakerMuteClicked(bool down) {
  speaker_muted_ = down;
  const int v = down ? 0 : play_slider_;
  p_.host->SetPlayVolume(v);
  p_.host->Mic1().SetWaveOutVolume(v);
  private_mics_.SetWaveOutVolume(v);
}

void MicController::MicSliderChanged(int value) {
  mic_slider_ = value;
  p_.host->SetMicVolume(value);
}

void MicController::PlaySliderChanged(int value) {
  play_slider_ = value;
  p_.host->SetPlayVolume(value);
  p_.host->Mic1().SetWaveOutVolume(value);
  private_mics_.SetWaveOutVolume(value);
}

}  // namespace client::room
