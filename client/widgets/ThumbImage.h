#pragma once

// The thumb of the volume slider: a small picture that follows the mouse.
// It tells its slider directly (the callbacks below) when it is dragged,
// released, entered and left; nothing else calls them.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace client {

class ThumbImage : public QWidget {
 public:
  static constexpr int kMinimumSide = 5;

  explicit ThumbImage(QWidget* parent = nullptr);

  // The normal picture is shown at once and sizes the thumb (at least 5 x 5).
  void SetPictureNormal(const QImage& picture);
  // Shown while the mouse is over the thumb; a null picture keeps the normal one.
  void SetPictureHot(const QImage& picture);
  const QImage& Picture() const { return *shown_; }
  bool Hot() const { return shown_ == &hot_; }

  // Not transparent: `color` is painted under the picture.
  void SetBackground(bool transparent, const QColor& color);

  // The horizontal and vertical move since the last one, reported while the
  // button is down and only when x changed.
  std::function<void(int dx, int dy)> OnDragged;
  std::function<void()> OnReleased;
  std::function<void()> OnEntered;
  std::function<void()> OnLeft;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QImage normal_;
  QImage hot_;
  const QImage* shown_ = &normal_;
  QPoint old_point_;  // global cursor position at the last move
  bool mouse_down_ = false;
  bool transparent_ = true;
  QColor color_;
};

}  // namespace client
