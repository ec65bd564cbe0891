/*
 * Draws a picture button and turns mouse and enable events into its state. The picture, caption,
 * colour and placement are worked out on demand from state_, down_ and used_down_image_, so
 * setters only store a value, then re-measure or repaint where it matters. PlacePngButton serves
 * both adjust_size and paintEvent, which keeps measuring and drawing in agreement. The one derived
 * value kept is disabled_cache_, which has to follow the picture set in use.
 */
#include "client/widgets/PngButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace client {

PngButtonPlacement PlacePngButton(int w, int h, QSize image, QSize text, TPNGButtonLayout layout,
                                  TPNGButtonState state, bool pressed, bool is_flat) {
  const int iw = image.width(), ih = image.height(), tw = text.width(), th = text.height();
  // Both start centred on both axes; each case below replaces only the axis along which picture
  // and caption are stacked.
  PngButtonPlacement p{{(w - iw) / 2, (h - ih) / 2}, {(w - tw) / 2, (h - th) / 2}};
  switch (layout) {
    case TPNGButtonLayout::pbsImageAbove: {
      // With h 40, a picture 20 high and text 10 high, d is 9 / 2 = 4: the picture goes to y 4 and
      // the text to 4 + 20 - 2 = 22. Pressed and not flat, the picture goes to 3 and the text to
      // 20, since o counts once for the picture and twice for the text.
      const int d = (h - ih - th - 1) / 2;
      const int o = pressed && !is_flat ? 1 : 0;
      p.image.setY(d - o);
      p.text.setY(p.image.y() + ih - 2 - o);
      break;
    }
    case TPNGButtonLayout::pbsImageBellow:
      p.text.setY((h - ih - th - 2) / 2);
      p.image.setY(p.text.y() + th + 2);
      break;
    case TPNGButtonLayout::pbsImageLeft:
      // The pair is centred as one block with a gap of 4: for w 100, a picture 20 wide and text 30
      // wide, the picture starts at 23 and the text at 47.
      p.image.setX((w - iw - tw - 4) / 2);
      p.text.setX(p.image.x() + iw + 4);
      break;
    case TPNGButtonLayout::pbsImageRight:
      p.text.setX((w - iw - tw - 4) / 2);
      p.image.setX(p.text.x() + tw + 4);
      break;
    case TPNGButtonLayout::pbsImageCenter:
      break;
  }
  // Hovering lifts the finished placement by one pixel up and left, whatever the layout.
  if (!is_flat && state == TPNGButtonState::pbsOver) {
    p.image -= QPoint(1, 1);
    p.text -= QPoint(1, 1);
  }
  return p;
}

QImage FadedCopy(const QImage& source) {
  if (source.isNull()) return {};
  // This must be read from the source, because the conversion below replaces the palette format.
  const bool palette = source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono ||
                       source.format() == QImage::Format_MonoLSB;
  QImage out = source.convertToFormat(QImage::Format_ARGB32);
  if (palette) return out;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    // ARGB32 is not premultiplied, so the colour channels stay as they are while alpha drops, for
    // example from 255 to 85.
    for (int x = 0; x < out.width(); ++x)
      row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) / 3);
  }
  return out;
}

TPNGButton::TPNGButton(QWidget* parent) : QWidget(parent) {
  resize(16, 16);
  // The frame and caption colours are read from the palette once, here; the disabled caption
  // colour is looked up at each use.
  fram_color_ = palette().color(QPalette::Dark);
  const QColor text = palette().color(QPalette::WindowText);
  for (auto& c : font_colors_) c = text;
}

TPNGButton::~TPNGButton() = default;

void TPNGButton::set_image(int index, const QImage& picture) {
  // A deep copy, so an image built over a caller's buffer does not depend on that buffer later.
  images_[index] = picture.copy();
  // Only the set in use matters for the cache. A picture given to the other set is picked up when
  // SetDown or SetUsedDownImage switches sets.
  const bool up_refresh = (index == 0 || index == 3) && !use_down_set();
  const bool down_refresh = (index == 4 || index == 7) && use_down_set();
  if (up_refresh || down_refresh) rebuild_disabled_cache();
  adjust_size();
  update();
}

