#pragma once

// The room window: made by the hall at the first room entry, inside the
// hall's room tab, and reused for every later room. It owns the room's sink
// (the engine reports every room event through it), brings each event to
// the user-interface thread and lays out the views and lists.
//
// The engine keeps the address of the window's sink slot: the hall calls
// SetSinkNil (or SetClientRoomViewSink(nullptr)) before it frees the window.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/room/chat/ChatCentreFrame.h"
#include "client/base/AVSetHelper.h"
#include "client/room/chat/ChatView.h"
#include "client/room/DesktopFolderOpener.h"
#include "client/room/chat/RoomChatActions.h"
#include "client/room/GiftLineQueue.h"
#include "common/MemoryRecords.h"
#include "client/room/members/MemberListPanel.h"
#include "client/room/members/MemberPictures.h"
#include "client/room/RoomAuthority.h"
#include "client/room/RoomController.h"
#include "client/room/RoomSinkAdapter.h"
#include "client/room/HallAttention.h"
#include "client/room/gifts/RoomGiftActions.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/options/RoomOptionParts.h"
#include "client/widgets/PictureList.h"
#include "client/widgets/GiftPictures.h"
#include "client/widgets/ResourcePictures.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Messages.h"
#include "platform/Slot.h"

class QMenu;
class QDialog;
class QPushButton;
class QWebEngineProfile;
namespace client {
class AppListWindow;
class LevelIntroWindow;
}
namespace common {
class TGiftManager;
struct TGiftList;
class TUserConfigManager;
}
namespace client {
class AppList;
class ClientConfig;
}

namespace client::room {

class RoomMics;
namespace admin {
class AdminActions;
class AdminLookups;
class AdminWindows;
class RoomUserMenu;
}  // namespace admin

class RoomWindow final : public QWidget {
 public:
  // `hall`: the window that asks for attention. Registers the window's
  // message target (a Qt dispatcher must exist on this thread). `views`
  // makes the horn view and the chat centre's views (the web chat views
  // when empty).
  explicit RoomWindow(QWidget* hall, QWidget* parent = nullptr, ChatViewFactory views = {});
  ~RoomWindow() override;

  // The hall's calls.
  // Keeps the hall's engine variable and hands the engine the sink slot.
  void SetInterface(platform::Slot<engine::IClientEngine>* engine);
  // The rights the room asks (before SetInterface); none: no right held.
  void SetRights(const platform::Slot<TAuthorityManager>* rights) { authority_.SetSource(rights); }
  const RoomAuthority& authority() const { return authority_; }
  // The per-user picture caches (avatars and seals by id); null until set,
  // and their caches null outside InitRes .. ReleaseRes.
  void SetPictures(ResourcePictures* pictures) {
    pictures_ = pictures;
    member_pictures_.SetCaches(pictures);
  }
  // The data module's lists of the member rows (before the first show).
  // (the batch window draws their level and manager icons too).
  void SetMemberPictureLists(const MemberPictureLists& lists) {
    member_pictures_.SetLists(lists);
    member_lists_ = lists;
  }
  ResourcePictures* pictures() const { return pictures_; }
  // The gift folder whose list the engine loads at each room entry (gift
  // lines need it to name their gifts).
  void SetGiftFolder(std::filesystem::path folder) { gift_folder_ = std::move(folder); }
  void SetViewStyle(int type);
  void InitAVForm();
  // A newer gift list lies in the gift folder: the panel and the engine load
  // it as an entry would.
  void GiftListArrived() { LoadGifts(); }
  void SetRoomName(const QString& room);
  void CloseAVFirst();
  void ClearRoomView();
  // Hides the sub-windows (the web app closes).
  void HideDynamicForm();

