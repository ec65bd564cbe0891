#include "tools/game/GameWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace game {

GameWindow::GameWindow(const QString& caption, int width, int height, const QString& storage_name)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(caption);
  profile_ = new QWebEngineProfile(storage_name, this);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  // Nothing is saved from the page.
  connect(profile_, &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* d) { d->cancel(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  view_->setPage(new GamePage(profile_, view_));
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  view_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // A link of a scheme the browser does not know stays in the page: the
  // desktop would start whatever program claims it, with the page's words.
  view_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  layout->addWidget(view_);
  resize(width, height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    move(r.x() + (r.width() - width) / 2, r.y() + (r.height() - height) / 2);
  }
}

void GameWindow::Open(const QString& url) {
  view_->load(url.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl(url));
}

void GameWindow::ShowApp() {
  showNormal();
  raise();
  activateWindow();
}

}  // namespace game