// Prefers the set's own disabled picture, unfaded. Otherwise it fades the first picture present
// among normal, over and down: for the down set it tries index 7, then 4, 5 and 6. With none of
// them the cache stays null.
void TPNGButton::rebuild_disabled_cache() {
  const int set = use_down_set() ? 4 : 0;
  if (!images_[set + 3].isNull()) {
    disabled_cache_ = images_[set + 3];
    return;
  }
  disabled_cache_ = QImage();
  for (int i = 0; i < 3; ++i) {
    if (!images_[set + i].isNull()) {
      disabled_cache_ = FadedCopy(images_[set + i]);
      return;
    }
  }
}

void TPNGButton::SetUsedDownImage(bool v) {
  if (v == used_down_image_) return;
  // The set in use depends on two flags, so it is compared before and after the change; switching
  // this flag while the button is up changes no picture.
  const bool was_down_set = use_down_set();
  used_down_image_ = v;
  if (was_down_set != use_down_set()) rebuild_disabled_cache();
  adjust_size();
  update();
}

void TPNGButton::raise_change_down() {
  if (!OnChangeDown) return;
  try {
    OnChangeDown(this);
  } catch (...) {
    // A handler's failure must not leave the button half-toggled.
  }
}

void TPNGButton::release_group() {
  if (!parentWidget()) return;
  // Only direct children of the same parent form a group. SetDown(false) never calls back into
  // release_group, so there is no recursion.
  for (QObject* child : parentWidget()->children()) {
    auto* other = qobject_cast<TPNGButton*>(child);
    // Compared by identity: run-time buttons often have no name at all.
    if (other && other != this && other->group_index_ == group_index_) other->SetDown(false);
  }
}

void TPNGButton::SetDown(bool v) {
  if (v != down_) {
    const bool was_down_set = use_down_set();
    // down_ has to change before adjust_size, which measures the caption that the new state
    // selects.
    down_ = v;
    if (was_down_set != use_down_set()) rebuild_disabled_cache();
    adjust_size();
    update();
    if (group_index_ == -1) raise_change_down();
  }
  // Outside the change test on purpose of effect: setting a button that is already down still
  // releases its siblings.
  if (group_index_ > 0 && v) release_group();
}

void TPNGButton::SetCaption(const QString& v) {
  if (v == caption_) return;
  caption_ = v;
  adjust_size();
  update();
}

void TPNGButton::SetDownCaption(const QString& v) {
  if (v == down_caption_) return;
  down_caption_ = v;
  adjust_size();
  update();
}

void TPNGButton::SetShowCaption(bool v) {
  if (v == show_caption_) return;
  show_caption_ = v;
  adjust_size();
  update();
}

void TPNGButton::SetButtonStyle(TPNGButtonStyle v) {
  if (v == button_style_) return;
  button_style_ = v;
  update();
}

void TPNGButton::SetButtonLayout(TPNGButtonLayout v) {
  if (v == button_layout_) return;
  button_layout_ = v;
  adjust_size();
  update();
}

void TPNGButton::SetIsFlat(bool v) {
  if (v == is_flat_) return;
  is_flat_ = v;
  update();
}

void TPNGButton::SetFramColor(const QColor& v) {
  if (v == fram_color_) return;
  fram_color_ = v;
  update();
}

void TPNGButton::SetPngStyle(TPngStyle v) {
  if (v == png_style_) return;
  png_style_ = v;
  update();
}

void TPNGButton::SetPngIndex(int v) {
  if (v == png_index_) return;
  png_index_ = v;
  update();
}

void TPNGButton::SetTextOrientation(TTextOrientation v) {
  if (v == text_orientation_) return;
  text_orientation_ = v;
  adjust_size();
  update();
}

void TPNGButton::set_font_color(int index, const QColor& c) {
  if (c == font_colors_[index]) return;
  font_colors_[index] = c;
  update();
}

