#pragma once

// The picture button of every client window: a PNG (with alpha) per state,
// an optional caption beside, above, below or through the picture (also
// written vertically), a second picture set and caption for the "down" state
// of toggles, and radio-like groups among siblings.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>

namespace client {

enum class TPngStyle { psButton, psImage };
enum class TPNGButtonStyle { pbsDefault, pbsFlat, pbsNoFrame };
enum class TPNGButtonLayout { pbsImageAbove, pbsImageBellow, pbsImageLeft, pbsImageRight, pbsImageCenter };
enum class TPNGButtonState { pbsNormal, pbsOver, pbsDown, pbsDisabled };
enum class TTextOrientation { toHorizontal, toVertical };

// Where the picture and the caption go in a W x H button (the caption 0 x 0
// when none is shown). Halving rounds toward zero, as the layout always did.
struct PngButtonPlacement {
  QPoint image;
  QPoint text;
  bool operator==(const PngButtonPlacement&) const = default;
};
PngButtonPlacement PlacePngButton(int w, int h, QSize image, QSize text, TPNGButtonLayout layout,
                                  TPNGButtonState state, bool pressed, bool is_flat);

// A copy of `source` with an alpha channel; every alpha value divided by 3,
// unless the source is a palette picture. An empty picture stays empty.
QImage FadedCopy(const QImage& source);

class TPNGButton : public QWidget {
  Q_OBJECT

 public:
  explicit TPNGButton(QWidget* parent = nullptr);
  ~TPNGButton() override;

  // The up set and the down set (used while UsedDownImage and Down).
  const QImage& ImageNormal() const { return images_[0]; }
  const QImage& ImageOver() const { return images_[1]; }
  const QImage& ImageDown() const { return images_[2]; }
  const QImage& ImageDisable() const { return images_[3]; }
  const QImage& ImageBNormal() const { return images_[4]; }
  const QImage& ImageBOver() const { return images_[5]; }
  const QImage& ImageBDown() const { return images_[6]; }
  const QImage& ImageBDisable() const { return images_[7]; }
  void SetImageNormal(const QImage& p) { set_image(0, p); }
  void SetImageOver(const QImage& p) { set_image(1, p); }
  void SetImageDown(const QImage& p) { set_image(2, p); }
  void SetImageDisable(const QImage& p) { set_image(3, p); }
  void SetImageBNormal(const QImage& p) { set_image(4, p); }
  void SetImageBOver(const QImage& p) { set_image(5, p); }
  void SetImageBDown(const QImage& p) { set_image(6, p); }
  void SetImageBDisable(const QImage& p) { set_image(7, p); }

  bool UsedDownImage() const { return used_down_image_; }
  void SetUsedDownImage(bool v);
  bool Down() const { return down_; }
  // For group -1 raises OnChangeDown; for a group above 0, True releases the
  // other buttons of the group on the same parent.
  void SetDown(bool v);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v) { group_index_ = v; }
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& v);
  const QString& DownCaption() const { return down_caption_; }
  void SetDownCaption(const QString& v);
  bool ShowCaption() const { return show_caption_; }
  void SetShowCaption(bool v);
  TPNGButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TPNGButtonStyle v);
  TPNGButtonLayout ButtonLayout() const { return button_layout_; }
  void SetButtonLayout(TPNGButtonLayout v);
  bool IsFlat() const { return is_flat_; }
  void SetIsFlat(bool v);
  bool FlatFrameVisibled() const { return flat_frame_visibled_; }
  void SetFlatFrameVisibled(bool v) { flat_frame_visibled_ = v; }
  QColor FramColor() const { return fram_color_; }
  void SetFramColor(const QColor& v);
  TPngStyle PngStyle() const { return png_style_; }
  void SetPngStyle(TPngStyle v);
  int PngIndex() const { return png_index_; }
  void SetPngIndex(int v);
  TTextOrientation TextOrientation() const { return text_orientation_; }
  void SetTextOrientation(TTextOrientation v);
  QColor FontNormalColor() const { return font_colors_[0]; }
  QColor FontOverColor() const { return font_colors_[1]; }
  QColor FontDownColor() const { return font_colors_[2]; }
  void SetFontNormalColor(const QColor& v) { set_font_color(0, v); }
  void SetFontOverColor(const QColor& v) { set_font_color(1, v); }
  void SetFontDownColor(const QColor& v) { set_font_color(2, v); }
  int TextTopMargin() const { return margins_[0]; }
  int TextLeftMargin() const { return margins_[1]; }
  int TextRightMargin() const { return margins_[2]; }
  int TextBottomMargin() const { return margins_[3]; }
  void SetTextTopMargin(int v) { set_margin(0, v); }
  void SetTextLeftMargin(int v) { set_margin(1, v); }
  void SetTextRightMargin(int v) { set_margin(2, v); }
  void SetTextBottomMargin(int v) { set_margin(3, v); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);

  // Raised when a toggle (group -1) changes Down; exceptions are swallowed.
  std::function<void(TPNGButton*)> OnChangeDown;
  std::function<void(TPNGButton*)> OnMouseEnter;
  std::function<void(TPNGButton*)> OnMouseLeave;
  std::function<void(TPNGButton*)> OnClick;

  // What painting uses now, for callers and tests.
  TPNGButtonState State() const { return state_; }
  const QImage& DisabledPicture() const { return disabled_cache_; }
  const QImage& CurrentPicture();
  QString CurrentCaption() const;
  QColor CurrentTextColor() const;
  PngButtonPlacement CurrentPlacement();

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool use_down_set() const { return used_down_image_ && down_; }
  bool pressed() const { return state_ == TPNGButtonState::pbsDown || down_; }
  void set_image(int index, const QImage& picture);
  void set_font_color(int index, const QColor& c);
  void set_margin(int index, int v);
  void rebuild_disabled_cache();
  void release_group();
  void raise_change_down();
  QSize caption_size() const;
  QSize vertical_cell() const;
  void adjust_size();

  QImage images_[8];
  QImage disabled_cache_;
  bool used_down_image_ = false;
  bool down_ = false;
  int group_index_ = 0;
  QString caption_;
  QString down_caption_;
  bool show_caption_ = false;
  TPNGButtonStyle button_style_ = TPNGButtonStyle::pbsDefault;
  TPNGButtonLayout button_layout_ = TPNGButtonLayout::pbsImageAbove;
  bool is_flat_ = false;
  bool flat_frame_visibled_ = false;
  QColor fram_color_;
  TPngStyle png_style_ = TPngStyle::psButton;
  int png_index_ = 0;
  TTextOrientation text_orientation_ = TTextOrientation::toHorizontal;
  QColor font_colors_[3];
  int margins_[4] = {0, 0, 0, 0};
  bool auto_size_ = false;
  TPNGButtonState state_ = TPNGButtonState::pbsNormal;
  bool mouse_over_ = false;
};

}  // namespace client
