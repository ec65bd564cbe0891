#include "client/room/chat/AnnouncementFrame.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "client/room/chat/ChatInput.h"

namespace client::room {
namespace {

QFont TitleFont() {
  QFont font;
  font.setPixelSize(16);
  return font;
}

}  // namespace

ScrollingText::ScrollingText(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("astTitle"));
  setFont(TitleFont());
  timer_.setInterval(kDefaultInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

void ScrollingText::SetLines(const QStringList& lines) {
  lines_ = lines;
  rendered_height_ = -1;
  offset_ = 0;
  UpdateRunning();
  update();
}

namespace {
// A line longer than the box wraps (anywhere: a title of CJK text or one long
// word), so that nothing is cut off at the right edge.
constexpr int kLineFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
}  // namespace

int ScrollingText::LineHeight(const QString& line) const {
  const int width = std::max(1, this->width());
  return std::max(fontMetrics().lineSpacing(),
                  fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), kLineFlags, line).height());
}

int ScrollingText::TextHeight() const {
  int height = 0;
  for (const QString& line : lines_) height += LineHeight(line);
  return height;
}

void ScrollingText::DrawLines(QPainter& painter, int top) const {
  painter.setPen(Qt::red);
  painter.setFont(font());
  int y = top;
  for (const QString& line : lines_) {
    const int line_height = LineHeight(line);
    painter.drawText(QRect(0, y, width(), line_height), kLineFlags, line);
    y += line_height;
  }
}

const QPixmap& ScrollingText::Rendered() {
  const qreal ratio = devicePixelRatioF();
  if (rendered_height_ >= 0 && rendered_.devicePixelRatio() == ratio) return rendered_;
  rendered_height_ = TextHeight();
  rendered_ = QPixmap();
  // A text too tall for one picture is drawn line by line at each step.
  if (rendered_height_ * ratio > kMaxPictureHeight) return rendered_;
  rendered_ = QPixmap(QSize(std::max(1, width()), std::max(1, rendered_height_)) * ratio);
  rendered_.setDevicePixelRatio(ratio);
  rendered_.fill(Qt::transparent);
  QPainter painter(&rendered_);
  DrawLines(painter, 0);
  return rendered_;
}

void ScrollingText::step() {
  ++offset_;
  if (rendered_height_ < 0) Rendered();
  // Gone at the top: come in again from the bottom.
  if (offset_ > height() + rendered_height_) offset_ = 0;
  update();
}

void ScrollingText::UpdateRunning() {
  const bool run = !lines_.isEmpty() && isVisible() && !hovered_;
  if (run && !timer_.isActive()) timer_.start();
  if (!run) timer_.stop();
}

void ScrollingText::paintEvent(QPaintEvent*) {
  if (lines_.isEmpty()) return;
  const QPixmap& rendered = Rendered();
  QPainter painter(this);
  if (rendered.isNull()) {
    DrawLines(painter, height() - offset_);
  } else {
    painter.drawPixmap(0, height() - offset_, rendered);
  }
}

void ScrollingText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rendered_height_ = -1;
}

void ScrollingText::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) rendered_height_ = -1;
}

void ScrollingText::enterEvent(QEnterEvent*) {
  hovered_ = true;
  UpdateRunning();
}

void ScrollingText::leaveEvent(QEvent*) {
  hovered_ = false;
  UpdateRunning();
}

void ScrollingText::showEvent(QShowEvent*) { UpdateRunning(); }
void ScrollingText::hideEvent(QHideEvent*) { UpdateRunning(); }

void ScrollingText::mouseDoubleClickEvent(QMouseEvent*) {
  if (on_double_click_) on_double_click_();
}

AnnouncementFrame::AnnouncementFrame(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(3, 3, 3, 3);
  title_ = new ScrollingText(this);
  column->addWidget(title_);

  // The editor lies over the text, the frame's width.
  edit_panel_ = new QWidget(this);
  edit_panel_->setObjectName(QStringLiteral("pnlEdit"));
  edit_panel_->setAutoFillBackground(true);
  auto* edit_column = new QVBoxLayout(edit_panel_);
  edit_column->setContentsMargins(0, 0, 0, 0);
  memo_ = new QPlainTextEdit(edit_panel_);
  memo_->setObjectName(QStringLiteral("mmoEdit"));
  memo_->setFont(TitleFont());
  QPalette palette = memo_->palette();
  palette.setColor(QPalette::Text, Qt::red);
  memo_->setPalette(palette);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_column->addWidget(memo_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(QStringLiteral("确定"), edit_panel_);
  ok_->setObjectName(QStringLiteral("btnOK"));
  cancel_ = new QPushButton(QStringLiteral("取消"), edit_panel_);
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  edit_column->addLayout(buttons);
  edit_panel_->hide();

  title_->SetOnDoubleClick([this] { OpenEditor(); });
  connect(cancel_, &QPushButton::clicked, edit_panel_, &QWidget::hide);
  connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
}

void AnnouncementFrame::ShowRoomTitle(const QString& title) {
  QStringList lines = title.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  title_->SetLines(lines);
}

void AnnouncementFrame::ClearView() {
  title_->SetLines({});
  edit_panel_->hide();
}

void AnnouncementFrame::OpenEditor() {
  if (!check_ || !check_()) {
    edit_panel_->hide();
    return;
  }
  edit_panel_->setGeometry(0, 0, width(), height());
  memo_->setPlainText(title_->Lines().join(u'\n'));
  edit_panel_->show();
  edit_panel_->raise();
  // What the user types next is the new announcement.
  memo_->setFocus(Qt::OtherFocusReason);
}

void AnnouncementFrame::Confirm() {
  const QString memo = memo_->toPlainText();
  const std::u16string text = JoinMemoLines(
      std::u16string_view(reinterpret_cast<const char16_t*>(memo.utf16()), static_cast<size_t>(memo.size())));
  edit_panel_->hide();
  if (send_) send_(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), 1);
}

void AnnouncementFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (edit_panel_->isVisible()) edit_panel_->setGeometry(0, 0, width(), height());
}

}  // namespace client::room
