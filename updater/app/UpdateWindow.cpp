/*
 * Builds a small fixed-size progress window and joins it to the controller that runs the update.
 * Clicks and a one-shot timer go to the controller, which answers through the UpdateView methods
 * to change texts, bar and buttons. Whether a tray icon was created decides how the window hides,
 * shows and animates. Closing is up to the controller, and the closed() signal tells the owner
 * that it happened.
 */
#include "updater/app/UpdateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <climits>

namespace updater {

namespace {

constexpr int kRightEdge = 418;  // where the right-aligned figure ends
constexpr int kLabelTop = 12;    // the designed line: 12 px high from here
constexpr int kLabelHeight = 12;
constexpr int kFrames = 8;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Frames of the tray animation: a disc with an arrow, its ring turning.
std::vector<QIcon> make_frames() {
  std::vector<QIcon> frames;
  for (int i = 0; i < kFrames; ++i) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 200));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and negative ones run clockwise. Each frame starts the
    // 270-degree arc 45 degrees further on, so eight frames make one full turn.
    p.drawArc(6, 6, 20, 20, -i * 45 * 16, 270 * 16);
    p.drawLine(16, 9, 16, 21);
    p.drawLine(11, 16, 16, 21);
    p.drawLine(21, 16, 16, 21);
    p.end();
    frames.emplace_back(pm);
  }
  return frames;
}

}  // namespace

QFont WindowFont() {
  QFont::insertSubstitutions("宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei"});
  QFont font("宋体");
  font.setPixelSize(12);
  return font;
}

// Input and timers are handled during the wait, so a button click can reach the controller before
// this returns. Zero or less returns at once, without handling events.
void WaitWithEvents(int64_t ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(int(std::min<int64_t>(ms, INT_MAX)), &loop, &QEventLoop::quit);
  loop.exec();
}

UpdateWindow::UpdateWindow(const UpdateContext& context, UpdateController::Options options, bool tray)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint) {
  setFont(WindowFont());
  setFixedSize(429, 82);
  desc_ = new QLabel(QStringLiteral("数据已下载完毕，请选择升级方式！"), this);
  // The designed 12 px line box cuts the CJK fallback font's glyphs (its
  // line is taller): the labels keep the line's middle and grow to fit.
  const int line = std::max(kLabelHeight, QFontMetrics(font()).height());
  // With a 17 px font line the top is 12 + 6 - 8 = 10, so the labels cover 10 to 27 and stay clear
  // of the bar at 29.
  label_top_ = kLabelTop + kLabelHeight / 2 - line / 2;
  label_height_ = line;
  desc_->setGeometry(12, label_top_, 374, label_height_);
  figure_ = new QLabel(QStringLiteral("0/0"), this);
  figure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 29, 408, 16);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  now_ = new QPushButton(QStringLiteral("现在升级"), this);
  now_->setGeometry(250, 50, 80, 25);
  next_ = new QPushButton(QStringLiteral("下次启动升级"), this);
  next_->setGeometry(338, 50, 80, 25);
  hide_ = new QPushButton(QStringLiteral("后台处理"), this);
  hide_->setGeometry(338, 50, 80, 25);
  next_->raise();  // lies over "后台处理" when shown
  setTabOrder(now_, next_);
  setTabOrder(next_, hide_);
  SetFigure("0/0");

  // The centre of the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  // The timer fires once when an event loop next runs, so a step starts from there and not inside
  // the StartTimer() call.
  step_timer_.setSingleShot(true);
  step_timer_.setInterval(0);
  connect(&step_timer_, &QTimer::timeout, this, [this] { controller_->OnTimer(); });
  connect(now_, &QPushButton::clicked, this, [this] { controller_->OnNowClick(); });
  connect(next_, &QPushButton::clicked, this, [this] { controller_->OnNextClick(); });
  connect(hide_, &QPushButton::clicked, this, [this] { controller_->OnHideClick(); });

  if (tray) {
    frames_ = make_frames();
    tray_ = new QSystemTrayIcon(frames_[0], this);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) ShowAndRaise();
    });
    tray_->show();
    connect(&frame_timer_, &QTimer::timeout, this, &UpdateWindow::NextFrame);
    frame_timer_.start(150);
  }

  if (!options.sleeper) options.sleeper = WaitWithEvents;
  // Built last, when the widgets it drives through UpdateView exist. The lambdas above read
  // controller_ only when they fire, so they can be connected before it is set.
  controller_ = std::make_unique<UpdateController>(context, *this, std::move(options));
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::NextFrame() {
  // Runs only from frame_timer_, which is started only with a tray. Without one frames_ is empty,
  // and the modulo would divide by zero.
  frame_ = (frame_ + 1) % frames_.size();
  tray_->setIcon(frames_[frame_]);
}

