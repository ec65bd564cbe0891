#pragma once

// Whether a top-level window is wholly covered by other windows. The
// browser learns that a window is minimised, but on X11 nothing tells it
// that one is covered: its views would go on animating pictures nobody
// sees. The X server tells a client whose window is fully obscured, and
// when it is seen again, once the client asks (a visibility mask on the
// window). Under a compositing manager the server counts every window as
// seen, so there nothing is ever reported covered; on other platforms
// neither. A hidden or minimised window keeps its last state (its views
// are the browser's to stop); mapped again, the server tells it anew.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>

namespace client {

class CoveredWindow final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // The one tracker of `widget`'s top-level window (made on first use, a
  // child of that window).
  static CoveredWindow* Of(QWidget* widget);
  ~CoveredWindow() override;

  bool covered() const { return covered_; }
  // What the server reported; the native filter's own way in.
  void SetCovered(bool covered);

 signals:
  void CoveredChanged(bool covered);

 private:
  explicit CoveredWindow(QWidget* window);
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  // Asks the server for the window's visibility reports (again for each
  // native window the top-level gets).
  void Watch();
  // The top-level window, whose child the tracker is.
  QWidget* window() const { return static_cast<QWidget*>(parent()); }

  quintptr watched_id_ = 0;
  bool covered_ = false;
};

}  // namespace client
