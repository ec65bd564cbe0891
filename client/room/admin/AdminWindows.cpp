#include "client/room/admin/AdminWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>

#include "client/base/MessageTemplates.h"
#include "client/room/admin/DialogRules.h"
#include "client/room/admin/ProfileCard.h"
#include "client/room/admin/RoomMngDialog.h"
#include "client/room/admin/RoomNoticeDialog.h"
#include "client/room/admin/RoomOwnerDialog.h"
#include "client/room/admin/SmallDialogs.h"
#include "client/room/admin/UnbanDialog.h"

namespace client::room::admin {

namespace {
constexpr int kInsertLeft = 240;
constexpr int kInsertTop = 235;
}  // namespace

std::vector<common::TMsgEditInfo> TemplatesOf(const TMsgEditManager* manager, common::TMsgEditType kind) {
  std::vector<common::TMsgEditInfo> out;
  if (manager == nullptr) return out;
  std::vector<std::u16string> names;
  std::vector<std::u16string> ids;
  manager->LoadMsgEditList(names, ids, kind);
  for (const auto& id : ids) {
    int32_t value = 0;
    bool number = !id.empty();
    for (const char16_t c : id) {
      if (c < u'0' || c > u'9' || value > 100000000) {
        number = false;
        break;
      }
      value = value * 10 + (c - u'0');
    }
    common::TMsgEditInfo item;
    if (number && manager->GetMsgEditItem(value, item)) out.push_back(std::move(item));
  }
  return out;
}

AdminWindows::AdminWindows(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.exec) setup_.exec = [](QDialog& d) { return d.exec(); };
}

AdminWindows::~AdminWindows() = default;

ProfileCard* AdminWindows::profile_card() const {
  return card_;
}

RoomMngDialog* AdminWindows::mng_dialog() const {
  return mng_;
}

RoomOwnerDialog* AdminWindows::owner_dialog() const {
  return owner_;
}

RoomLockDialog* AdminWindows::lock_dialog() const {
  return lock_;
}

KickDialog* AdminWindows::kick_dialog() const {
  return kick_;
}

InsertMicDialog* AdminWindows::insert_dialog() const {
  return insert_;
}

AddMicTimeDialog* AdminWindows::mic_time_dialog() const {
  return mic_time_;
}

RoomNoticeDialog* AdminWindows::notice_dialog() const {
  return notice_;
}

UnbanDialog* AdminWindows::unban_dialog() const {
  return unban_;
}

platform::RefPtr<engine::IClientEngine> AdminWindows::engine() const {
  return setup_.engine != nullptr ? setup_.engine->load() : nullptr;
}

int AdminWindows::Exec(QDialog& dialog) {
  return setup_.exec(dialog);
}

void AdminWindows::Centre(QWidget* window) const {
  QWidget* main = setup_.main != nullptr ? setup_.main->window() : nullptr;
  if (main == nullptr || !main->isVisible()) return;
  const QRect frame = main->frameGeometry();
  window->move(frame.x() + (frame.width() - window->width()) / 2, frame.y() + (frame.height() - window->height()) / 2);
}

// ---------------------------------------------------------------- AdminDialogs

std::optional<AdminDialogs::KickAnswer> AdminWindows::AskKick(bool with_hours) {
  if (!kick_) {
    kick_ = new KickDialog(setup_.main);
    kick_->OnEditReasons = [this] {
      if (setup_.edit_templates) setup_.edit_templates(common::TMsgEditType::metReason);
      return setup_.templates ? setup_.templates(common::TMsgEditType::metReason)
                              : std::vector<common::TMsgEditInfo>{};
    };
  }
  // The reasons as the user's templates are now.
  kick_->LoadReasons(setup_.templates ? setup_.templates(common::TMsgEditType::metReason)
                                      : std::vector<common::TMsgEditInfo>{});
  kick_->SetHourVisble(with_hours);
  Centre(kick_);
  if (Exec(*kick_) != QDialog::Accepted || !kick_) return std::nullopt;
  return KickAnswer{kick_->Hours(), kick_->Reason()};
}

void AdminWindows::ShowInsertMic(const InsertMicList& list) {
  if (!insert_) {
    insert_ = new InsertMicDialog(setup_.main);
    insert_->OnInsertUserMic = [this](int32_t position) {
      if (actions_ != nullptr) actions_->DoInsertUserMic(position);
    };
    insert_->OnMoveUserMic = [this](int32_t position) {
      if (actions_ != nullptr) actions_->DoMoveUserMic(position);
    };
  }
  insert_->SetList(list);
  insert_->move(kInsertLeft, kInsertTop);
  insert_->show();
  insert_->raise();
}

