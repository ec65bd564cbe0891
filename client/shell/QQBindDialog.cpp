/*
 * Runs the sign-in in an embedded browser and picks the result out of the addresses it is sent to.
 * The constructor installs the address rule, the first show starts the load, and a successful load
 * may enlarge the window. The rule stores user_info_ before it queues accept(), so UserInfo()
 * holds a result once the dialog is accepted.
 */
#include "client/shell/QQBindDialog.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineScript>

#include "client/shell/HallBrowser.h"

namespace client {

QQBindDialog::QQBindDialog(const QString& authorize_address, const QString& redirect_address, QWidget* parent)
    : QDialog(parent),
      wbView_(new HallBrowser(this)),
      authorize_address_(authorize_address),
      redirect_address_(redirect_address.toStdU16String()) {
  setWindowTitle(QStringLiteral("QQ登录"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(wbView_);
  resize(759, 462);
  wbView_->SetRule([this](const std::u16string& address) {
    auto info = ParseQQSuccess(address, redirect_address_);
    if (!info) return true;
    user_info_ = std::move(*info);
    // Leave the navigation first: the dialog closes after it returned.
    QMetaObject::invokeMethod(this, [this] { accept(); }, Qt::QueuedConnection);
    return false;
  });
  connect(wbView_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (ok) fit_to_document();
  });
}

void QQBindDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A later show must not restart the sign-in or move the window back over its parent.
  if (opened_) return;
  opened_ = true;
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  wbView_->load(QUrl(authorize_address_));
}

void QQBindDialog::fit_to_document() {
  // The page's own size, read in our isolated world; the dialog grows to it
  // and stays centred.
  wbView_->page()->runJavaScript(
      QStringLiteral("[document.body ? document.body.scrollWidth : 0, document.body ? document.body.scrollHeight : 0]"),
      QWebEngineScript::ApplicationWorld, [this](const QVariant& v) {
        const QVariantList size = v.toList();
        if (size.size() != 2) return;
        // The window never shrinks: at 759 x 462, a page of 800 x 400 gives 800 x 462.
        const int w = std::max(width(), size[0].toInt());
        const int h = std::max(height(), size[1].toInt());
        if (w == width() && h == height()) return;
        // Taken before resize(), which keeps the top-left corner and so shifts the centre.
        const QPoint centre = geometry().center();
        resize(w, h);
        move(centre - rect().center());
      });
}

}  // namespace client
