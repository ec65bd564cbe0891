/*
 * Draws the scrolling prize strip and drives its model from real time. The model holds positions
 * and deadlines but no timer: Schedule arms a single-shot timer for the model's next deadline,
 * Advance runs what is due and schedules again, and the model's repaint callback leads to
 * paintEvent. The bonus window adds buttons that step the model, a shake that pauses it, and a
 * callback that empties and hides the strip at the end of the list.
 */
#include "client/room/gifts/effects/BonusWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

namespace client::room {

namespace {

constexpr int kStripWidth = 550;
constexpr int kStripHeight = 28;
constexpr int kScrollerWidth = 510;
constexpr int kButtonsX = 518;
constexpr int kButtonsWidth = 31;

}  // namespace

// A prize part's font_index is a position in this list, so changing the order changes how the
// parts look.
std::vector<PrizeFontLabel> BonusFontLabels() {
  std::vector<PrizeFontLabel> labels;
  for (int i = 0; i < 6; ++i) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    font.setBold(i == 2 || i == 5);
    labels.push_back({font, i < 2 ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF8, 0x00, 0x31)});
  }
  return labels;
}

PrizeScroller::PrizeScroller(PrizeScrollModel::Options options, std::vector<PrizeLine> lines, QWidget* parent)
    : QWidget(parent) {
  // Started just before the model is built with time 0, so clock_.elapsed() and the model's
  // deadlines count from the same zero.
  clock_.start();
  model_ = std::make_unique<PrizeScrollModel>(options, std::move(lines), 0);
  model_->SetOnRepaint([this] { update(); });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
  resize(options.width, options.height);
  Schedule();
}

void PrizeScroller::Advance() {
  model_->AdvanceTo(clock_.elapsed());
  Schedule();
}

void PrizeScroller::Schedule() {
  const std::optional<int64_t> due = model_->NextDue();
  // No deadline means the model rests: the timer stays off until another Advance finds one.
  if (!due) return timer_.stop();
  // A deadline of 3000 at 2970 elapsed gives a 30 ms timer; one already past gives 0, never a
  // negative interval.
  timer_.start(static_cast<int>(std::max<int64_t>(*due - clock_.elapsed(), 0)));
}

void PrizeScroller::Clear() {
  // The model keeps its pending deadline here; in the strip's upward layout its next tick finds no
  // lines and stops the animation.
  model_->Clear();
  pictures_.clear();
  update();
}

const QImage& PrizeScroller::Picture(const std::string& file) {
  auto it = pictures_.find(file);
  // A file that fails to load is kept as a null image, so it is not read from disk again at each
  // repaint. The returned reference holds until Clear, as map entries do not move.
  if (it == pictures_.end()) it = pictures_.emplace(file, QImage(QString::fromStdString(file))).first;
  return it->second;
}

void PrizeScroller::paintEvent(QPaintEvent* /*event*/) {
  // Qt's backing store already buffers the strip.
  QPainter p(this);
  const PrizeScrollModel& m = *model_;
  const PrizeScrollModel::Span span = m.VisibleLines();
  const int item_height = m.options().item_height;
  for (int32_t k = span.first; k <= span.last; ++k) {
    const int y = m.draw_top() + (k - span.first) * item_height;
    int x = m.draw_left();
    const PrizeLine& line = m.line(k);
    for (size_t part_at = 0; part_at < line.parts.size(); ++part_at) {
      const PrizePart& part = line.parts[part_at];
      // An index outside the font list, or an empty list before SetFonts, falls back to the
      // widget's own font and text colour.
      const bool in_range = part.font_index >= 0 && static_cast<size_t>(part.font_index) < fonts_.size();
      const QFont font = in_range ? fonts_[static_cast<size_t>(part.font_index)].font : this->font();
      const QColor color = in_range ? fonts_[static_cast<size_t>(part.font_index)].color : palette().color(QPalette::WindowText);
      // The first part is the line's number, measured anew.
      const QString text = part_at == 0 ? QString::fromStdU16String(m.LineNumberText(k))
                                        : QString::fromStdU16String(part.text);
      int width = part.width;
      // The part's stored width does not follow the number text, which grows from "9. " to "10. ".
      if (part_at == 0) width = QFontMetrics(font).horizontalAdvance(text);
      // A count of zero or less still draws the part once, as the model's width sum assumes.
      for (int n = 0; n < std::max<int>(part.count, 1); ++n) {
        const QRect r(x, y, width, part.height > 0 ? part.height : item_height);
        // Parts beyond either edge are not drawn, but x still moves on so that later parts keep
        // their places.
        if (r.right() >= 0 && r.left() < this->width()) {
          if (part.kind == PrizePart::Kind::Text) {
            p.setFont(font);
            p.setPen(QColor(0, 0, 0, 90));  // the shadow
            p.drawText(r.translated(1, 1), Qt::AlignCenter, text);
            p.setPen(color);
            p.drawText(r, Qt::AlignCenter, text);
          } else {
            const QImage& picture = Picture(part.picture);
            if (!picture.isNull()) p.drawImage(r, picture);
          }
        }
        x += width + m.options().spacing;
      }
    }
  }
}

