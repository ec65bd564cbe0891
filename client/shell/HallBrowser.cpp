#include "client/shell/HallBrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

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

namespace {

// The mark of a caught link in a console message of our isolated world.
// Page scripts and frames write to the same console: the mark carries a
// random word made once per process that only our script's source holds, so
// no page can speak for the catcher.
const QString& LinkMark() {
  static const QString mark = [] {
    QString word;
    for (int i = 0; i < 4; ++i) word += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return QStringLiteral("\x01" "chamberly-link ") + word + u' ';
  }();
  return mark;
}

QWebEngineScript LinkCatcher() {
  QWebEngineScript script;
  script.setName(QStringLiteral("chamberly-links"));
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(false);
  // The mark goes in as a JSON string: it holds a control character.
  const QString mark = QString::fromUtf8(QJsonDocument(QJsonArray{LinkMark()}).toJson(QJsonDocument::Compact));
  script.setSourceCode(QStringLiteral("var chamberlyMark = ") + mark + QStringLiteral("[0];") + QStringLiteral(
      "document.addEventListener('click', function (e) {"
      "  if (e.defaultPrevented || e.button !== 0) return;"
      "  var a = e.target && e.target.closest ? e.target.closest('a[href]') : null;"
      "  if (!a) return;"
      "  var u; try { u = new URL(a.href); } catch (x) { return; }"
      "  if (u.hostname.indexOf('%') < 0) return;"
      "  e.preventDefault();"
      "  var host = decodeURIComponent(u.hostname) + (u.port ? ':' + u.port : '');"
      "  console.info(chamberlyMark + u.protocol + '//' + host + u.pathname + u.search + u.hash);"
      "}, true);"));
  return script;
}

}  // namespace

HallPage::HallPage(QObject* parent) : QWebEnginePage(ShellProfile(), parent) { scripts().insert(LinkCatcher()); }

bool HallPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // Frames inside a page load as the page wants; the rules are about what
  // the browser itself shows.
  if (!is_main_frame || !rule_) return true;
  // An address QUrl could not hold arrives empty: not knowing where it goes,
  // the browser does not go (the room links among them are caught above).
  if (url.isEmpty()) return false;
  return rule_(UrlText(url));
}

void HallPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) {
  if (!message.startsWith(LinkMark()) || !rule_) return;
  // A caught link cannot load here whatever the rule says: it only acts.
  rule_(message.mid(LinkMark().size()).toStdU16String());
}

QWebEnginePage* HallPage::createWindow(WebWindowType) { return nullptr; }

HallBrowser::HallBrowser(QWidget* parent, bool context_menu)
    : QWebEngineView(parent), page_(new HallPage(this)) {
  setPage(page_);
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
