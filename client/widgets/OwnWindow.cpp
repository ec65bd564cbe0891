#include "client/widgets/OwnWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace client {
namespace {

constexpr const char* kHostProperty = "chamberlyOwnWindowHost";

class Host : public QWidget {
 public:
  Host(QWidget* view, QWidget* parent) : QWidget(parent), view_(view) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }
  // The container deletes the view's window: the view goes first.
  ~Host() override { delete view_.data(); }

 private:
  QPointer<QWidget> view_;
};

// The X11 and Wayland platforms nest windows; the offscreen and minimal
// ones cannot.
bool CanEmbedWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

QWidget* HostInOwnWindow(QWidget* view, QWidget* parent) {
  auto* host = new Host(view, parent);
  view->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(host)));
  if (!CanEmbedWindows()) {
    // Windows cannot nest here (an offscreen screen): an ordinary child.
    view->setParent(host);
    static_cast<QVBoxLayout*>(host->layout())->addWidget(view);
    return host;
  }
  view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  view->winId();
  QWidget* container = QWidget::createWindowContainer(view->windowHandle(), host);
  container->setFocusPolicy(Qt::StrongFocus);
  host->setFocusProxy(container);
  static_cast<QVBoxLayout*>(host->layout())->addWidget(container);
  // Shown now, inside the container: the container shows and hides it with
  // itself from here on.
  view->show();
  return host;
}

QWidget* HostOf(QWidget* view) {
  if (view == nullptr) return nullptr;
  auto* host = qobject_cast<QWidget*>(view->property(kHostProperty).value<QObject*>());
  return host != nullptr ? host : view;
}

}  // namespace client
