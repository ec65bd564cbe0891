#include "client/widgets/OwnWindow.h"

#include "client/widgets/SceneGraphChoice.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace client {
namespace {

constexpr const char* kHostProperty = "chamberlyOwnWindowHost";

bool PlatformNestsWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

class Host : public QWidget {
 public:
  Host(QWidget* view, QWidget* parent, bool embed) : QWidget(parent), view_(view), embed_(embed) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (!embed_) {
      view->setParent(this);
      column->addWidget(view);
    }
  }
  // The container deletes the view's window: the view goes first.
  ~Host() override { delete view_.data(); }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The view's window is made once the host is shown, inside an outer
    // window that stands by then; the host's children are being shown
    // now, so the container joins them from the event loop.
    if (embed_ && !embed_queued_) {
      embed_queued_ = true;
      QMetaObject::invokeMethod(this, [this] { Embed(); }, Qt::QueuedConnection);
    }
  }

 private:
  void Embed() {
    if (!view_) return;
    view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A window of no size is never mapped, and the view would not learn
    // the size the container gives it later: it starts with the host's.
    view_->resize(size().expandedTo(QSize(1, 1)));
    // The browser adds its drawing surface (a texture widget) only when a
    // page starts; a window made for raster drawing is then made anew for
    // GL, and the new one is outside the container (blank, and a crash
    // when the container is shown again). A texture child from the start
    // makes the window GL-capable once and for all; hidden, it draws
    // nothing.
    (new QOpenGLWidget(view_))->hide();
    view_->winId();
    auto* container = QWidget::createWindowContainer(view_->windowHandle(), this);
    container->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(container);
    static_cast<QVBoxLayout*>(layout())->addWidget(container);
    // The container shows the view's window with itself (the view is not
    // shown on its own: shown outside the container it would map as a
    // window of the screen) and shows and hides it from here on.
    container->show();
  }

  QPointer<QWidget> view_;
  bool embed_;
  bool embed_queued_ = false;
};

}  // namespace

QWidget* HostInOwnWindow(QWidget* view, QWidget* parent, Embedding embedding) {
  // With the software scene graph a view draws like any other widget and
  // needs no window of its own.
  const bool embed = embedding == Embedding::kAlways || (PlatformNestsWindows() && !SoftwareSceneGraph());
  auto* host = new Host(view, parent, embed);
  view->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(host)));
  return host;
}

QWidget* HostOf(QWidget* view) {
  if (view == nullptr) return nullptr;
  auto* host = qobject_cast<QWidget*>(view->property(kHostProperty).value<QObject*>());
  return host != nullptr ? host : view;
}

}  // namespace client
