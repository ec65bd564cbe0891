#include "client/room/RoomStandIns.h"

#include <QApplication>
#include <string>

#include "client/base/DailyLog.h"
#include "platform/Text.h"

namespace client::room {

PlainMemberList::PlainMemberList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void PlainMemberList::ShowRow(uint32_t id, Member& m) {
  // Plain text: a nick is never read as markup.
  const QString text = QString::fromStdU16String(m.nick) + QStringLiteral("(%1)").arg(id);
  if (!m.visible) {
    delete m.item;
    m.item = nullptr;
    return;
  }
  if (m.item == nullptr) {
    m.item = new QListWidgetItem(text, this);
    m.item->setData(Qt::UserRole, id);
  } else {
    m.item->setText(text);
  }
}

void PlainMemberList::AddUser(const MemberRow& row) {
  Member& m = members_[row.user_id];
  m.nick = row.nick_name;
  m.visible = row.online_state != 3 || row.can_see_hide;
  if (live_ || !row.is_show_in_room) ShowRow(row.user_id, m);
}

void PlainMemberList::UpdateUserInfo(const MemberUpdate& update) {
  const auto it = members_.find(update.user_id);
  if (it == members_.end()) return;
  it->second.nick = update.nick_name;
  it->second.visible = update.online_state != 3 || update.can_see_hide;
  if (live_ || it->second.item != nullptr) ShowRow(update.user_id, it->second);
}

void PlainMemberList::DeleteUser(uint32_t user_id) {
  const auto it = members_.find(user_id);
  if (it == members_.end()) return;
  delete it->second.item;
  members_.erase(it);
}

void PlainMemberList::DeleteAllUser() {
  clear();
  members_.clear();
  live_ = false;
}

void PlainMemberList::ShowUsers() {
  live_ = true;
  for (auto& [id, m] : members_) ShowRow(id, m);
}

void PlainMemberList::LocationUser(uint32_t user_id) {
  const auto it = members_.find(user_id);
  if (it == members_.end() || it->second.item == nullptr) return;
  setFocus();
  setCurrentItem(it->second.item);
  scrollToItem(it->second.item);
}

void HallAttention::Alert() {
  // Nothing while one of the program's windows is active.
  if (QApplication::activeWindow() != nullptr) return;
  ++alerts_;
  QApplication::alert(hall_ ? hall_->window() : nullptr);
}

}  // namespace client::room
