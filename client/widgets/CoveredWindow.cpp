#include "client/widgets/CoveredWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace client {

namespace {

xcb_connection_t* X11Connection() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui == nullptr) return nullptr;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

CoveredWindow* CoveredWindow::Of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* existing = window->findChild<CoveredWindow*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new CoveredWindow(window);
}

CoveredWindow::CoveredWindow(QWidget* window) : QObject(window) {
  window->installEventFilter(this);
  QCoreApplication::instance()->installNativeEventFilter(this);
  Watch();
}

CoveredWindow::~CoveredWindow() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CoveredWindow::SetCovered(bool covered) {
  if (covered == covered_) return;
  covered_ = covered;
  emit CoveredChanged(covered);
}

bool CoveredWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window()) {
    // A window hidden or minimised keeps its last state (the views of a
    // minimised window are the browser's to stop); mapped again, the server
    // tells its state anew.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) Watch();
  }
  return QObject::eventFilter(watched, event);
}

void CoveredWindow::Watch() {
  if (!window()->testAttribute(Qt::WA_WState_Created)) return;
  const quintptr id = window()->internalWinId();
  xcb_connection_t* connection = X11Connection();
  if (id == 0 || connection == nullptr || id == watched_id_) return;
  watched_id_ = id;
  // Adds to the masks the toolkit asked for, which stay.
  const auto xid = static_cast<xcb_window_t>(id);
  xcb_get_window_attributes_reply_t* now =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, xid), nullptr);
  if (now == nullptr) return;
  const uint32_t mask = now->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  free(now);
  xcb_change_window_attributes(connection, xid, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

bool CoveredWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (watched_id_ == 0 || type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
  const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
  if (visibility->window != watched_id_) return false;
  SetCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
  return false;
}

}  // namespace client
