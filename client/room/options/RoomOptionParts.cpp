/*
 * Builds the option widgets of one room and carries events between them, the engine and the chat
 * actions. The constructor makes most pieces at once, while the emoticon form and the seal picker
 * wait for their first request. The engine and the chat actions are looked up when an event
 * arrives, so both may be absent during construction. Mic events pass through a wrapper that
 * watches mic 1; a new user there goes to the lookup, whose answer fills the lecturer panel.
 * WireCentre binds the chat centre's buttons afterwards, and the destructor frees the top-level
 * windows.
 */
#include "client/room/options/RoomOptionParts.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/room/chat/ChatCentreFrame.h"
#include "client/room/chat/ChatView.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RoomChatActions.h"
#include "client/room/options/EmotionForm.h"
#include "client/room/options/LectureLookup.h"
#include "client/room/options/RoomOptionMenus.h"
#include "client/room/options/RoomPageAddresses.h"
#include "client/room/options/SealHorn.h"
#include "client/room/options/Templates.h"
#include "client/shell/GlobalSetting.h"
#include "client/shell/WebPageWindows.h"
#include "common/Endpoints.h"

namespace client::room {

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
}  // namespace

// ---------------------------------------------------------------- web pages

void ShellWebPages::ShowWeb(const std::u16string& address, bool scroll_bars) {
  WebViewWindow::ShowWeb(Q(address), scroll_bars);
}

// The window is held by a QPointer, which turns null when Qt destroys it, so the next call fetches
// an instance again instead of using a dead pointer. User, hash and room are set before each
// showing, because the window may be left from an earlier call.
void ShellWebPages::ShowMyAccount(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id) {
  if (!account_) account_ = MyAccountWindow::Instance(owner_);
  account_->SetParam(user_id, password_hash, room_id);
  account_->ShowAccount();
}

// ---------------------------------------------------------------- emoticon picker

// Made on first use: its catalogue and browser cost nothing until then.
class RoomOptionParts::Emotion final : public EmotionPicker {
 public:
  explicit Emotion(RoomOptionParts& parts) : parts_(parts) {}
  ScreenSize Size() const override { return {EmotionForm::kWidth, EmotionForm::kHeight}; }
  // The form is built once and then reused. Its callbacks capture this Emotion, so the form must
  // be deleted first; the destructor of RoomOptionParts does that in its body, before its members
  // go.
  void Show(EmotionWindow type, ScreenPoint top_left) override {
    if (parts_.emotion_form_ == nullptr) {
      auto* form = new EmotionForm(parts_.deps_.emotion_folder.toStdString());
      form->OnCheckUserLevel = [this](int group) {
        // Tested at each check, because the actions arrive through SetActions after construction;
        // until then every group passes.
        return parts_.actions_ == nullptr || parts_.actions_->DoCheckEmotionLevel(group);
      };
      form->OnInsertEmotion = [this](EmotionWindow to, const QString& file) {
        RoomChatActions* a = parts_.actions_;
        if (a == nullptr) return;
        const std::u16string f = file.toStdU16String();
        // The window the picker was opened for decides the receiver: a pick made for Horn goes to
        // DoHornInsertEmotion and to neither of the others.
        switch (to) {
          case EmotionWindow::Chat: a->DoChatInsertEmotion(f); break;
          case EmotionWindow::Notice: a->DoNoticeInsertEmotion(f); break;
          case EmotionWindow::Horn: a->DoHornInsertEmotion(f); break;
        }
      };
      parts_.emotion_form_ = form;
    }
    parts_.emotion_form_->Show(type, top_left);
  }

 private:
  RoomOptionParts& parts_;
};

// ---------------------------------------------------------------- mic views

