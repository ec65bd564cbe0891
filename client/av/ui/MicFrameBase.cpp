#include "client/av/ui/MicFrameBase.h"

#include <QEnterEvent>
#include <QMovie>

namespace av {

MicFrameBase::MicFrameBase(QWidget* parent) : QWidget(parent) { countdown_.setInterval(1000); }

MicFrameBase::~MicFrameBase() { countdown_.stop(); }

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
