/*
 * Shows one of two pictures and turns mouse events into callbacks. A left press starts a drag,
 * moves report steps from the last reported point, and the release ends it. Entering and leaving
 * switch the picture through a pointer to one of the object's own images.
 */
#include "client/widgets/ThumbImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace client {

ThumbImage::ThumbImage(QWidget* parent) : QWidget(parent) {
  setMinimumSize(kMinimumSide, kMinimumSide);
  resize(12, 12);
}

void ThumbImage::SetPictureNormal(const QImage& picture) {
  normal_ = picture;
  shown_ = &normal_;
  resize(std::max(kMinimumSide, picture.width()), std::max(kMinimumSide, picture.height()));
  update();
}

void ThumbImage::SetPictureHot(const QImage& picture) {
  hot_ = picture;
  if (hot_.isNull() && shown_ == &hot_) shown_ = &normal_;
  update();
}

void ThumbImage::SetBackground(bool transparent, const QColor& color) {
  transparent_ = transparent;
  color_ = color;
  update();
}

void ThumbImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) p.fillRect(rect(), color_);
  p.drawImage(0, 0, *shown_);
}

void ThumbImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouse_down_ = true;
  // Global coordinates, because the slider moves this widget during the drag and local ones would
  // shift with it.
  old_point_ = event->globalPosition().toPoint();
}

void ThumbImage::mouseMoveEvent(QMouseEvent* event) {
  if (!mouse_down_) return;
  const QPoint now = event->globalPosition().toPoint();
  // The old point stays as it is here, so vertical movement adds up: 3 down, then 1 right and 1
  // down, reports (1, 4).
  if (now.x() == old_point_.x()) return;
  const QPoint move = now - old_point_;
  old_point_ = now;
  if (OnDragged) OnDragged(move.x(), move.y());
}

void ThumbImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !mouse_down_) return;
  mouse_down_ = false;
  if (OnReleased) OnReleased();
}

void ThumbImage::enterEvent(QEnterEvent*) {
  if (!hot_.isNull()) {
    shown_ = &hot_;
    update();
  }
  if (OnEntered) OnEntered();
}

void ThumbImage::leaveEvent(QEvent*) {
  shown_ = &normal_;
  update();
  if (OnLeft) OnLeft();
}

}  // namespace client
