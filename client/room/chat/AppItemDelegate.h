#pragma once

// How the app list of the chat centre draws an item: with a list background
// picture, a selected item gets the picture stretched over its cell and the
// others a plain filled cell; the item's large icon is centred two pixels
// below the top and its caption, word-wrapped and centred, sits four pixels
// below the icon. Without a background picture the style draws the item.

#include <QPixmap>
#include <QStyledItemDelegate>

namespace client::room {

class AppItemDelegate final : public QStyledItemDelegate {
 public:
  static constexpr int kIconTop = 2;
  static constexpr int kCaptionGap = 4;

  explicit AppItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // The gift panel's list background picture; null: the style draws.
  void SetBackground(const QPixmap& picture) { background_ = picture; }
  // The colour of cells that are not selected.
  void SetFill(const QColor& fill) { fill_ = fill; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QPixmap background_;
  QColor fill_ = Qt::white;
};

}  // namespace client::room
