/*
 * Paints one row of a member list and gives it a fixed height. The model passes a record's address
 * through a data role; paint takes colours, offsets and picture slots from member_rules and draws
 * background, name, number and then pictures on top. The record is read in place, so it must stay
 * alive during the call.
 */
#include "client/room/members/MemberDelegate.h"

#include <QPainter>

#include "client/room/members/MemberModels.h"

namespace client::room {

using namespace member_rules;

MemberDelegate::MemberDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

const MemberRecord* MemberDelegate::Record(const QModelIndex& index) {
  // A missing value converts to 0, which becomes nullptr.
  const auto p = index.data(kMemberRecordRole).value<quintptr>();
  return p == 0 ? nullptr : reinterpret_cast<const MemberRecord*>(p);
}

QSize MemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const {
  return {option.rect.width(), kRowHeight};
}

void MemberDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const MemberRecord* m = Record(index);
  // Returns before save(), so no painter state is left to restore.
  if (m == nullptr || m->user_id == 0) return;
  const QRect r = option.rect;
  p->save();
  p->setClipRect(r);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  p->fillRect(r, QColor::fromRgb(Background(index.row(), selected)));

  QFont font(QStringLiteral("宋体"));
  font.setPointSize(10);
  font.setBold(m->user_id == own_id_);
  p->setFont(font);
  const bool red = red_ && red_(m->user_level, m->mng_level);
  p->setPen(QColor::fromRgb(TextColour(*m, red)));
  // Plain text: a nick is never read as markup.
  const int text_w = r.width() - kTextX;
  const int line_h = p->fontMetrics().height();
  p->drawText(QRect(r.left() + kTextX, r.top() + kNickY, text_w, line_h), Qt::AlignLeft | Qt::TextSingleLine,
              QString::fromStdU16String(m->nick_name));
  p->drawText(QRect(r.left() + kTextX, r.top() + IdTextY(r.height()), text_w, line_h),
              Qt::AlignLeft | Qt::TextSingleLine, QString::number(m->user_id));

  if (pictures_ != nullptr) {
    // Slot positions are relative to the row's corner; a null picture leaves its slot empty.
    for (const Slot& s : PictureSlots(*m, r.height())) {
      const QImage img = pictures_->Picture(s.source, s.index, s.frame);
      if (!img.isNull()) p->drawImage(QRect(r.left() + s.x, r.top() + s.y, s.w, s.h), img);
    }
  }
  p->restore();
}

}  // namespace client::room
