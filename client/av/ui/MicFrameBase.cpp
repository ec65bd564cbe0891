#include "client/av/ui/MicFrameBase.h"

#include <QEnterEvent>
#include <QMovie>

#include "client/widgets/PngButton.h"

namespace av {

MicFrameBase::MicFrameBase(QWidget* parent) : QWidget(parent) { countdown_.setInterval(1000); }

MicFrameBase::~MicFrameBase() { countdown_.stop(); }

MicFrameBase::TitleBar MicFrameBase::make_title_bar(int level_size) {
  setAttribute(Qt::WA_Hover);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
  setPalette(pal);
  setAutoFillBackground(true);

  TitleBar bar{};
  bar.panel = new QWidget(this);
  bar.level = new QLabel(bar.panel);
  bar.level->setGeometry(4, 4, level_size, level_size);
  bar.level->setScaledContents(true);
  bar.nick = new QLabel(bar.panel);
  bar.nick->setTextFormat(Qt::PlainText);
  bar.nick->setCursor(Qt::PointingHandCursor);
  bar.time = new QLabel(QStringLiteral("00:00"), bar.panel);
  bar.time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar.time->hide();
  return bar;
}

client::TPNGButton* MicFrameBase::make_caption_button(QWidget* parent, std::u16string_view caption, int size) {
  auto* b = new client::TPNGButton(parent);
  b->SetCaption(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
  b->SetShowCaption(true);
  b->SetButtonLayout(client::TPNGButtonLayout::pbsImageCenter);
  b->resize(size, size);
  return b;
}

void MicFrameBase::set_level_picture(QLabel* label, const std::filesystem::path& file) {
  if (file == levelFile_) return;
  levelFile_ = file;
  delete levelMovie_;
  levelMovie_ = nullptr;
  label->clear();
  if (levelFile_.empty()) return;
  levelMovie_ = new QMovie(QString::fromStdString(levelFile_.string()), QByteArray(), label);
  label->setMovie(levelMovie_);
  if (isVisible()) levelMovie_->start();
}

void MicFrameBase::update_timer() {
  const bool run = countdown_running() && isVisible();
  if (run && !countdown_.isActive()) countdown_.start();
  if (!run) countdown_.stop();
}

void MicFrameBase::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  hovered_ = true;
  if (frame_is_private()) bottom_bar()->show();
}

void MicFrameBase::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hovered_ = false;
  if (frame_is_private()) bottom_bar()->hide();
}

void MicFrameBase::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (levelMovie_) levelMovie_->start();
  update_timer();
}

void MicFrameBase::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (levelMovie_) levelMovie_->stop();
  update_timer();
}

void MicFrameBase::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layout_parts();
}

}  // namespace av
