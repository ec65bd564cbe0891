#pragma once

// The small bar with which the user picks the font of what he writes: bold,
// italic and underline toggles, a colour button, the emoticon button (bound
// by the owner), the sizes "小" "中" "大" and a fixed list of font names.
// Every change reports the whole style.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/Records.h"

class QComboBox;
class QToolButton;

namespace client::room {

class FontBar : public QWidget {
 public:
  // Asks the user for a colour; empty when he cancels.
  using ColourChooser = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;

  explicit FontBar(QWidget* parent = nullptr);

  // Shows the style without reporting it: the trimmed name is selected (no
  // selection when it is not listed), the size's item or "中", the toggles.
  void InitFont(const common::TSysFontStyle& style);
  const common::TSysFontStyle& Font() const { return font_; }

  void SetOnChangeFont(std::function<void(const common::TSysFontStyle&)> handler) {
    on_change_ = std::move(handler);
  }
  // The colour dialog by default.
  void SetColourChooser(ColourChooser chooser) { chooser_ = std::move(chooser); }

  QToolButton* btnBold() const { return bold_; }
  QToolButton* btnItalic() const { return italic_; }
  QToolButton* btnUnderline() const { return underline_; }
  QToolButton* btnColor() const { return colour_; }
  QToolButton* btnEmotion() const { return emotion_; }
  QComboBox* cmbFontSize() const { return size_; }
  QComboBox* cmbFontName() const { return name_; }

  static const QStringList& FontNames();

 private:
  void Changed();
  void ChooseColour();

  common::TSysFontStyle font_{};
  std::function<void(const common::TSysFontStyle&)> on_change_;
  ColourChooser chooser_;
  QToolButton* bold_;
  QToolButton* italic_;
  QToolButton* underline_;
  QToolButton* colour_;
  QToolButton* emotion_;
  QComboBox* size_;
  QComboBox* name_;
};

// A BGR colour number (red in the low byte) from a colour, and back.
std::int32_t BgrOf(const QColor& colour);
QColor ColourOfBgr(std::int32_t bgr);

}  // namespace client::room
