/*
 * Shows one web request at a time in an embedded browser page and filters addresses in two places:
 * ShowWebApp checks the requested address itself, and the page checks the navigations it is asked
 * about, both through WebScheme. Opening and closing both reach the view through Load, so address_
 * records what the view was last given and decides whether the next open has to load.
 */
#include "client/room/gifts/WebAppWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "client/widgets/EscapeShortcut.h"

namespace client::room {

namespace {

bool WebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// The app's own page: it opens no window and goes nowhere but the web.
class WebAppPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    // about:blank passes beside the web schemes because closeEvent navigates there to stop the
    // page.
    return WebScheme(url) || url == QUrl(QStringLiteral("about:blank"));
  }
};

}  // namespace

WebAppWindow::WebAppWindow(QWebEngineProfile* profile, QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("网页应用"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QWebEngineView(this);
  // The view is the page's parent, so the page is destroyed together with it.
  auto* page = profile != nullptr ? new WebAppPage(profile, view_) : new WebAppPage(view_);
  view_->setPage(page);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  layout->addWidget(view_);
  // Esc closes, wherever the focus is (the page gets the keys first).
  client::OnEscape(this, [this] { close(); });
}

WebAppWindow::~WebAppWindow() = default;

void WebAppWindow::Load(const QUrl& url) {
  address_ = url;
  ++loads_;
  view_->setUrl(url);
}

void WebAppWindow::ShowWebApp(const WebAppRequest& request, const QWidget* main) {
  const QUrl url(QString::fromStdU16String(request.url));
  if (!WebScheme(url)) return;  // a local file or script never opens here
  // hide() sends no close event, so the loaded page and address_ survive a second request for the
  // same address.
  hide();
  setWindowTitle(QString::fromStdU16String(request.caption));
  resize(std::max(1, request.width), std::max(1, request.height));
  if (main != nullptr) {
    const QRect frame = main->frameGeometry();
    // With main's frame at x 100 and 1000 wide, a window 600 wide goes to 100 + 400 / 2 = 300.
    move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
  }
  view_->page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, request.scroll_bars);
  // Closing has set address_ to about:blank, so opening, closing and reopening one address counts
  // three loads; repeating the request while it is open adds none.
  if (url != address_) Load(url);
  show();
  raise();
}

void WebAppWindow::closeEvent(QCloseEvent* event) {
  // The page stops (sound, timers) and the next open loads its address again.
  Load(QUrl(QStringLiteral("about:blank")));
  QWidget::closeEvent(event);
}

void WebAppWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace client::room
