#pragma once

// What the mic frames do with the mouse on their title bar, nick and
// picture: a private frame is dragged by them, and a press and release
// without a move picks the frame's user (on a public frame the panel's own
// click does it for the picture).
//
// Threads: the user-interface thread.

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace av {

class MicFrameMouse {
 public:
  // One event on a drag source of `frame`. `click` may free the frame: true
  // then, and the caller must touch nothing of it.
  bool Filter(QWidget* frame, QObject* source, QEvent* e, bool is_private, const QObject* panel,
              const std::function<void()>& click) {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) {
          pressed_ = true;
          moved_ = false;
          press_at_ = m->globalPosition().toPoint();
          press_pos_ = frame->pos();
        }
        break;
      }
      case QEvent::MouseMove:
        if (pressed_ && is_private) {
          const QPoint d = static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - press_at_;
          if (moved_ || d.manhattanLength() > 3) {
            moved_ = true;
            frame->move(press_pos_ + d);
          }
        }
        break;
      case QEvent::MouseButtonRelease:
        if (pressed_) {
          pressed_ = false;
          if (!moved_ && (is_private || source != panel)) {
            QPointer<QWidget> alive(frame);
            click();
            if (!alive) return true;
          }
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPoint press_at_;
  QPoint press_pos_;
  bool pressed_ = false;
  bool moved_ = false;
};

}  // namespace av