// Every call goes on to the room's mic views; afterwards the user on mic 1
// is compared with the one shown.
class RoomOptionParts::Mics final : public MicViews {
 public:
  Mics(RoomOptionParts& parts, MicViews* inner) : parts_(parts), inner_(inner) {}
  void InitAVForm(bool m) override { inner_->InitAVForm(m); }
  void InitPublicMic(const common::TUserMicInfo& mic, bool is_mng) override {
    inner_->InitPublicMic(mic, is_mng);
    Check();
  }
  void UserUpMic(const UserUpMicMsg& m) override {
    inner_->UserUpMic(m);
    Check();
  }
  void UserDownMic(uint32_t id, common::TMicState s) override {
    inner_->UserDownMic(id, s);
    Check();
  }
  void SetMyWawaCount(int32_t c, common::TMicState s) override { inner_->SetMyWawaCount(c, s); }
  void UserSwitchMic(uint8_t id, bool open) override { inner_->UserSwitchMic(id, open); }
  void UserManageMic(const UserManageMicMsg& m) override {
    inner_->UserManageMic(m);
    Check();
  }
  void UserAddMicTime(const UserAddMicTimeMsg& m) override { inner_->UserAddMicTime(m); }
  void StartPrivateReceive(const common::TUserMicInfo& mic) override { inner_->StartPrivateReceive(mic); }
  void SetOwnNick(std::u16string_view nick) override { inner_->SetOwnNick(nick); }
  void SetMicManage(bool m) override { inner_->SetMicManage(m); }
  void ChangeUserAVSendState(const ChangeUserAVSendStateMsg& m) override { inner_->ChangeUserAVSendState(m); }
  void ReSendAV(const common::TUserMicInfo& mic, common::TMicState s) override { inner_->ReSendAV(mic, s); }
  void ReReceiveAV(const common::TUserMicInfo& mic, common::TMicState s, uint32_t sender) override {
    inner_->ReReceiveAV(mic, s, sender);
  }
  void UpdateUser(uint32_t id, std::u16string_view nick, uint8_t level) override { inner_->UpdateUser(id, nick, level); }
  void ClearPrivateMic() override { inner_->ClearPrivateMic(); }
  void ReleaseMuteButtons() override { inner_->ReleaseMuteButtons(); }
  void ReleaseQueueButton() override { inner_->ReleaseQueueButton(); }
  void EnableMic1AV() override { inner_->EnableMic1AV(); }

 private:
  // Asks the engine who holds mic 1 instead of reading it from a message, so one test serves the
  // init, up, down and manage events alike. No engine counts as nobody (0). The inner view handles
  // the event first, then the lecturer follows.
  void Check() {
    const auto e = parts_.engine();
    parts_.MicOneChanged(e ? e->GetMicInfo(1).UserID.get() : 0);
  }
  RoomOptionParts& parts_;
  MicViews* inner_;
};

// ---------------------------------------------------------------- parts

RoomOptionParts::RoomOptionParts(Deps deps) : deps_(std::move(deps)), emotion_(std::make_unique<Emotion>(*this)) {
  QWidget* room = deps_.room;
  // The pointer is not null after this block, which OpenShare and OpenMyAccount rely on: they call
  // through it without a test.
  if (deps_.setup.web_pages == nullptr) {
    own_pages_ = std::make_unique<ShellWebPages>(room);
    deps_.setup.web_pages = own_pages_.get();
  }
  // The header: the lecturer, then 收藏 and 分享.
  header_ = new QWidget(room);
  auto* header = new QVBoxLayout(header_);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(2);
  lecture_ = new LecturePanel(deps_.setup.mic_folder, header_);
  header->addWidget(lecture_);
  auto* buttons = new QHBoxLayout();
  collect_ = new QPushButton(QStringLiteral("收藏"), header_);
  collect_->setObjectName(QStringLiteral("btnCollect"));
  homepage_ = new QPushButton(QStringLiteral("分享"), header_);
  homepage_->setObjectName(QStringLiteral("btnHompage"));
  buttons->addStretch(1);
  buttons->addWidget(collect_);
  buttons->addWidget(homepage_);
  header->addLayout(buttons);
  QObject::connect(collect_, &QPushButton::clicked, header_, [this] {
    if (const auto e = engine()) e->SendCollectRoom();
  });
  QObject::connect(homepage_, &QPushButton::clicked, header_, [this] { OpenShare(); });
  speaker_ = new QPushButton(QStringLiteral("发送喇叭"), room);
  speaker_->setObjectName(QStringLiteral("btnSpeaker"));
  QObject::connect(speaker_, &QPushButton::clicked, speaker_, [this] { ShowHorn(); });

  RoomOptionMenus::Deps menus;
  menus.rules.engine = deps_.engine;
  menus.rules.config = deps_.config;
  menus.rules.centre = deps_.centre;
  menus.rules.horn = deps_.horn;
  ChatCentreFrame* centre = deps_.centre;
  // view_port returns a general port, so the cast finds out whether the public view is a ChatView,
  // whose model holds the two flags. With another kind of view, or without a centre, the call does
  // nothing.
  menus.rules.public_auto = [centre](bool scroll, bool clear) {
    if (centre == nullptr) return;
    if (auto* view = dynamic_cast<ChatView*>(centre->view_port(ViewRole::Public))) {
      view->model().enable_scroll = scroll;
      view->model().enable_clear = clear;
    }
  };
  menus.rules.to_me_down = [centre] { return centre != nullptr && centre->btnToMeMsg()->isChecked(); };
  menus.menu_parent = room;
  // Handed over as a plain pointer, so the panel has to be made before the menus.
  menus.lecture = lecture_;
  // A function rather than a path, because lecture_photo_ changes with the lecturer and the menus
  // need the value at the time of asking.
  menus.lecture_photo = [this] { return lecture_photo_; };
  menus_ = std::make_unique<RoomOptionMenus>(std::move(menus));

  horn_window_ = new HornWindow(deps_.config, deps_.emotion_folder);
  // The actions are tested when the horn is sent, not here: SetActions supplies them later, and
  // until then the message is dropped.
  horn_window_->OnSendHorn = [this](uint8_t kind, bool with_room, const std::u16string& html) {
    if (actions_ != nullptr) actions_->DoSendHorn(kind, with_room, html);
  };
  horn_window_->OnShowEmotion = [this](EmotionWindow type) {
    if (actions_ != nullptr) actions_->ShowEmotionForm(type);
  };

  auto templates = deps_.setup.templates;
  // The lambda keeps its own copy of the function and calls it at each opening, so the editor gets
  // the store of that moment and not the one present at construction.
  quick_ = new QuickReplyList(templates, [templates] {
    if (templates) MessageTemplateEditor::ShowMagEditForm(common::TMsgEditType::metQuickReply, templates());
  });
  quick_->OnSendQuickMsg = [this](const std::u16string& msg) {
    if (actions_ != nullptr) actions_->DoSendQuickMsg(msg);
  };

  // Without a lookup function there is no LectureLookup: MicOneChanged still clears the panel for
  // an empty mic, but ShowLecture never runs.
  if (deps_.setup.lecture_info) {
    lookup_ = std::make_unique<LectureLookup>(deps_.setup.lecture_info, deps_.later,
                                              [this](const TLectureJSON& info) { ShowLecture(info); });
  }
}

