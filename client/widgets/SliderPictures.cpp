/*
 * Paints the slider's default pictures with QPainter on transparent images. Track and Fill share
 * one groove routine and differ in their colours, so they line up when one is drawn over the
 * other; Thumb paints a shaded disc.
 */
#include "client/widgets/SliderPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace client::slider_pictures {

namespace {

const QColor kLevel(0x2f, 0x8f, 0xd8);

QImage blank(int width, int height) {
  // At least one pixel wide: a zero-width image would be null and could not be painted on.
  QImage img(std::max(1, width), height, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

QImage groove(int width, const QColor& top, const QColor& bottom, const QColor& edge) {
  QImage img = blank(width, kTrackHeight);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, kTrackHeight);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(QPen(edge, 1));
  p.setBrush(g);
  // Insetting by half a pixel puts the 1-pixel outline on whole pixels; at width 80 it runs from
  // 0.5 to 79.5.
  p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1.0, kTrackHeight - 1.0), 2.5, 2.5);
  return img;
}

}  // namespace

QImage Track(int width) { return groove(width, QColor(0xb8, 0xb8, 0xb8), QColor(0xe4, 0xe4, 0xe4), QColor(0x8c, 0x8c, 0x8c)); }

QImage Fill(int width) { return groove(width, kLevel.lighter(130), kLevel, kLevel.darker(140)); }

QImage Thumb(bool hot) {
  QImage img = blank(kThumbSize, kThumbSize);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(kThumbSize * 0.38, kThumbSize * 0.32), kThumbSize * 0.7);
  g.setColorAt(0, Qt::white);
  g.setColorAt(1, hot ? QColor(0xd6, 0xea, 0xfa) : QColor(0xc8, 0xc8, 0xc8));
  p.setBrush(g);
  p.setPen(QPen(hot ? kLevel : QColor(0x70, 0x70, 0x70), hot ? 1.5 : 1.0));
  p.drawEllipse(QRectF(1, 1, kThumbSize - 2, kThumbSize - 2));
  return img;
}

}  // namespace client::slider_pictures
