#pragma once

// The mixer program's dialog ("音频调节"): the recording mode ("混音" or
// "麦克风") and five volume trackbars of 0..65535 over MixtuneCore. Any
// trackbar move writes all five back. "确定" and "取消" both close. The
// context menu holds the about box, which the window manager's own menu
// cannot.

#include <QDialog>
#include <QIcon>
#include <array>

#include "tools/mixtune/MixtuneCore.h"

class QRadioButton;
class QSlider;
class QPushButton;

namespace mixtune {

// The program's icon, drawn at start.
QIcon MixtuneIcon();

// "关于 Mixtune": the icon, "Mixtune 1.0 版" and OK.
class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

class MixtuneDialog : public QDialog {
 public:
  // Reads the mode and the positions and applies the mode, as the dialog
  // starts.
  explicit MixtuneDialog(MixtuneCore& core, QWidget* parent = nullptr);

  QRadioButton* MixButton() const { return mix_; }
  QRadioButton* MicButton() const { return mic_; }
  QSlider* Slider(Track track) const { return sliders_[static_cast<size_t>(track)]; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // The client size of 183 x 209 dialog units in the dialog's font.
  static QSize DialogSize(const QFont& font);

  // Shows the about box (the context menu's item).
  void ShowAbout();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void apply_all();

  MixtuneCore& core_;
  QRadioButton* mix_;
  QRadioButton* mic_;
  std::array<QSlider*, kTracks> sliders_{};
  QPushButton* ok_;
  QPushButton* cancel_;
  bool loading_ = true;
};

}  // namespace mixtune
