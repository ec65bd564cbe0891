#pragma once

// The room's sub-windows as the room's ports see them: the firework effect
// (4046), the web-app window (made on first use, closed when the room hides
// its windows), the red-envelope dialog (made for each use) and the goods
// windows, the bag and the clock (made on first use, hidden when the room
// hides its windows). Freed with the room window; none of them keeps the
// program running once the hall has closed. User-interface thread only.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "client/room/RoomPorts.h"
#include "client/room/gifts/GiftPorts.h"
#include "client/room/gifts/HongBaoDialog.h"
#include "common/LevelList.h"
#include "common/MemoryRecords.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

class QWebEngineProfile;
class QWidget;

namespace client {
class ClockWindow;
class FrameList;
class PictureList;
}
namespace common {
struct TGiftList;
}

namespace client::room {
namespace admin {
class AdminWindows;
}

class BagWindow;
class BatchSendWindow;
class BonusWindow;
class ExchangeTickDialog;
class GiftWindow;
class MyCarWindow;
class RoomGiftActions;
class RunwayGiftWindow;
class WebAppWindow;

// What the goods windows need of the room: the engine, the catalogue and
// its pictures, the gift folder, the level list and the level icons.
struct GoodsSetup {
  platform::Slot<engine::IClientEngine>* engine = nullptr;
  std::function<std::shared_ptr<const common::TGiftList>()> gifts;
  std::function<const PictureList*()> pictures;
  std::function<QString()> gift_folder;  // with its trailing separator
  const platform::Slot<common::TUserLevelManager>* levels = nullptr;
  const FrameList* level_icons = nullptr;
  const FrameList* manager_icons = nullptr;
};

class SubWindows final : public RoomWindows, public GiftWindows, public TipDialog {
 public:
  // `main`: the window dialogs centre on and belong to; `profile`: the
  // program's browser profile (null: a private one).
  SubWindows(QWidget* main, QWebEngineProfile* profile);
  ~SubWindows();

  // The actions the windows report to (set once they exist).
  void SetActions(RoomGiftActions* actions) { actions_ = actions; }
  // The administration windows (profile card, management and owner dialogs).
  void SetAdmin(admin::AdminWindows* admin) { admin_ = admin; }
  void SetGoods(GoodsSetup goods) { goods_ = std::move(goods); }
  void SetLevels(const platform::Slot<common::TUserLevelManager>* levels) { goods_.levels = levels; }
  // Where the clock's right edge goes in the room: the left column's width
  // and the chat frame's (unset: the room's width).
  void SetClockRight(std::function<int()> right) { clock_right_ = std::move(right); }

  // RoomWindows
  void ShowFireWorks(const ShowFireWorksMsg& m) override;
  void HideDynamicForm() override;
  void SetVoiceCount(int32_t count) override;
  void SetDialogUser(uint32_t user_id, std::u16string_view nick, bool is_add) override;
  void UserGone(uint32_t user_id) override;
  void RemoveUser(uint32_t user_id) override;
  void ClearBag() override;
  void ClearBatchSend() override;
  void HideGiftAnimation() override;
  // The web view windows (the share pages) close with the room's views.
  void ClearWebWindows() override;
  // RoomWindows: the administration windows' share.
  void ShowUserInfo(const ShowUserInfoMsg& m) override;
  void ShowUserIPInfo(std::u16string_view info) override;
  void SetTransStateList(std::span<const engine::TTransStateItem> list) override;
  void SetTransView(uint8_t state, uint32_t room_id) override;
  void HideRelayTab() override;
  void RefreshRoomMng(common::TMngLevel level) override;
  // GiftWindows
  void ShowHongBao(int64_t own_money) override;
  void ShowWebApp(const WebAppRequest& request) override;
  // The clock (application 2): made on first use, owned by the room, shown
  // at its place over the room's right column.
  void ShowClock() override;
  // The bag (application 1): made on first use; the room asks for the votes.
  void ShowBag() override;
  // TipDialog: the program's one yes/no box ("提示"), modal.
  bool AskYes(std::u16string_view text) override;

  // The room's goods windows no control offers today: made on first use,
  // refreshed and shown.
  void ShowGift();
  void ShowBatchSend();
  void ShowRunwayGift(uint32_t user_id);
  // Opens the exchange dialog (window-modal); its OK exchanges.
  void ShowExchangeTick();
  void ShowMyCar();

  // The bonus strip, when one exists (nothing in the room makes one yet): the
  // room's hiding of its windows clears and hides it.
  void SetBonusWindow(BonusWindow* bonus);

  BagWindow* bag() const { return bag_; }
  GiftWindow* gift_window() const { return gift_; }
  BatchSendWindow* batch_send() const { return batch_; }
  RunwayGiftWindow* runway() const { return runway_; }
  ExchangeTickDialog* exchange() const { return exchange_; }
  MyCarWindow* my_car() const { return my_car_; }

  WebAppWindow* web_app() const { return web_app_; }
  ClockWindow* clock() const { return clock_; }
  HongBaoDialog* hong_bao() const { return hong_bao_; }

 private:
  void DeleteGiftReceiver(uint32_t user_id);

  QWidget* main_;
  QWebEngineProfile* profile_;
  RoomGiftActions* actions_ = nullptr;
  admin::AdminWindows* admin_ = nullptr;
  WebAppWindow* web_app_ = nullptr;  // owned (top-level, no parent)
  ClockWindow* clock_ = nullptr;      // a window of the room's
  std::function<int()> clock_right_;
  QPointer<HongBaoDialog> hong_bao_;  // deletes itself on close
  GoodsSetup goods_;
  std::shared_ptr<const common::TGiftList> catalogue_;  // kept while the windows show it
  std::shared_ptr<const std::vector<common::TGiftInfo>> gift_vector_;
  BagWindow* bag_ = nullptr;                 // owned (top-level, no owner)
  GiftWindow* gift_ = nullptr;               // owned (top-level, no owner)
  RunwayGiftWindow* runway_ = nullptr;       // owned (top-level, no owner)
  BatchSendWindow* batch_ = nullptr;         // a child window of the room
  ExchangeTickDialog* exchange_ = nullptr;   // a child dialog of the room
  MyCarWindow* my_car_ = nullptr;            // a child window of the room
  QPointer<BonusWindow> bonus_;              // not owned
};

}  // namespace client::room
