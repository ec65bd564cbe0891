#pragma once

// The registration dialog: a browser on the service's registration page.
// Closed on another page (the registration's result), it reads the new
// account and password from that page's "UserID" and "pwd" elements and
// hands them to SetUserInfo when both are there.

#include <QDialog>
#include <QString>
#include <functional>

namespace client {

class HallBrowser;

class RegistrationDialog final : public QDialog {
 public:
  explicit RegistrationDialog(const QString& registration_address, QWidget* parent = nullptr);

  std::function<void(const QString& user_id, const QString& password)> SetUserInfo;
  HallBrowser* browser() const { return wbReg_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Reads the result page (when it is one), then ends the dialog.
  void finish();

  HallBrowser* wbReg_;
  QString address_;
  bool opened_ = false;
  bool reading_ = false;
  bool done_ = false;
};

}  // namespace client