std::optional<std::u16string> AdminWindows::AskMicMinutes(uint8_t mic_id) {
  if (!mic_time_) mic_time_ = new AddMicTimeDialog(setup_.main);
  mic_time_->SetMicID(mic_id);
  Centre(mic_time_);
  if (Exec(*mic_time_) != QDialog::Accepted || !mic_time_) return std::nullopt;
  return mic_time_->MinuteText();
}

void AdminWindows::OpenProfileCard() {
  if (!card_) card_ = new ProfileCard(setup_.face_dir, setup_.level_dir, setup_.main);
  card_->ShowUserIPInfo(QString());
}

void AdminWindows::SetProfileAddress(std::u16string_view line) {
  if (card_) card_->ShowUserIPInfo(QString::fromStdU16String(std::u16string(line)));
}

void AdminWindows::ShowRoomMng(const RoomMngShow& show) {
  if (!mng_) {
    RoomMngDialog::Setup s;
    s.lookups = setup_.lookups;
    s.templates = setup_.templates;
    s.room_config = setup_.room_config;
    s.save_config = setup_.save_config;
    s.emotion_folder = setup_.emotion_folder;
    s.exec = setup_.exec;
    s.edit_templates = setup_.edit_templates;
    mng_ = new RoomMngDialog(std::move(s), setup_.main);
    RoomMngDialog* d = mng_;
    d->OnSendSetRoomMsg = [this](const std::u16string& msg, uint8_t type) {
      if (setup_.send_room_msg) setup_.send_room_msg(msg, type);
    };
    d->OnChangeRoomState = [this](uint32_t state, int32_t count) {
      if (actions_ != nullptr) actions_->DoChangeRoomState(state, count);
    };
    d->OnKickUser = [this](uint32_t to, common::TKickType type, int32_t hours, const std::u16string& reason) {
      if (actions_ != nullptr) actions_->DoKickUser(to, type, hours, reason);
    };
    d->OnShowDelDisableForm = [this] {
      if (actions_ != nullptr) actions_->ShowDelDisableForm();
    };
    d->OnShowRoomSetForm = [this] {
      if (actions_ != nullptr) actions_->ShowRoomSet();
    };
    d->OnShowRoomOwnerForm = [this] {
      if (actions_ != nullptr) actions_->ShowRoomOwner();
    };
    d->OnSetUserNoSpeak = [this](uint32_t id) {
      if (actions_ != nullptr) actions_->DoSetUserNoSpeak(id);
    };
    d->OnSetTransRoom = [this](uint32_t room, uint8_t op) {
      if (actions_ != nullptr) actions_->DoSetTransRoom(room, op);
    };
    d->OnBatchSetTransState = [this](std::span<const engine::TTransStateItem> list) {
      if (actions_ != nullptr) actions_->DoBatchSetTransState(list);
    };
    d->OnGetTransStateList = [this] {
      if (actions_ != nullptr) actions_->DoGetTransStateList();
    };
    Centre(d);
  }
  mng_->ShowWith(show);
}

void AdminWindows::ShowRoomOwner(uint32_t room_id, const std::vector<common::TUserInRoomInfo>& users) {
  if (!owner_) {
    owner_ = new RoomOwnerDialog(setup_.lookups, setup_.main);
    owner_->OnBatchDeleteMng = [this](uint8_t level, std::span<const uint32_t> ids) {
      if (actions_ != nullptr) actions_->DoBatchDeleteMng(level, ids);
    };
    owner_->OnBatchSetFRoomOwner = [this](std::span<const uint32_t> del, std::span<const uint32_t> add) {
      if (actions_ != nullptr) actions_->DoBatchSetFRoomOwner(del, add);
    };
    Centre(owner_);
  }
  owner_->InitRoomMng(room_id);
  owner_->InitRoomTempMng(users);
  owner_->show();
  owner_->raise();
  owner_->activateWindow();
}

void AdminWindows::ShowRoomSet(bool locked, std::u16string_view password) {
  if (!lock_) {
    lock_ = new RoomLockDialog(setup_.main);
    lock_->OnSendLockRoom = [this](bool lock, const std::u16string& password) {
      if (actions_ != nullptr) actions_->DoSendLockRoom(lock, password);
    };
    Centre(lock_);
  }
  lock_->SetLock(locked, QString::fromStdU16String(std::u16string(password)));
  lock_->show();
  lock_->raise();
  lock_->activateWindow();
}