void UpdateWindow::ShowAtStart() {
  if (!tray_) showMinimized();
}

QPushButton* UpdateWindow::button(UpdateButton which) const {
  QPushButton* now = now_;
  QPushButton* next = next_;
  QPushButton* hide = hide_;
  return ByButton(which, now, next, hide);
}

void UpdateWindow::SetCaption(const std::string& text) {
  setWindowTitle(q(text));
  if (tray_) tray_->setToolTip(q(text));
}

void UpdateWindow::SetDesc(const std::string& text) { desc_->setText(q(text)); }

void UpdateWindow::SetFigure(const std::string& text) {
  // Grows to the left from its right edge, as wide as its text.
  figure_->setText(q(text));
  // A figure 100 px wide starts at 418 - 100 = 318 and leaves the description 318 - 4 - 12 = 302
  // px. At the minimum of 18 px the description keeps its full 374.
  const int width = std::max(18, figure_->fontMetrics().horizontalAdvance(figure_->text()) + 2);
  figure_->setGeometry(kRightEdge - width, label_top_, width, label_height_);
  // A wide figure takes room from the description rather than covering it.
  desc_->setFixedWidth(std::min(374, figure_->x() - 4 - desc_->x()));
}

void UpdateWindow::SetBar(int64_t position, int64_t maximum) {
  // The bar counts in int: sizes beyond that are shifted down together.
  int shift = 0;
  while ((std::max(maximum, position) >> shift) > INT_MAX) ++shift;
  // For a maximum of 3221225472 the shift is 1: the range becomes 1610612736, and position
  // 1073741824 becomes 536870912, still a third. Positions outside the range are clamped. A
  // maximum of 0 gives the range 0 to 0, which Qt shows as a busy bar.
  const int max = int(std::max<int64_t>(0, maximum) >> shift);
  bar_->setRange(0, max);
  bar_->setValue(int(std::clamp<int64_t>(position >> shift, 0, max)));
}

void UpdateWindow::SetButtonVisible(UpdateButton which, bool visible) { button(which)->setVisible(visible); }

void UpdateWindow::SetButtonCaption(UpdateButton which, const std::string& text) { button(which)->setText(q(text)); }

void UpdateWindow::ShowAndRaise() {
  showNormal();
  raise();
  activateWindow();
}

void UpdateWindow::HideWindow() {
  if (tray_) {
    hide();
  } else {
    showMinimized();
  }
}

void UpdateWindow::AwaitUser() {
  // Qt counts a minimised window as visible, so one that is already in the task bar is left as it
  // is.
  if (!tray_ && !isVisible()) showMinimized();
}

bool UpdateWindow::AskYesNo(const std::string& title, const std::string& text) {
  return QMessageBox::question(this, q(title), q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void UpdateWindow::StartTimer() { step_timer_.start(); }

void UpdateWindow::Close() {
  step_timer_.stop();
  close();
}

void UpdateWindow::ProcessMessages() { QCoreApplication::processEvents(); }

// Close() comes through here as well as the window manager's request, so both need the
// controller's consent. The tray icon is hidden before closed() is emitted, as the receiver may
// end the program.
void UpdateWindow::closeEvent(QCloseEvent* event) {
  if (!controller_->CanClose()) {
    event->ignore();
    return;
  }
  event->accept();
  if (tray_) tray_->hide();
  emit closed();
}

}  // namespace updater
