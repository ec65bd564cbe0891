#pragma once

// The room's administration windows as the room's ports see them: the
// profile card, the management, owner, lock, unban, kick, insert-mic and
// mic-time dialogs and the broadcast dialog. Each is made on first use,
// hidden with the room's other windows and freed with the room window.
// User-interface thread only.

#include <QPointer>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "client/room/RoomActionPorts.h"
#include "client/room/RoomMessages.h"
#include "client/room/admin/AdminActions.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

class QDialog;
class QWebEngineProfile;
class QWidget;

namespace client {
class TMsgEditManager;
}

namespace client::room::admin {

class AddMicTimeDialog;
class InsertMicDialog;
class KickDialog;
class ProfileCard;
class RoomLockDialog;
class RoomMngDialog;
class RoomNoticeDialog;
class RoomOwnerDialog;
class UnbanDialog;

// The templates of one kind, in the file's order.
std::vector<common::TMsgEditInfo> TemplatesOf(const TMsgEditManager* manager, common::TMsgEditType kind);

class AdminWindows final : public AdminDialogs, public Clipboard, public NoticeDialog {
 public:
  struct Setup {
    QWidget* main = nullptr;  // the room window: dialogs belong to it
    QWebEngineProfile* profile = nullptr;
    platform::Slot<engine::IClientEngine>* engine = nullptr;
    AdminLookupPort* lookups = nullptr;
    std::filesystem::path face_dir;
    std::filesystem::path level_dir;
    QString emotion_folder;
    std::function<std::vector<common::TMsgEditInfo>(common::TMsgEditType)> templates;
    std::function<common::TRoomConfig()> room_config;
    std::function<void(const common::TRoomConfig&, const std::optional<common::TSysFontStyle>&)> save_config;
    std::function<common::TSysFontStyle()> notice_font;
    std::function<void(const common::TSysFontStyle&)> set_notice_font;
    // Runs work after the present send (the room window's `later`).
    std::function<void(std::function<void()>)> later;
    // Runs a modal dialog; tests answer.
    std::function<int(QDialog&)> exec;
    // "盖章": the room's seal picker for that user.
    std::function<void(uint32_t user_id)> show_seal;
    // The "编辑" links: the program's template editor for a kind (modal:
    // returns once it is closed).
    std::function<void(common::TMsgEditType)> edit_templates;
    // The broadcast dialog's emoticon button: the room's picker for it.
    std::function<void()> show_emotion;
    // What the management and broadcast dialogs send through the chat
    // actions.
    std::function<void(const std::u16string& msg, uint8_t type)> send_room_msg;
    std::function<void(uint8_t kind, const std::u16string& html, bool test)> send_notice;
  };
  explicit AdminWindows(Setup setup);
  ~AdminWindows();
  AdminWindows(const AdminWindows&) = delete;
  AdminWindows& operator=(const AdminWindows&) = delete;

  // The actions the dialogs report to (once they exist).
  void SetActions(AdminActions* actions) { actions_ = actions; }

  // AdminDialogs
  std::optional<KickAnswer> AskKick(bool with_hours) override;
  void ShowInsertMic(const InsertMicList& list) override;
  std::optional<std::u16string> AskMicMinutes(uint8_t mic_id) override;
  void OpenProfileCard() override;
  void SetProfileAddress(std::u16string_view line) override;
  void ShowRoomMng(const RoomMngShow& show) override;
  void ShowRoomOwner(uint32_t room_id, const std::vector<common::TUserInRoomInfo>& users) override;
  void ShowRoomSet(bool locked, std::u16string_view password) override;
  void ShowUnban(const std::u16string& url) override;
  void ShowSeal(const MenuTarget& target) override;
  // Clipboard
  void SetText(std::u16string_view text) override;
  // NoticeDialog (the chat centre's broadcast button, for managers)
  void Show() override;
  bool InsertEmotion(std::u16string_view file) override;
  std::optional<PickerAnchor> EmotionAnchor() const override;

  // The room's calls (RoomWindows' share of them).
  // The profile lives only during the engine's send: copied, shown later.
  void ShowUserInfo(const ShowUserInfoMsg& m);
  void ShowUserIPInfo(std::u16string_view info);
  void SetTransStateList(std::span<const engine::TTransStateItem> list);
  void SetTransView(uint8_t state, uint32_t room_id);
  void HideRelayTab();
  void SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add);
  void UserGone(uint32_t user_id);
  void RefreshRoomMng(common::TMngLevel level);
  void HideAll();

  ProfileCard* profile_card() const;
  RoomMngDialog* mng_dialog() const;
  RoomOwnerDialog* owner_dialog() const;
  RoomLockDialog* lock_dialog() const;
  KickDialog* kick_dialog() const;
  InsertMicDialog* insert_dialog() const;
  AddMicTimeDialog* mic_time_dialog() const;
  RoomNoticeDialog* notice_dialog() const;
  UnbanDialog* unban_dialog() const;

 private:
  platform::RefPtr<engine::IClientEngine> engine() const;
  int Exec(QDialog& dialog);
  void Centre(QWidget* window) const;

  Setup setup_;
  AdminActions* actions_ = nullptr;
  // Owned by the room window (children); guarded in case it frees them first.
  QPointer<ProfileCard> card_;
  QPointer<RoomMngDialog> mng_;
  QPointer<RoomOwnerDialog> owner_;
  QPointer<RoomLockDialog> lock_;
  QPointer<KickDialog> kick_;
  QPointer<InsertMicDialog> insert_;
  QPointer<AddMicTimeDialog> mic_time_;
  QPointer<RoomNoticeDialog> notice_;
  QPointer<UnbanDialog> unban_;
};

}  // namespace client::room::admin
