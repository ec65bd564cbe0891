#pragma once

// The drop-down of remembered accounts under the login window's account
// box: a list whose selected row shows a close picture; a click in the
// delete zone forgets the account, anywhere else picks it.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QListWidget;

namespace client {

class LoginUserList final : public QWidget {
 public:
  explicit LoginUserList(QWidget* parent = nullptr);

  void AddUser(const QString& user_id);
  // The close picture (a missing file draws a cross).
  void SetClosePic(const QString& file);
  void SetFocus();
  QListWidget* list() const { return list_; }

  std::function<void(const QString&)> OnSelectUser;
  std::function<void(const QString&)> OnDeleteUser;
  // Called when the focus leaves the list, with the widget that took it.
  std::function<void(QWidget* to)> OnLeave;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListWidget* list_;
  QImage close_pic_;
};

}  // namespace client