  // The firework effect and the lucky-gift animation, as the hall's page
  // buttons and leaving the room ask.
  void HideSlide();
  void ShowSlide();
  void StopSlide();
  void HideGifCartoon();
  // The room's goods windows no control offers today.
  void ShowGift();
  void ShowBatchSend();
  void ShowRunwayGift(uint32_t user_id);
  void ShowExchangeTick();
  void ShowMyCar();
  void SendCollectRoom();
  // "混音设置": the mixer window.
  void SetMicOption();
  // "应用": the application list above the pointer (no control of the
  // window offers it); made once, after the application list is read.
  void ShowAppList();
  AppListWindow* app_list() const { return app_list_.get(); }
  RoomMics* mics() const { return mics_.get(); }
  // The level list the member list reads (names, sort keys).
  void SetUserLevelManager(const platform::Slot<common::TUserLevelManager>* levels);
  // The level pictures' folder (the mic users' title bars).
  void SetLevelFolder(const std::filesystem::path& folder);
  // Where the member list's choice of a user goes (locating it until the
  // chat actions take it).
  void set_select_user(std::function<void(uint32_t, std::u16string_view)> select) {
    select_user_ = std::move(select);
  }
  void set_in_hall(bool in_hall) { in_hall_ = in_hall; }
  bool in_hall() const { return in_hall_; }

  // What the chat needs of the program: the emoticon folder, the word
  // filter (asked for when the window is first shown: it is loaded at login),
  // the per-user store (the chat font, the room configuration) and the hall
  // window's handle (a room link asks it to enter). Before SetInterface.
  struct ChatSetup {
    QString emotion_folder;
    std::function<std::shared_ptr<const std::vector<std::u16string>>()> filters;
    platform::Slot<common::TUserConfigManager>* config = nullptr;
    std::function<platform::WindowHandle()> hall_window;
  };
  void SetChatSetup(ChatSetup setup) { chat_setup_ = std::move(setup); }

  // What the gift panel, the apps and the effects need of the program, each
  // asked for at every room entry (they exist from login on). Before
  // SetInterface.
  struct GiftSetup {
    std::function<std::shared_ptr<common::TGiftManager>()> gifts;
    std::function<std::shared_ptr<AppList>()> apps;
    std::function<std::shared_ptr<const ClientConfig>()> config;
    QWebEngineProfile* profile = nullptr;  // the web apps' browser profile
    std::filesystem::path fireworks_folder;
    // The message that re-centres the firework effect, and its broadcast
    // (0 when the room is resized, 2 once it is left).
    uint32_t slide_msg_id = 0;
    std::function<void(int32_t)> send_slide_msg;
  };
  void SetGiftSetup(GiftSetup setup) { gift_setup_ = std::move(setup); }
  // What the pickers, templates, lecturer panel and page buttons need of the
  // program. Before SetInterface.
  void SetOptionSetup(OptionSetup setup) { option_setup_ = std::move(setup); }
  RoomOptionParts* option_parts() const { return option_parts_.get(); }
  RoomGiftActions* gift_actions() const { return gift_actions_.get(); }

  // What the administration windows need of the program: the blocking
  // lookups (run on their own worker), the endpoints of the manager list
  // and the unban page, the picture folders of the profile card and the
  // user's message templates. Before SetInterface; without it the lookups
  // answer nothing.
  struct AdminSetup {
    std::function<std::u16string(std::u16string_view ip)> ip_to_address;
    std::function<std::vector<common::TLiveTransRoomInfo>(uint32_t room_id)> relay_rooms;
    std::function<std::optional<common::TGetTransRoomInfo>(uint32_t room_id)> relay_room;
    std::u16string managers_endpoint;
    std::u16string unban_endpoint;
    std::filesystem::path face_dir;
    std::filesystem::path level_dir;
    std::function<std::vector<common::TMsgEditInfo>(common::TMsgEditType)> templates;
    // Runs a modal dialog (none: QDialog::exec); tests answer.
    std::function<int(QDialog&)> exec;
  };
  void SetAdminSetup(AdminSetup setup) { admin_setup_ = std::move(setup); }
  admin::AdminActions* admin_actions() const { return admin_actions_.get(); }
  admin::AdminWindows* admin_windows() const { return admin_windows_.get(); }
  admin::RoomUserMenu* user_menu() const { return user_menu_view_.get(); }
  QMenu* user_menu_widget() const { return user_menu_; }
  QPushButton* btnRoomMng() const { return room_mng_button_; }
  SubWindows* sub_windows() const { return sub_windows_.get(); }
  const PictureList& gift_pictures() const { return gift_pictures_.ImgList(); }

  // Runs `work` on this window's thread after what is queued now (work a
  // sent handler must not do while its sender waits).
  void later(std::function<void()> work);

