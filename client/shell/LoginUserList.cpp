#include "client/shell/LoginUserList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "client/shell/LoginForm.h"

namespace client {

namespace {

// Rows of account numbers: selected (240, 211, 134), even (238, 249, 254),
// odd white, the text 5 pixels in, the close picture on the selected row.
class RowDelegate final : public QStyledItemDelegate {
 public:
  RowDelegate(QObject* parent, const QImage* close_pic, const QWidget* panel)
      : QStyledItemDelegate(parent), close_pic_(close_pic), panel_(panel) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    if (!ParseAccount(text.toStdU16String())) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QColor fill = selected ? QColor(240, 211, 134) : (index.row() % 2 == 0 ? QColor(238, 249, 254) : Qt::white);
    p->fillRect(option.rect, fill);
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (!selected) return;
    const int x = panel_->width() + option.rect.left() - 20;
    const int y = option.rect.top() + 6;
    if (!close_pic_->isNull()) {
      p->drawImage(QPoint(x, y), *close_pic_);
    } else {
      p->setPen(QPen(QColor(120, 120, 120), 1.5));
      p->drawLine(x + 1, y + 1, x + 8, y + 8);
      p->drawLine(x + 8, y + 1, x + 1, y + 8);
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), 20));
    return s;
  }

 private:
  const QImage* close_pic_;
  const QWidget* panel_;
};

}  // namespace

LoginUserList::LoginUserList(QWidget* parent) : QWidget(parent), list_(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  QFont f(QStringLiteral("微软雅黑"));
  f.setPixelSize(15);
  list_->setFont(f);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setItemDelegate(new RowDelegate(list_, &close_pic_, this));
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  setFocusProxy(list_);
}

void LoginUserList::AddUser(const QString& user_id) { list_->addItem(user_id); }

void LoginUserList::SetClosePic(const QString& file) { close_pic_ = QImage(file); }

void LoginUserList::SetFocus() { list_->setFocus(Qt::OtherFocusReason); }

bool LoginUserList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::FocusOut) {
    if (OnLeave) OnLeave(QApplication::focusWidget());
    return false;
  }
  if (watched != list_->viewport()) return false;
  if (event->type() == QEvent::MouseMove) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (auto* item = list_->itemAt(e->position().toPoint())) list_->setCurrentItem(item);
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    auto* item = list_->itemAt(e->position().toPoint());
    if (item == nullptr) return true;
    const QString id = item->text();
    // The zone is measured on the panel, whose width the picture follows.
    const int x = list_->viewport()->mapTo(this, e->position().toPoint()).x();
    if (HitUserList(x, width()) == UserListHit::Delete) {
      if (OnDeleteUser) OnDeleteUser(id);
      delete list_->takeItem(list_->row(item));
    } else if (OnSelectUser) {
      OnSelectUser(id);
    }
    return true;
  }
  return false;
}

}  // namespace client
