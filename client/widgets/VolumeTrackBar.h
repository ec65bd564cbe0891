#pragma once

// The picture-skinned slider of every volume control: a track, the part of
// it filled up to the thumb's centre, and a thumb (ThumbImage) that the
// mouse drags. 80 x 12 by default. Its own pictures (SliderPictures) serve
// until a caller sets others; a track picture of the caller's fixes the
// slider's width, the thumb's picture its height.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "client/base/SliderRange.h"
#include "client/widgets/ThumbImage.h"

namespace client {

class VolumeTrackBar : public QWidget {
  Q_OBJECT

 public:
  explicit VolumeTrackBar(QWidget* parent = nullptr);

  // All three go through the one range update of SliderRange.
  int64_t MinValue() const { return range_.Min(); }
  int64_t MaxValue() const { return range_.Max(); }
  int64_t Value() const { return range_.Value(); }
  void SetMinValue(int64_t value);
  void SetMaxValue(int64_t value);
  void SetValue(int64_t value);

  // Null pictures bring the slider's own back.
  void SetPictureBackGround(const QImage& picture);
  void SetPicturePostion(const QImage& picture);
  void SetPictureThumbNormal(const QImage& picture);
  void SetPictureThumbHot(const QImage& picture);

  // The thumb's hint.
  QString ToolTip() const { return thumb_->toolTip(); }
  void SetToolTip(const QString& text) { thumb_->setToolTip(text); }

  // True: the parent shows through the pictures' alpha; false: Color() is
  // painted first.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  ThumbImage* Thumb() const { return thumb_; }
  const SliderRange& Range() const { return range_; }

 signals:
  // The value changed, by the user or through SetValue / the range.
  void changed();
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply(bool changed_value);
  void relayout();
  // Places the thumb from the value (after a range or size change).
  void place_thumb();
  // Moves the thumb where the range has it (after mouse input, which keeps
  // the pixel the user chose).
  void move_thumb();
  void apply_hot();
  QImage track_picture() const;
  QImage fill_picture() const;

  SliderRange range_;
  ThumbImage* thumb_;
  QImage background_;  // the caller's; null: our own at the current width
  QImage position_;
  QImage thumb_normal_;
  QImage thumb_hot_;
  bool transparent_ = true;
  QColor color_;
  bool pressed_ = false;
};

using TVolumeTrackBar = VolumeTrackBar;

}  // namespace client
