#include "client/shell/RegistrationDialog.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineScript>

#include "client/shell/HallBrowser.h"

namespace client {

RegistrationDialog::RegistrationDialog(const QString& registration_address, QWidget* parent)
    : QDialog(parent), wbReg_(new HallBrowser(this)), address_(registration_address) {
  setWindowTitle(QStringLiteral("号码申请"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(wbReg_);
  resize(617, 493);
}

void RegistrationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (opened_) return;
  opened_ = true;
  wbReg_->load(QUrl(address_));
}

void RegistrationDialog::closeEvent(QCloseEvent* event) {
  if (done_) {
    event->accept();
    return;
  }
  event->ignore();
  finish();
}

// Escape and the close button end up here.
void RegistrationDialog::reject() {
  if (done_) {
    QDialog::reject();
    return;
  }
  finish();
}

void RegistrationDialog::finish() {
  if (reading_) return;
  const QUrl now = wbReg_->url();
  if (now.isEmpty() || now == QUrl(address_)) {
    done_ = true;
    QDialog::reject();
    return;
  }
  reading_ = true;
  // innerText of both elements; one that is missing reads as "".
  const QString script = QStringLiteral(
      "(function(){function t(id){try{var e=document.getElementById(id);return e?String(e.innerText):'';}"
      "catch(x){return '';}}return [t('UserID'), t('pwd')];})()");
  wbReg_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [this](const QVariant& v) {
    const QVariantList texts = v.toList();
    done_ = true;
    if (texts.size() == 2 && !texts[0].toString().isEmpty() && !texts[1].toString().isEmpty() && SetUserInfo) {
      SetUserInfo(texts[0].toString(), texts[1].toString());
      accept();
      return;
    }
    QDialog::reject();
  });
}

}  // namespace client
