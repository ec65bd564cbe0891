#pragma once

// The one yes/no question box of the mic frames ("提示"): modal, centred on
// the main window, created on first use and reused.

#include <QDialog>
#include <QString>

class QLabel;

namespace av {

class TipInfo : public QDialog {
  Q_OBJECT

 public:
  // 1 for "是", 2 for "否", Escape or closing.
  static int ShowTip(const QString& ATip);
  // The box is showing (a question is open).
  static bool Showing();
  // The instance, once made (tests).
  static TipInfo* Instance();

 private:
  explicit TipInfo(QWidget* parent);
  QLabel* lblTip_;
};

}  // namespace av
