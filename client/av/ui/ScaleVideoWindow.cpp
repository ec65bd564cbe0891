#include "client/av/ui/ScaleVideoWindow.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "client/widgets/PngButton.h"
#include "client/widgets/EscapeShortcut.h"

namespace av {

namespace {

// The picture's own panel: paints through the display without erasing.
class ZoomPanel : public QWidget {
 public:
  explicit ZoomPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  VideoDisplay* display = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (display) display->paint(p);
  }
  void resizeEvent(QResizeEvent*) override {
    if (display) display->host_changed();
  }
  void showEvent(QShowEvent*) override {
    if (display) display->host_changed();
  }
  void hideEvent(QHideEvent*) override {
    if (display) display->host_changed();
  }
};

client::TPNGButton* quick_button(QWidget* parent, const QString& caption, const QString& hint) {
  auto* b = new client::TPNGButton(parent);
  b->SetCaption(caption);
  b->SetShowCaption(true);
  b->setToolTip(hint);
  b->resize(20, 20);
  return b;
}

}  // namespace

ScaleVideoWindow::ScaleVideoWindow(QWidget* owner, std::shared_ptr<VideoDisplayModel> model)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      owner_(owner),
      model_(model ? std::move(model) : std::make_shared<VideoDisplayModel>()) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  auto* panel = new ZoomPanel(this);
  pnlMain_ = panel;
  display_ = std::make_unique<VideoDisplay>(pnlMain_, *model_);
  panel->display = display_.get();
  pnlMain_->installEventFilter(this);
  model_->SetVideoModePic(1);
  model_->Open();
  enlarge_ = quick_button(this, QStringLiteral("+"), QStringLiteral("放大"));
  shrink_ = quick_button(this, QStringLiteral("-"), QStringLiteral("缩小"));
  enlarge_->OnClick = [this](client::TPNGButton*) { Enlarge(); };
  shrink_->OnClick = [this](client::TPNGButton*) { Shrink(); };
  // Esc closes it, wherever the focus is inside the window.
  client::OnEscape(this, [this] { hide(); });
  resize(176, 144);
  apply_size();
}

ScaleVideoWindow::~ScaleVideoWindow() {
  model_->Close();
  static_cast<ZoomPanel*>(pnlMain_)->display = nullptr;
}

void ScaleVideoWindow::apply_size() {
  const ZoomSize s = steps_.Size();
  resize(s.width, s.height);
  pnlMain_->setGeometry(0, 0, s.width, s.height);
  shrink_->move(s.width - 44, 2);
  enlarge_->move(s.width - 22, 2);
  enlarge_->raise();
  shrink_->raise();
}

void ScaleVideoWindow::Enlarge() {
  if (steps_.Enlarge()) apply_size();
}

void ScaleVideoWindow::Shrink() {
  if (steps_.Shrink()) apply_size();
}

void ScaleVideoWindow::ShowCentred() {
  if (owner_ != nullptr && !isVisible()) {
    const QWidget* top = owner_->window();
    QRect place(QPoint(0, 0), size());
    place.moveCenter(top->geometry().center());
    // Centred on the room it would lie over the mic frame's buttons (and
    // stay there until dragged): then beside the frame, level with its top,
    // so that neither the buttons nor the input below the mics are covered.
    const QWidget* frame = owner_->isWindow() || owner_->parentWidget() == nullptr ? owner_ : owner_->parentWidget();
    const QRect frame_rect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    if (place.intersects(frame_rect)) {
      constexpr int kGap = 4;
      const QScreen* screen = top->screen();
      const QRect room = screen != nullptr ? screen->availableGeometry() : top->geometry();
      int x = frame_rect.right() + 1 + kGap;
      if (x + width() > room.right() + 1) x = std::max(room.left(), frame_rect.left() - kGap - width());
      place.moveTopLeft(QPoint(x, frame_rect.top()));
    }
    move(place.topLeft());
  }
  show();
  raise();
}

void ScaleVideoWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  display_->host_changed();
}

void ScaleVideoWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  display_->host_changed();
}

bool ScaleVideoWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == pnlMain_) {
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) {
        dragging_ = true;
        drag_from_ = m->globalPosition().toPoint() - pos();
      }
    } else if (e->type() == QEvent::MouseMove && dragging_) {
      move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - drag_from_);
    } else if (e->type() == QEvent::MouseButtonRelease) {
      dragging_ = false;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace av