void TPNGButton::set_margin(int index, int v) {
  if (v == margins_[index]) return;
  margins_[index] = v;
  adjust_size();
  update();
}

void TPNGButton::SetAutoSize(bool v) {
  if (v == auto_size_) return;
  auto_size_ = v;
  adjust_size();
  update();
}

const QImage& TPNGButton::CurrentPicture() {
  // The double remainder brings any index into 0..7, negative ones included: 9 gives 1, and -1
  // gives -1 + 8 = 7.
  if (png_style_ == TPngStyle::psImage) return images_[((png_index_ % 8) + 8) % 8];
  const int set = use_down_set() ? 4 : 0;
  if (state_ == TPNGButtonState::pbsDisabled) {
    // The cache may still be null here, which is why this getter is not const.
    if (disabled_cache_.isNull()) rebuild_disabled_cache();
    return disabled_cache_;
  }
  // Pressed wins over hovering, and a missing picture for either falls through to the set's normal
  // one.
  if (pressed() && !images_[set + 2].isNull()) return images_[set + 2];
  if (state_ == TPNGButtonState::pbsOver && !images_[set + 1].isNull() && isEnabled()) return images_[set + 1];
  return images_[set];
}

QString TPNGButton::CurrentCaption() const {
  if (use_down_set() && !down_caption_.isEmpty()) return down_caption_;
  return caption_;
}

QColor TPNGButton::CurrentTextColor() const {
  if (state_ == TPNGButtonState::pbsDisabled) return palette().color(QPalette::Disabled, QPalette::WindowText);
  // A button held down keeps the down colour even while the mouse is over it.
  if (down_) return font_colors_[2];
  switch (state_) {
    case TPNGButtonState::pbsOver:
      return font_colors_[1];
    case TPNGButtonState::pbsDown:
      return font_colors_[2];
    default:
      return font_colors_[0];
  }
}

QSize TPNGButton::caption_size() const {
  const QString text = CurrentCaption();
  // A zero size tells PlacePngButton that there is no caption; its fixed gaps still apply.
  if (!show_caption_ || text.isEmpty()) return {0, 0};
  return fontMetrics().size(Qt::TextSingleLine, text);
}

QSize TPNGButton::vertical_cell() const {
  // One full-width character sets the cell for every character of a vertical caption, so sizing
  // and painting step by the same height.
  return fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, QStringLiteral("我")).size();
}

PngButtonPlacement TPNGButton::CurrentPlacement() {
  return PlacePngButton(width(), height(), CurrentPicture().size(), caption_size(), button_layout_, state_,
                        pressed(), is_flat_);
}

// Sizing follows the properties, never the painting: a resize from inside
// paintEvent would schedule another paint.
void TPNGButton::adjust_size() {
  if (!auto_size_ || !show_caption_) return;
  const QString text = CurrentCaption();
  if (text.isEmpty()) return;
  if (text_orientation_ == TTextOrientation::toVertical) {
    // Counts code points, not UTF-16 units, so a surrogate pair takes one cell, as in paintEvent.
    // Three characters in cells 16 high with margins of 2 give 52.
    const int chars = static_cast<int>(text.toUcs4().size());
    resize(width(), vertical_cell().height() * chars + margins_[0] + margins_[3]);
    return;
  }
  // Widening moves a centred caption right by half the added width, so the
  // width the painting used to grow into over successive paints is reached
  // here at once (the gap halves at each step).
  for (int step = 0; step < 64; ++step) {
    // With width 16, no picture, a centred caption 40 wide and no margins, the widths run 16, 28,
    // 34, 37, 39, 40. The step limit also ends the loop when a maximum width keeps resize from
    // taking effect.
    const auto place = CurrentPlacement();
    const int right = place.text.x() + margins_[1] + caption_size().width() + margins_[2];
    if (width() >= right) break;
    resize(right, height());
  }
}

void TPNGButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const bool hot = state_ == TPNGButtonState::pbsOver;
  // A flat button shows its edge only while hovered or pressed: light above and dark below looks
  // raised, and pressing swaps the two.
  if (button_style_ == TPNGButtonStyle::pbsFlat && isEnabled()) {
    if (pressed() || hot) {
      const QColor shadow = palette().color(QPalette::Dark);
      const QColor light = palette().color(QPalette::Light);
      const QColor top_left = pressed() ? shadow : light;
      const QColor bottom_right = pressed() ? light : shadow;
      p.setPen(top_left);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(bottom_right);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
  } else if (button_style_ == TPNGButtonStyle::pbsDefault) {
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state |= pressed() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
  } else if (button_style_ == TPNGButtonStyle::pbsNoFrame && is_flat_ && flat_frame_visibled_ &&
             (hot || state_ == TPNGButtonState::pbsDown)) {
    p.setPen(fram_color_);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // to keep the right and bottom edges inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

  const QImage& picture = CurrentPicture();
  const auto place = CurrentPlacement();
  if (!picture.isNull()) p.drawImage(place.image, picture);

  const QString text = CurrentCaption();
  if (!show_caption_ || text.isEmpty()) return;
  p.setPen(CurrentTextColor());
  p.setFont(font());
  if (text_orientation_ == TTextOrientation::toHorizontal) {
    // The left and top margins shift the caption here; the right margin counts only in
    // adjust_size.
    const QRect box(QPoint(place.text.x() + margins_[1], place.text.y() + margins_[0]), caption_size());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return;
  }
  const QSize cell = vertical_cell();
  // Vertical text ignores the computed placement: it runs in a centred column from the top margin,
  // moved by the left margin.
  const int x = (width() - cell.width()) / 2 + margins_[1];
  int y = margins_[0];
  for (char32_t c : text.toUcs4()) {
    p.drawText(QRect(x, y, cell.width(), cell.height()), Qt::AlignCenter, QString::fromUcs4(&c, 1));
    y += cell.height();
  }
}

void TPNGButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (isEnabled()) {
    if (OnMouseEnter) OnMouseEnter(this);
    if (!mouse_over_) {
      mouse_over_ = true;
      state_ = TPNGButtonState::pbsOver;
      update();
    }
  } else {
    // A disabled button keeps its disabled look; only the mark goes.
    mouse_over_ = false;
  }
}

void TPNGButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (isEnabled() && OnMouseLeave) OnMouseLeave(this);
  if (mouse_over_) {
    mouse_over_ = false;
    // A disabled button must keep pbsDisabled, since the picture and text colour depend on it.
    if (isEnabled()) state_ = TPNGButtonState::pbsNormal;
    update();
  }
}

void TPNGButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // Only a hovered button goes down, so a press without an earlier enter event leaves state_
  // alone.
  if (event->button() == Qt::LeftButton && state_ == TPNGButtonState::pbsOver) {
    state_ = TPNGButtonState::pbsDown;
    update();
  }
  // Toggling happens on the press, not the release. Group -1 flips itself; a group above 0 only
  // goes down here and comes up when a sibling is chosen; group 0 leaves down_ alone.
  if (group_index_ == -1)
    SetDown(!down_);
  else if (group_index_ > 0)
    SetDown(true);
}

void TPNGButton::mouseReleaseEvent(QMouseEvent* event) {
  if (state_ == TPNGButtonState::pbsDown) {
    state_ = TPNGButtonState::pbsOver;
    update();
  }
  QWidget::mouseReleaseEvent(event);
  // Dragging off the button before releasing cancels the click. OnClick runs before the signal.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    if (OnClick) OnClick(this);
    emit clicked();
  }
}

void TPNGButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) rebuild_disabled_cache();
    state_ = isEnabled() ? TPNGButtonState::pbsNormal : TPNGButtonState::pbsDisabled;
    update();
  } else if (event->type() == QEvent::FontChange) {
    // Caption size comes from the font metrics, so a new font needs a new measurement.
    adjust_size();
  }
}

}  // namespace client