BonusWindow::BonusWindow(std::vector<PrizeLine> lines, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setFixedSize(kStripWidth, kStripHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xD6));
  setPalette(pal);
  PrizeScrollModel::Options o;
  o.layout = PrizeLayout::roUp;
  o.item_height = kStripHeight;
  o.wait_ms = 3000;
  o.step = 1;
  o.fast_step = 5;
  o.delay_ms = 30;
  o.spacing = 3;
  o.width = kScrollerWidth;
  o.height = kStripHeight;
  scroller_ = new PrizeScroller(o, std::move(lines), this);
  scroller_->setGeometry(0, 0, kScrollerWidth, kStripHeight);
  scroller_->SetFonts(BonusFontLabels());
  scroller_->model().SetMaxCount(600);
  scroller_->model().SetOnEndLoop([this] { ClearAndHide(); });
  // The scroller covers most of the strip and would receive the presses there; the filter hands
  // them to the window so that it can be dragged by them.
  scroller_->installEventFilter(this);
  up_ = new QPushButton(QStringLiteral("▲"), this);
  up_->setGeometry(kButtonsX, 0, kButtonsWidth, kStripHeight / 2);
  down_ = new QPushButton(QStringLiteral("▼"), this);
  down_->setGeometry(kButtonsX, kStripHeight / 2, kButtonsWidth, kStripHeight / 2);
  connect(up_, &QPushButton::clicked, this, [this] {
    scroller_->model().PriorItem();
    // Stepping changes the model's deadlines but not the widget's timer; Advance brings the timer
    // into line, otherwise a resting strip would not start again.
    scroller_->Advance();
  });
  connect(down_, &QPushButton::clicked, this, [this] {
    scroller_->model().NextItem();
    scroller_->Advance();
  });
  shake_timer_.setInterval(ShakeOrbit::kIntervalMs);
  connect(&shake_timer_, &QTimer::timeout, this, [this] { ShakeTick(); });
}

void BonusWindow::ClearAndHide() {
  scroller_->Clear();
  hide();
}

void BonusWindow::StartShake(int32_t rounds) {
  shake_clock_.start();
  // The orbit starts at time 0 because shake_clock_ was restarted just above, and it takes the
  // window's present position as the place to return to.
  shake_.emplace(ShakeOrbit::Point{x(), y()}, rounds, 0);
  scroller_->model().SetPauseAnimate(true);
  shake_timer_.start();
}

void BonusWindow::ShakeTick() {
  if (!shake_) return;
  const ShakeOrbit::Step step = shake_->OnTimer(shake_clock_.elapsed());
  // The move comes before the check for the end, because the last step carries the starting
  // position and puts the window back.
  move(step.position.x, step.position.y);
  if (step.done) {
    shake_timer_.stop();
    shake_.reset();
    scroller_->model().SetPauseAnimate(false);
  }
}

bool BonusWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroller_ && event->type() == QEvent::MouseButtonPress) {
    mousePressEvent(static_cast<QMouseEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void BonusWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The handle is null until the window has a native window, and then there is nothing to drag.
    if (QWindow* w = windowHandle()) w->startSystemMove();
  }
}

}  // namespace client::room
