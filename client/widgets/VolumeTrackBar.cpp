/*
 * Draws the slider and keeps the range object, the child thumb widget and the pictures in step.
 * Value setters and size changes go through place_thumb, which gives the range its geometry again;
 * presses and drags go through move_thumb, which takes the thumb position as the range has it.
 * Either way the thumb is moved before changed() is emitted, so a slot sees the slider in its new
 * state.
 */
#include "client/widgets/VolumeTrackBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/widgets/SliderPictures.h"

namespace client {

VolumeTrackBar::VolumeTrackBar(QWidget* parent)
    : QWidget(parent), thumb_(new ThumbImage(this)), color_(palette().color(QPalette::Button)) {
  thumb_->SetPictureNormal(slider_pictures::Thumb(false));
  apply_hot();
  thumb_->OnDragged = [this](int dx, int) {
    const bool moved = range_.DragBy(dx);
    move_thumb();
    if (moved) emit changed();
  };
  thumb_->OnReleased = [this] { update(); };
  resize(80, 12);
  relayout();
}

void VolumeTrackBar::apply(bool changed_value) {
  place_thumb();
  if (changed_value) emit changed();
}

void VolumeTrackBar::SetMinValue(int64_t value) { apply(range_.SetMin(value)); }
void VolumeTrackBar::SetMaxValue(int64_t value) { apply(range_.SetMax(value)); }
void VolumeTrackBar::SetValue(int64_t value) { apply(range_.SetValue(value)); }

void VolumeTrackBar::SetPictureBackGround(const QImage& picture) {
  background_ = picture;
  relayout();
}

void VolumeTrackBar::SetPicturePostion(const QImage& picture) {
  position_ = picture;
  relayout();
}

void VolumeTrackBar::SetPictureThumbNormal(const QImage& picture) {
  thumb_normal_ = picture;
  thumb_->SetPictureNormal(picture.isNull() ? slider_pictures::Thumb(false) : picture);
  // The hot picture is chosen again because it depends on whether the normal one is the caller's
  // or our own.
  apply_hot();
  relayout();
}

void VolumeTrackBar::SetPictureThumbHot(const QImage& picture) {
  thumb_hot_ = picture;
  apply_hot();
}

void VolumeTrackBar::apply_hot() {
  // Our own hot thumb goes only with our own normal one.
  if (!thumb_hot_.isNull()) {
    thumb_->SetPictureHot(thumb_hot_);
  } else {
    // With a caller's normal thumb and no hot one, a null picture is passed and the thumb looks
    // the same under the mouse.
    thumb_->SetPictureHot(thumb_normal_.isNull() ? slider_pictures::Thumb(true) : QImage());
  }
}

void VolumeTrackBar::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  thumb_->SetBackground(transparent_, color_);
  update();
}

void VolumeTrackBar::SetColor(const QColor& color) {
  color_ = color;
  thumb_->SetBackground(transparent_, color_);
  update();
}

QImage VolumeTrackBar::track_picture() const {
  return background_.isNull() ? slider_pictures::Track(width()) : background_;
}

QImage VolumeTrackBar::fill_picture() const {
  return position_.isNull() ? slider_pictures::Fill(width()) : position_;
}

void VolumeTrackBar::relayout() {
  // The caller's track picture decides the width, the thumb the height.
  if (background_.isNull()) {
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    setFixedWidth(background_.width());
  }
  setFixedHeight(thumb_->height());
  // Called even when the size stays the same and no resize event comes, since a new thumb picture
  // may have another width.
  place_thumb();
}

void VolumeTrackBar::place_thumb() {
  range_.SetGeometry(width(), thumb_->width());
  move_thumb();
}

void VolumeTrackBar::move_thumb() {
  thumb_->move(range_.ThumbLeft(), (height() - thumb_->height()) / 2);
  update();
}

void VolumeTrackBar::resizeEvent(QResizeEvent*) { place_thumb(); }

void VolumeTrackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) p.fillRect(rect(), color_);
  const QImage track = track_picture();
  const int top = (height() - track.height()) / 2;
  p.drawImage(0, top, track);
  const QImage fill = fill_picture();
  // Reading stops at the picture's edge: with 75 pixels to fill and a picture 60 wide, 60 are
  // drawn.
  const int fill_width = std::min(range_.FillWidth(), fill.width());
  if (fill_width > 0) p.drawImage(QPoint(0, (height() - fill.height()) / 2), fill, QRect(0, 0, fill_width, fill.height()));
}

void VolumeTrackBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  const bool moved = range_.PressAt(static_cast<int>(event->position().x()));
  move_thumb();
  if (moved) emit changed();
}

void VolumeTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // A click needs a left press here and a release inside the slider. Presses on the thumb are
  // taken by the thumb and do not start one.
  if (rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace client
