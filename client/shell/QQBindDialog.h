#pragma once

// The QQ sign-in dialog: a browser on QQ's authorisation page that closes
// with OK once the browser is sent to the service's result page, keeping the
// nickname and open id that page's address carries. The address also holds
// QQ's access token: it is never logged.

#include <QDialog>
#include <QString>

#include "client/shell/LoginForm.h"

namespace client {

class HallBrowser;

class QQBindDialog final : public QDialog {
 public:
  // `authorize_address`: the full authorisation address (QQAuthorizeAddress);
  // `redirect_address`: the service's result page it sends the browser to.
  QQBindDialog(const QString& authorize_address, const QString& redirect_address, QWidget* parent = nullptr);

  const TUserInfo& UserInfo() const { return user_info_; }
  HallBrowser* browser() const { return wbView_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fit_to_document();

  HallBrowser* wbView_;
  QString authorize_address_;
  std::u16string redirect_address_;
  TUserInfo user_info_;
  bool opened_ = false;
};

}  // namespace client
