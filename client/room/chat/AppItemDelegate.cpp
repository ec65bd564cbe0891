/*
 * Paints one list cell from the back forwards: the background, then the icon, then the caption,
 * whose top edge moves down by the icon's drawn height. Until a background picture is set, the
 * base delegate does all the painting.
 */
#include "client/room/chat/AppItemDelegate.h"

#include <QIcon>
#include <QPainter>

namespace client::room {

void AppItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  if (background_.isNull()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  painter->save();
  const QRect cell = option.rect;
  if (option.state & QStyle::State_Selected) {
    painter->drawPixmap(cell, background_);
  } else {
    painter->fillRect(cell, fill_);
  }
  int caption_top = cell.top() + kIconTop;
  const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
  if (!icon.isNull()) {
    const QSize size = option.decorationSize;
    const QPixmap pixmap = icon.pixmap(size);
    // On a scaled screen the pixmap holds more device pixels than it covers, so centring uses its
    // logical size: 48 wide in a 70 wide cell starts 11 from the left.
    const QSize drawn = pixmap.deviceIndependentSize().toSize();
    const int left = cell.left() + (cell.width() - drawn.width()) / 2;
    painter->drawPixmap(left, cell.top() + kIconTop, pixmap);
    caption_top += drawn.height() + kCaptionGap;
  }
  // The caption is plain text, whatever the service named the app.
  const QString caption = index.data(Qt::DisplayRole).toString();
  // bottom() is the last row inside the cell, hence the + 1.
  const QRect text_rect = QRect(cell.left(), caption_top, cell.width(), cell.bottom() - caption_top + 1)
                              .adjusted(1, 1, -1, -1);
  painter->setPen(option.palette.color(QPalette::Text));
  painter->drawText(text_rect, static_cast<int>(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap), caption);
  painter->restore();
}

}  // namespace client::room
