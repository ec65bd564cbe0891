#pragma once

// The room management dialog ("房间管理") of the room's managers: kick, ban
// or mute by account; publish the room's announcement and advertisement; the
// room switches and the automatic welcome; the lock, owner and unban
// dialogs; and for a live room the relay rooms, with the small dialog that
// checks a relay room before it is added ("添加转播间"). Every request
// leaves through an event; the room's actions check and send it.

#include <QDialog>
#include <functional>
#include <span>
#include <vector>

#include "client/room/admin/AdminActions.h"
#include "client/room/admin/KickChoice.h"
#include "client/room/admin/RelayList.h"
#include "client/room/admin/RoomSwitches.h"
#include "client/room/admin/SmallDialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace client::room {
class RichEditEx;
}

namespace client::room::admin {

// Asks a yes-or-no question ("提示"); true for OK.
using QuestionBox = std::function<bool(const QString& text)>;
QuestionBox DefaultQuestionBox(QWidget* parent);

class AddRelayDialog final : public QDialog {
 public:
  AddRelayDialog(AdminLookupPort* lookups, QWidget* parent = nullptr);
  // "添加": the id checked, then the service asked; OK with the row once the
  // room may be added, Cancel after a refusal.
  void Add();
  const RelayRow& row() const { return row_; }
  void SetInfoBox(InfoBox box) { info_ = std::move(box); }
  // Rooms the relay list holds already: refused like a bound room.
  void SetListed(std::function<bool(uint32_t room_id)> listed) { listed_ = std::move(listed); }

  QLineEdit* edtRoomID() const { return id_; }
  QPushButton* btnAdd() const { return add_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  AdminLookupPort* lookups_;
  QLineEdit* id_;
  QPushButton* add_;
  RelayRow row_;
  InfoBox info_;
  std::function<bool(uint32_t)> listed_;
};

class RoomMngDialog final : public QDialog {
 public:
  struct Setup {
    AdminLookupPort* lookups = nullptr;
    // The user's templates of a kind (reasons, welcomes).
    std::function<std::vector<common::TMsgEditInfo>(common::TMsgEditType)> templates;
    // The per-user room configuration, and storing it with the welcome font.
    std::function<common::TRoomConfig()> room_config;
    std::function<void(const common::TRoomConfig&, const std::optional<common::TSysFontStyle>& welcome_font)>
        save_config;
    QString emotion_folder;
    // Runs a modal dialog (tests answer).
    std::function<int(QDialog&)> exec;
    // The template editor for a kind; returns once it is closed.
    std::function<void(common::TMsgEditType)> edit_templates;
  };
  explicit RoomMngDialog(Setup setup, QWidget* parent = nullptr);

  // Before each show.
  void ShowWith(const RoomMngShow& show);
  // The member chosen in the room (or gone: id 0, empty, add).
  void SetUserInfo(uint32_t user_id, const QString& nick, bool is_add);
  // A relay room removed (type 0) by the service.
  void SetTransRoom(uint8_t type, uint32_t room_id);
  // The answer of "获取状态".
  void SetTransRoomList(std::span<const engine::TTransStateItem> list);
  void HideRelayTab();

  // The buttons.
  void Kick();
  void Mute();
  void Publish();
  void AddRelay();
  void DeleteRelay();
  void ConfirmRelays();
  void KickModeChanged(int index);
  // The "编辑" links: the editor, then the list as the templates are now.
  void EditReasons();
  void EditWelcomes();

  std::function<void(uint32_t receiver, common::TKickType type, int32_t hours, const std::u16string& reason)>
      OnKickUser;
  std::function<void(uint32_t user_id)> OnSetUserNoSpeak;
  std::function<void()> OnShowDelDisableForm;
  std::function<void(const std::u16string& msg, uint8_t type)> OnSendSetRoomMsg;
  std::function<void(uint32_t room_state, int32_t gift_count)> OnChangeRoomState;
  std::function<void()> OnShowRoomSetForm;
  std::function<void()> OnShowRoomOwnerForm;
  std::function<void(uint32_t room_id, uint8_t operate)> OnSetTransRoom;
  std::function<void(std::span<const engine::TTransStateItem> list)> OnBatchSetTransState;
  std::function<void()> OnGetTransStateList;
  void SetInfoBox(InfoBox box) { info_ = std::move(box); }
  void SetQuestionBox(QuestionBox box) { question_ = std::move(box); }

  uint32_t RoomID() const { return room_id_; }
  const RelayList& relays() const { return relays_; }
  QTabWidget* pcMain() const { return tabs_; }
  QWidget* tsTrans() const { return relay_page_; }
  QLineEdit* edtUserID() const { return account_; }
  QLineEdit* edtNick() const { return nick_; }
  QComboBox* cmbReason() const { return reason_; }
  QLabel* lblEditReason() const { return edit_reason_; }
  QLabel* lblEditWelcome() const { return edit_welcome_; }
  QComboBox* cmbKickType() const { return mode_; }
  QRadioButton* rbBox(KickBox box) const { return boxes_[static_cast<std::size_t>(box)]; }
  QComboBox* cmbHour() const { return hours_; }
  RichEditEx* edtGongGao() const { return notice_; }
  RichEditEx* edtGuangGao() const { return advert_; }
  QComboBox* cmbSalatory() const { return welcome_; }
  QCheckBox* cbAutoWelcome() const { return auto_welcome_; }
  QCheckBox* cbNoWelcomeName() const { return no_welcome_name_; }
  QCheckBox* cbSwitch(RoomSwitch s) const { return switches_[static_cast<std::size_t>(s)]; }
  QTreeWidget* lvRoom() const { return relay_view_; }
  QCheckBox* cbAll() const { return check_all_; }
  AddRelayDialog* add_relay() const { return add_relay_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Esc and every other end by the user come here; a hide by the room does
  // not (it is no close: nothing is saved or sent).
  void done(int result) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* MakeKickPage();
  QWidget* MakeTextPage();
  QWidget* MakeSettingsPage();
  QWidget* MakeRelayPage();
  void LoadRelays();
  void LoadReasons(std::u16string_view select);
  void LoadWelcomes();
  void ShowRelayRows();
  KickBox CheckedBox() const;
  // Closing: the welcome settings always, the room state when changed.
  void Closing();

  Setup setup_;
  uint32_t room_id_ = 0;
  RoomSwitches switch_model_;
  RelayList relays_;
  std::vector<common::TMsgEditInfo> welcomes_;
  bool relay_visible_ = false;
  bool closing_done_ = true;
  QTabWidget* tabs_ = nullptr;
  QWidget* relay_page_ = nullptr;
  QLineEdit* account_ = nullptr;
  QLineEdit* nick_ = nullptr;
  QComboBox* reason_ = nullptr;
  QLabel* edit_reason_ = nullptr;
  QLabel* edit_welcome_ = nullptr;
  QComboBox* mode_ = nullptr;
  std::array<QRadioButton*, 3> boxes_{};
  QComboBox* hours_ = nullptr;
  RichEditEx* notice_ = nullptr;
  RichEditEx* advert_ = nullptr;
  QComboBox* welcome_ = nullptr;
  QCheckBox* auto_welcome_ = nullptr;
  QCheckBox* no_welcome_name_ = nullptr;
  std::array<QCheckBox*, kRoomSwitchCount> switches_{};
  QTreeWidget* relay_view_ = nullptr;
  QCheckBox* check_all_ = nullptr;
  AddRelayDialog* add_relay_ = nullptr;
  InfoBox info_;
  QuestionBox question_;
};

}  // namespace client::room::admin