RoomOptionParts::~RoomOptionParts() {
  // The lookup first: its answers reach the panel.
  lookup_.reset();
  // These go while the members they depend on still exist: the form's callbacks use emotion_, and
  // the seal picker was given a raw pointer to the object seal_list_ holds. Deleting a null
  // pointer does nothing, so pieces that were never opened need no test.
  delete emotion_form_;
  delete horn_window_;
  delete quick_;
  delete seal_;
}

RoomOptions* RoomOptionParts::options() const { return menus_.get(); }
EmotionPicker* RoomOptionParts::emotion_picker() { return emotion_.get(); }
QuickReplyWindow* RoomOptionParts::quick_reply() const { return quick_; }
DialogInput* RoomOptionParts::horn_dialog() const { return horn_window_; }

// A second call with a view replaces the wrapper, and the pointer handed out before is no longer
// valid. `inner` is not owned and must live as long as the wrapper is used. Null gives null back
// and leaves an earlier wrapper in place.
MicViews* RoomOptionParts::WrapMics(MicViews* inner) {
  if (inner == nullptr) return nullptr;
  mics_ = std::make_unique<Mics>(*this, inner);
  return mics_.get();
}

// Returns a counted reference, so the engine stays alive while the caller holds it, even if the
// slot changes meanwhile. Callers load it once per action and must expect an empty result.
platform::RefPtr<engine::IClientEngine> RoomOptionParts::engine() const {
  return deps_.engine != nullptr ? deps_.engine->load() : platform::RefPtr<engine::IClientEngine>{};
}

// Call it once per centre: connections add up, so after a second call one click on the recharge
// button would run OpenRecharge twice. btnMyAccount is bound here but left out of the enabled
// list, because RoomShown decides its state from the user's level.
void RoomOptionParts::WireCentre() {
  ChatCentreFrame* centre = deps_.centre;
  if (centre == nullptr) return;
  // The element type is spelled out because the list mixes tool buttons and push buttons, from
  // which no common type could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{centre->btnEmotion(), centre->frameFont()->btnEmotion(),
                                                   centre->btnQuickReply(), centre->btnClear(),
                                                   centre->btnSettings(), centre->btnRecharge()})
    w->setEnabled(true);
  QObject::connect(centre->frameFont()->btnEmotion(), &QToolButton::clicked, centre, [this] {
    if (actions_ != nullptr) actions_->ShowEmotionForm(EmotionWindow::Chat);
  });
  centre->SetOnPopuClearHtmlMenu([this, centre] { menus_->PopupClear(centre->CursorPos()); });
  QObject::connect(centre->btnSettings(), &QPushButton::clicked, centre,
                   [this, centre] { menus_->PopupOptions(centre->CursorPos()); });
  QObject::connect(centre->btnRecharge(), &QPushButton::clicked, centre, [this] { OpenRecharge(); });
  QObject::connect(centre->btnMyAccount(), &QPushButton::clicked, centre, [this] { OpenMyAccount(); });
  RoomShown();
}

