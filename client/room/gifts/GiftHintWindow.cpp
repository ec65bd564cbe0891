/*
 * Shows one gift at a time in fixed label positions on a hand-painted ground. SetHintAInfo
 * replaces texts and picture together, so nothing of the previous gift remains. The window neither
 * places nor shows itself; its owner fills it, then sets its geometry and visibility.
 */
#include "client/room/gifts/GiftHintWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "client/room/gifts/GiftRules.h"

namespace client::room {

namespace {

QLabel* PlainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString Q(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

}  // namespace

GiftHintWindow::GiftHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Showing the hint must not take activation or focus from the window under the pointer.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kGiftHintWidth, kGiftHintHeight);
  picture_ = new QLabel(this);
  picture_->setGeometry(12, 15, 64, 64);
  picture_->setAlignment(Qt::AlignCenter);
  name_ = PlainLabel(this);
  price_ = PlainLabel(this);
  share_ = PlainLabel(this);
  // Right of the picture, as wide as the window allows.
  const int text_left = 82;
  // With a width of 200 this gives 200 - 82 - 2 = 116, leaving 2 pixels free at the right edge.
  const int text_width = kGiftHintWidth - text_left - 2;
  name_->setGeometry(text_left, 14, text_width, 20);
  price_->setGeometry(text_left, 40, text_width, 20);
  share_->setGeometry(text_left, 65, text_width, 20);
  count_ = PlainLabel(this);
  count_->setGeometry(0, 92, kGiftHintWidth, 22);
  count_->setAlignment(Qt::AlignCenter);
  count_->setStyleSheet(QStringLiteral("color:red;"));
  description_ = PlainLabel(this);
  description_->setGeometry(4, 116, kGiftHintWidth - 8, 28);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
}

void GiftHintWindow::SetHintAInfo(const QString& folder, const common::TGiftInfo& gift, int64_t buy_count) {
  const GiftHintTexts t = MakeGiftHintTexts(gift, buy_count);
  name_->setText(Q(t.name));
  price_->setText(Q(t.price));
  share_->setText(Q(t.share));
  count_->setText(Q(t.count));
  description_->setText(Q(t.description));
  // The label lets go of the movie before it is deleted. Movies are children of this window, so
  // without the delete each animated gift would leave one behind until the window goes.
  if (movie_ != nullptr) {
    picture_->setMovie(nullptr);
    delete movie_;
    movie_ = nullptr;
  }
  // A gift with no usable file then shows an empty picture, not the last gift's.
  picture_->clear();
  const QDir dir(folder);
  const QString gif = dir.filePath(QString::number(gift.GiftID) + QStringLiteral(".gif"));
  const QString bmp = dir.filePath(QString::number(gift.GiftID) + QStringLiteral(".bmp"));
  // For gift 7 this tries "7.gif" first. A file that exists but is not a valid animation is
  // dropped, and "7.bmp" gets its turn.
  if (QFileInfo::exists(gif)) {
    movie_ = new QMovie(gif, QByteArray(), this);
    if (movie_->isValid()) {
      picture_->setMovie(movie_);
      movie_->start();
      return;
    }
    delete movie_;
    movie_ = nullptr;
  }
  if (QFileInfo::exists(bmp)) picture_->setPixmap(QPixmap(bmp));  // a bad file: no picture
}

void GiftHintWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 251, 236));
  p.setPen(QColor(214, 170, 90));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so both shrink by
  // 1 to keep the right and bottom edges inside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace client::room