void AdminWindows::ShowUnban(const std::u16string& url) {
  if (!unban_) unban_ = new UnbanDialog(setup_.profile, setup_.main);
  unban_->Navigate(QString::fromStdU16String(url));
  Centre(unban_);
  Exec(*unban_);
}

void AdminWindows::ShowSeal(const MenuTarget& target) {
  if (setup_.show_seal) setup_.show_seal(target.id);
}

void AdminWindows::SetText(std::u16string_view text) {
  QApplication::clipboard()->setText(QString::fromStdU16String(std::u16string(text)));
}

// ---------------------------------------------------------------- NoticeDialog

void AdminWindows::Show() {
  if (!notice_) {
    RoomNoticeDialog::Setup s;
    s.font = setup_.notice_font;
    s.set_font = setup_.set_notice_font;
    s.templates = [templates = setup_.templates] {
      return templates ? templates(common::TMsgEditType::metBroadcast) : std::vector<common::TMsgEditInfo>{};
    };
    s.emotion_folder = setup_.emotion_folder;
    s.edit_templates = setup_.edit_templates;
    notice_ = new RoomNoticeDialog(std::move(s), setup_.main);
    notice_->OnShowEmotion = [this] {
      if (setup_.show_emotion) setup_.show_emotion();
    };
    notice_->OnSendNotice = [this](uint8_t kind, const std::u16string& html, bool test) {
      if (setup_.send_notice) setup_.send_notice(kind, html, test);
    };
    Centre(notice_);
  }
  const auto e = engine();
  notice_->SetSysHornVisible(e && SystemNoticeAllowed(e->GetMyInRoomInfo().State.MngLevel.raw()));
  notice_->Show();
}

bool AdminWindows::InsertEmotion(std::u16string_view file) {
  return notice_ && notice_->InsertEmotion(file);
}

std::optional<PickerAnchor> AdminWindows::EmotionAnchor() const {
  if (!notice_) return std::nullopt;
  return notice_->EmotionAnchor();
}

// ---------------------------------------------------------------- the room's calls

void AdminWindows::ShowUserInfo(const ShowUserInfoMsg& m) {
  if (m.profile == nullptr || !setup_.later) return;
  common::TUserPerfile profile = *m.profile;
  const auto level = static_cast<uint8_t>(m.user_level);
  const auto star = static_cast<uint8_t>(m.consume_star);
  setup_.later([this, profile = std::move(profile), level, star] {
    if (!card_) card_ = new ProfileCard(setup_.face_dir, setup_.level_dir, setup_.main);
    card_->ShowUserInfo(profile, level, star);
    Centre(card_);
    card_->show();
    card_->raise();
    card_->activateWindow();
  });
}

void AdminWindows::ShowUserIPInfo(std::u16string_view info) {
  if (!setup_.later) return;
  setup_.later([this, text = QString::fromStdU16String(std::u16string(info))] {
    if (card_) card_->ShowUserIPInfo(text);
  });
}

void AdminWindows::SetTransStateList(std::span<const engine::TTransStateItem> list) {
  if (!mng_) return;
  mng_->SetTransRoomList(list);
}

void AdminWindows::SetTransView(uint8_t state, uint32_t room_id) {
  if (mng_) mng_->SetTransRoom(state, room_id);
}

void AdminWindows::HideRelayTab() {
  if (mng_) mng_->HideRelayTab();
}

void AdminWindows::SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add) {
  if (mng_) mng_->SetUserInfo(user_id, QString::fromStdU16String(std::u16string(nick)), is_add);
}

void AdminWindows::UserGone(uint32_t /*user_id*/) {
  if (mng_) mng_->SetUserInfo(0, QString(), true);
}

void AdminWindows::RefreshRoomMng(common::TMngLevel level) {
  if (!owner_) return;
  const auto e = engine();
  if (!e) return;
  if (level == common::TMngLevel::mlTempManager) {
    owner_->InitRoomTempMng(e->SnapshotUsers());
  } else if (level == common::TMngLevel::mlRoomManager || level == common::TMngLevel::mlFRoomOwner) {
    owner_->InitRoomMng(e->GetBaseRoomInfo().RoomID);
  }
}

void AdminWindows::HideAll() {
  for (QWidget* w : std::initializer_list<QWidget*>{card_, mng_, owner_, lock_, insert_, notice_}) {
    if (w != nullptr && w->isVisible()) w->hide();
  }
}

}  // namespace client::room::admin
