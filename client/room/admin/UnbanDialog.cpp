#include "client/room/admin/UnbanDialog.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebEngineSettings>

#include "client/widgets/EscapeShortcut.h"

namespace client::room::admin {

UnbanDialog::UnbanDialog(QWebEngineProfile* profile, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("解封"));
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  if (profile != nullptr) view_->setPage(new QWebEnginePage(profile, view_));
  view_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  layout->addWidget(view_);
  // The page keeps the keys it has the focus for: Esc closes through a
  // window-wide shortcut instead of the dialog's own key handling.
  client::OnEscape(this, [this] { reject(); });
}

void UnbanDialog::Navigate(const QString& url) {
  view_->setUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace client::room::admin
