#include "client/shell/HallBrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "client/widgets/LinkCatcher.h"

namespace client {

QWebEngineProfile* ShellProfile() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(QStringLiteral("chamberly-shell"), QCoreApplication::instance());
    // The hall's and the games' addresses carry the login hash: the HTTP
    // cache stays in memory so that they never reach the disk. Cookies and
    // storage may persist.
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    return p;
  }();
  return profile;
}

std::u16string UrlText(const QUrl& url) {
  return QString::fromUtf8(url.toEncoded()).toStdU16String();
}

HallPage::HallPage(QObject* parent) : QWebEnginePage(ShellProfile(), parent) {
  scripts().insert(LinkCatcher(CaughtLinks::EscapedHosts));
  // A link of a scheme the browser does not know would otherwise go to the
  // desktop, which starts whatever program claims it with the page's words.
  settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool IsWebOrBlank(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         url == QUrl(QStringLiteral("about:blank"));
}

bool HallPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // Frames inside a page load as the page wants; the rules are about what
  // the browser itself shows.
  if (!is_main_frame) return true;
  // The browser itself shows the web and the blank page, never a local file
  // or another scheme (an address QUrl could not hold is left to the rules).
  if (!url.isEmpty() && !IsWebOrBlank(url)) return false;
  if (!rule_) return true;
  // An address QUrl could not hold arrives empty: not knowing where it goes,
  // the browser does not go (the room links among them are caught above).
  if (url.isEmpty()) return false;
  return rule_(UrlText(url));
}

void HallPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
  const auto link = CaughtLink(message);
  if (!link || !rule_) return;
  // A caught link cannot load here whatever the rule says: it only acts.
  rule_(link->toStdU16String());
}

QWebEnginePage* HallPage::createWindow(WebWindowType) { return nullptr; }

HallBrowser::HallBrowser(QWidget* parent, bool context_menu, HiddenPageRest::Delays rest)
    : QWebEngineView(parent), page_(new HallPage(this)) {
  setPage(page_);
  // The hall's pages stay hidden while the user is in a room: their
  // renderers go meanwhile.
  new HiddenPageRest(page_, rest);
  setContextMenuPolicy(context_menu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void HallBrowser::Open(const QString& address) {
  const QUrl target(address);
  if (url() == target) return;
  load(target);
}

void HallBrowser::Blank() { load(QUrl(QStringLiteral("about:blank"))); }

bool OpenExternal(const QString& address) {
  const QUrl url(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace client
