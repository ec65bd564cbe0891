#include "client/av/ui/VideoDisplay.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>

namespace av {

VideoDisplay::VideoDisplay(QWidget* host, VideoDisplayModel& model) : host_(host), model_(model) {
  picture_.reserve(VideoDisplayModel::kPictureBytes);
  model_.SetOnUpdate([host = QPointer<QWidget>(host)] {
    // From any thread: only queue the repaint, of the host's own rect. The
    // slot is named, so nothing of ours travels with the posted call: a
    // posted functor would be made on the capture thread and read on the UI
    // thread with only Qt's queue between them, which no lock of ours orders.
    if (host) QMetaObject::invokeMethod(host.data(), "update", Qt::QueuedConnection);
  });
  host_changed();
}

VideoDisplay::~VideoDisplay() { model_.SetOnUpdate(nullptr); }

void VideoDisplay::host_changed() {
  if (!host_) return;
  model_.SetHost(host_->width(), host_->height(), host_->isVisible());
  model_.SetTerminating(QCoreApplication::closingDown());
}

void VideoDisplay::reload_backgrounds() {
  const auto b = model_.backgrounds();
  if (b.generation == generation_) return;
  generation_ = b.generation;
  // A file that does not load leaves its picture as it was, as before.
  const auto load = [](const std::u16string& name, QImage& into) {
    if (name.empty()) return;
    QImage img(QString::fromStdU16String(name));
    if (!img.isNull()) into = img.convertToFormat(QImage::Format_RGB888);
  };
  load(b.normal, normal_);
  load(b.closed, closed_);
  load(b.mic, mic_);
}

void VideoDisplay::paint(QPainter& p) {
  if (!host_) return;
  reload_backgrounds();
  const QRect all(0, 0, host_->width(), host_->height());
  if (all.isEmpty()) return;
  const auto plan = model_.TakePaint(all.height(), !mic_.isNull(), picture_);
  switch (plan.draw) {
    case VideoDisplayModel::Draw::Picture: {
      const QImage img(picture_.data(), VideoDisplayModel::kWidth, VideoDisplayModel::kHeight,
                       VideoDisplayModel::kWidth * 3, QImage::Format_BGR888);
      // Rows come bottom-up: draw upside down.
      p.save();
      p.translate(0, all.height());
      p.scale(1, -1);
      p.drawImage(all, img);
      p.restore();
      break;
    }
    case VideoDisplayModel::Draw::Normal:
      if (normal_.isNull()) {
        p.fillRect(all, Qt::black);
      } else {
        p.drawImage(all, normal_);
      }
      break;
    case VideoDisplayModel::Draw::Closed:
      if (closed_.isNull()) {
        p.fillRect(all, Qt::black);
      } else {
        p.drawImage(all, closed_);
      }
      break;
    case VideoDisplayModel::Draw::Nothing:
      p.fillRect(all, Qt::black);
      break;
  }
  for (const auto& b : plan.bars) {
    p.drawImage(QRect(b.x, b.top, 3, b.height), mic_, QRect(0, b.src_row, 3, b.src_height));
  }
}

}  // namespace av
