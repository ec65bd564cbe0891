#pragma once

// The red-envelope dialog ("红包"): made for each use, application-modal by
// open(), deleted on close. Page one picks the kind (ordinary: equal parts;
// lucky: parts differ); page two takes the total, the number of envelopes and
// a greeting, and sends. Frameless: the painted background moves the window.
// Money 1 to 10000 (x 10000 points) and count 1 to 20 are the only local
// bounds; a wrong field stops the send and gets the focus.

#include <QDialog>
#include <functional>

#include "client/room/gifts/HongBaoModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace client::room {

class HongBaoDialog final : public QDialog {
 public:
  explicit HongBaoDialog(QWidget* parent = nullptr);

  // Shows the dialog application-modal, returning at once (open() would make
  // it window-modal).
  void Open();
  // The own money (shown nowhere; kept for the room).
  void SetUserMoney(int64_t money) { user_money_ = money; }
  int64_t UserMoney() const { return user_money_; }
  // Raised by "发送" with a checked request.
  std::function<void(const HongBaoRequest&)> OnSendHongBaoEvent;

  // The two kinds' buttons and the send button.
  void ChooseKind(uint8_t kind);
  void Send();

  QStackedWidget* pgcMain() const { return pages_; }
  QPushButton* btnPuTong() const { return ordinary_; }
  QPushButton* btnShouQi() const { return lucky_; }
  QLabel* lblHint() const { return hint_; }
  QLabel* lblWord() const { return word_counter_; }
  QPlainTextEdit* mmoLeaveWord() const { return greeting_; }
  QLineEdit* edtMoney() const { return money_; }
  QLineEdit* edtNum() const { return count_; }
  QCheckBox* cbAutoClose() const { return auto_close_; }
  QPushButton* btnSend() const { return send_; }
  uint8_t kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshHint();
  void RefreshCounter();

  QStackedWidget* pages_ = nullptr;
  QPushButton* ordinary_ = nullptr;
  QPushButton* lucky_ = nullptr;
  QLabel* hint_ = nullptr;
  QPlainTextEdit* greeting_ = nullptr;
  QLabel* word_counter_ = nullptr;
  QLineEdit* money_ = nullptr;
  QLineEdit* count_ = nullptr;
  QCheckBox* auto_close_ = nullptr;
  QPushButton* send_ = nullptr;
  uint8_t kind_ = kHongBaoEqual;
  int64_t user_money_ = 0;
};

}  // namespace client::room