  platform::WindowHandle handle() const { return handle_; }
  engine::IClientRoomViewSink& sink() { return *adapter_; }
  int view_style() const { return view_style_; }
  // The web chat views (null when the factory made others).
  ChatView* public_view() const { return dynamic_cast<ChatView*>(centre_->view_port(ViewRole::Public)); }
  ChatView* private_view() const { return dynamic_cast<ChatView*>(centre_->view_port(ViewRole::Private)); }
  ChatView* to_me_view() const { return dynamic_cast<ChatView*>(centre_->view_port(ViewRole::ToMe)); }
  ChatView* horn_view() const { return dynamic_cast<ChatView*>(horn_.port); }
  QWidget* horn_widget() const { return horn_.widget; }
  ChatCentreFrame* chat_centre() const { return centre_; }
  RoomChatActions* chat_actions() const { return actions_.get(); }
  MemberListPanel* member_list() const { return members_; }
  GiftLineQueue& gift_queue() { return queue_; }
  HallAttention& attention() { return attention_; }
  QString room_title() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Wire();
  void WireMembers();
  void WireChatCentre();
  void WireGifts();
  // The user menu, the administration windows and their actions.
  void WireAdmin(RoomChatActions::Deps& actions);
  // At each room entry: the catalogue, its pictures, the panel and the apps.
  void LoadGifts();
  void Layout();
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l);

  // Widgets (children, freed by Qt after the target is gone).
  QWidget* left_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* room_label_ = nullptr;
  QPushButton* room_mng_button_ = nullptr;  // "主页": the management dialog
  MemberListPanel* members_ = nullptr;
  QMenu* user_menu_ = nullptr;  // the user menu (its actions: RoomUserMenu)
  ChatViewParts horn_;
  ChatCentreFrame* centre_ = nullptr;
  ChatSetup chat_setup_;
  GiftSetup gift_setup_;
  std::filesystem::path gift_folder_;
  std::shared_ptr<const common::TGiftList> catalogue_;
  GiftPictures gift_pictures_;
  AppIcons app_icons_;  // when no per-user pictures are handed in
  std::shared_ptr<AppList> apps_;
  // The application icons: the per-user ones when the settings made them
  // for this list, else the window's own.
  const AppIcons& CurrentAppIcons();
  std::unique_ptr<AppListWindow> app_list_;  // no owner: freed with the window

  // The sub-windows, the member pictures and the firework effect.
  std::unique_ptr<SubWindows> sub_windows_;
  MemberPictureLists member_lists_;
  std::unique_ptr<ISlideEffect> slide_;  // the firework effect over the chat centre
  const platform::Slot<common::TUserLevelManager>* levels_ = nullptr;
  LevelIntroWindow* level_intro_ = nullptr;  // the level icons' page, made on first use
  RoomAuthority authority_;
  ResourcePictures* pictures_ = nullptr;
  RoomMemberPictures member_pictures_;
  HallAttention attention_;

  DesktopFolderOpener desktop_;
  std::unique_ptr<WindowMessagePosts> posts_;
  std::unique_ptr<RoomChatActions> actions_;
  // The volume library's helper, made with the window (the mic controls
  // set the microphone through it).
  client::TAVSetHelper avset_;
  std::unique_ptr<RoomMics> mics_;
  std::unique_ptr<RoomGiftActions> gift_actions_;
  AdminSetup admin_setup_;
  std::unique_ptr<admin::AdminLookups> admin_lookups_;
  std::unique_ptr<admin::AdminWindows> admin_windows_;
  std::unique_ptr<admin::RoomUserMenu> user_menu_view_;
  std::unique_ptr<admin::AdminActions> admin_actions_;
  GiftLineQueue queue_;
  platform::Slot<engine::IClientEngine>* engine_ = nullptr;
  std::unique_ptr<RoomController> controller_;
  std::function<void(uint32_t, std::u16string_view)> select_user_;
  std::unique_ptr<RoomSinkAdapter> adapter_;
  platform::Slot<engine::IClientRoomViewSink> sink_slot_;
  platform::WindowHandle handle_ = 0;
  int view_style_ = 0;
  bool in_hall_ = true;
  bool wired_ = false;
  // Last: freed first (its lookup's answers reach the header's panel).
  OptionSetup option_setup_;
  std::unique_ptr<RoomOptionParts> option_parts_;
};

}  // namespace client::room
