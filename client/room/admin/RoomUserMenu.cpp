#include "client/room/admin/RoomUserMenu.h"

#include <QAction>

namespace client::room::admin {

RoomUserMenu::RoomUserMenu(QMenu* menu, std::function<void(MenuAction)> act, std::function<void(uint32_t)> target)
    : menu_(menu), target_(std::move(target)) {
  for (std::size_t i = 0; i < kMenuActionCount; ++i) {
    const auto a = static_cast<MenuAction>(i);
    QAction* action = menu->addAction(QString::fromUtf8(Caption(a)));
    action->setVisible(false);
    QObject::connect(action, &QAction::triggered, menu, [act, a] {
      if (act) act(a);
    });
    actions_[i] = action;
    if (SeparatorAfter(a)) menu->addSeparator();
  }
}

void RoomUserMenu::SetItems(const MenuTarget& target, const Visible& items) {
  if (!menu_) return;
  // A "&" in a nickname is text, not a shortcut mark.
  action(MenuAction::ViewUserInfo)
      ->setText(QString::fromStdU16String(ViewInfoCaption(target)).replace(u'&', QStringLiteral("&&")));
  for (std::size_t i = 0; i < kMenuActionCount; ++i) actions_[i]->setVisible(items.test(i));
}

void RoomUserMenu::Popup(uint32_t user_id, ScreenPoint at) {
  if (!menu_) return;
  // The user the popup is for, not whoever the member list chose last: his
  // row may be on another tab or outside the search's matches.
  if (target_) target_(user_id);
  for (QAction* a : actions_) {
    if (a->isVisible()) {
      menu_->popup(QPoint(at.x, at.y));
      return;
    }
  }
}

}  // namespace client::room::admin
