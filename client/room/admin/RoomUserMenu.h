#pragma once

// The room's user menu: its actions in menu order with the separators, one
// per item of the rules, made once over the room window's menu. Each target
// sets which actions are visible; a chosen action goes to the actions' Act.
// The seal item shows but stays disabled until the seal dialog exists.

#include <QMenu>
#include <QPointer>
#include <array>
#include <functional>

#include "client/room/RoomActionPorts.h"
#include "client/room/admin/AdminActions.h"

class QAction;

namespace client::room::admin {

class RoomUserMenu final : public UserMenuView, public UserMenu {
 public:
  // Fills `menu` (owned by the room window); chosen items go to `act`;
  // `target` makes a user the menu's target before a popup for him.
  RoomUserMenu(QMenu* menu, std::function<void(MenuAction)> act, std::function<void(uint32_t)> target = {});

  // UserMenuView
  void SetItems(const MenuTarget& target, const Visible& items) override;
  // UserMenu: the menu at a screen point (a chat view's user link).
  void Popup(uint32_t user_id, ScreenPoint at) override;

  QMenu* menu() const { return menu_; }
  QAction* action(MenuAction a) const { return actions_[static_cast<std::size_t>(a)]; }

 private:
  QPointer<QMenu> menu_;
  std::function<void(uint32_t)> target_;
  std::array<QAction*, kMenuActionCount> actions_{};
};

}  // namespace client::room::admin