void RoomOptionParts::RoomShown() {
  menus_->LoadMarks();
  // "我的帐户" is for registered users.
  if (deps_.centre != nullptr) {
    const auto e = engine();
    // Without an engine the level is unknown, and the button is disabled as for level 0.
    deps_.centre->btnMyAccount()->setEnabled(e && e->GetMyInHallInfo().UserLevel.raw() != 0);
  }
}

void RoomOptionParts::ShowHorn() {
  int32_t small = 0;
  int32_t large = 0;
  // With no engine the window still opens and keeps the prices it had.
  if (const auto e = engine()) {
    e->GetHornMoney(small, large);
    horn_window_->SetHornMoneyInfo(small, large);
  }
  horn_window_->show();
  horn_window_->raise();
  horn_window_->activateWindow();
}

void RoomOptionParts::ShowSealPicker(uint32_t user_id) {
  const auto seals = deps_.setup.seals ? deps_.setup.seals() : nullptr;
  // The null test is needed beside the comparison: on the first call both lists can be null and
  // would count as unchanged. The old picker is deleted before seal_list_ releases the list that
  // picker was built on.
  if (seal_ == nullptr || seals != seal_list_) {
    delete seal_;
    seal_list_ = seals;
    seal_ = new SealPicker(seal_list_.get());
    seal_->OnSendSeal = [this](int32_t group, int32_t seal) {
      if (const auto e = engine()) e->SendSeal(seal_target_, static_cast<uint8_t>(group), seal);
    };
  }
  // Set at each call, also when the picker is reused, since its callback reads the target only at
  // sending: opened for user 5 and then for 9, a seal goes to 9.
  seal_target_ = user_id;
  seal_->show();
  seal_->InitData();
  seal_->raise();
  seal_->activateWindow();
}

void RoomOptionParts::OpenRecharge() {
  const auto e = engine();
  if (!e || !deps_.setup.open_external) return;
  const common::TUserInHallInfo me = e->GetMyInHallInfo();
  // The address carries the password hash: it goes to the browser only.
  deps_.setup.open_external(RechargeAddress(common::GetWebURL(18), e->GetBaseRoomInfo().RoomID.get(),
                                            me.UserLevel.raw(), me.UserID, me.szPassword.str()));
}

void RoomOptionParts::OpenShare() {
  const auto e = engine();
  if (!e) return;
  deps_.setup.web_pages->ShowWeb(ShareAddress(common::GetWebURL(41), e->GetRoomRtmpUrl().WebUrl), false);
}

void RoomOptionParts::OpenMyAccount() {
  const auto e = engine();
  if (!e) return;
  const common::TUserInHallInfo me = e->GetMyInHallInfo();
  // Tested again here, because this method is public and the button's state dates from the last
  // RoomShown.
  if (me.UserLevel.raw() == 0) return;
  deps_.setup.web_pages->ShowMyAccount(me.UserID, me.szPassword.str(), e->GetBaseRoomInfo().RoomID.get());
}

// Repeated reports of the same user stop at the first line, so the frequent checks start no new
// lookup. mic_one_ begins at 0, so an empty mic reported first changes nothing. Going from user 5
// to 0 clears photo and panel; going from 5 to 9 clears nothing here and leaves the panel to the
// lookup's answer.
void RoomOptionParts::MicOneChanged(uint32_t user_id) {
  if (user_id == mic_one_) return;
  mic_one_ = user_id;
  if (user_id == 0) {
    lecture_photo_.clear();
    lecture_->ClearLecture();
  }
  if (lookup_) lookup_->MicOneChanged(user_id);
}

void RoomOptionParts::ShowLecture(const TLectureJSON& info) {
  lecture_->ShowLectureInfo(info.NickName, info.UserID, info.MainlyContent);
  lecture_photo_ = std::filesystem::path(info.LocalImg);
  // The picture may be there already; else the default until 2032 says so.
  lecture_->ShowLecturePhoto(lecture_photo_);
}

}  // namespace client::room
