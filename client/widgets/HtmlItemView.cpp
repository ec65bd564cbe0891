#include "client/widgets/HtmlItemView.h"

#include <QChildEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "client/base/DailyLog.h"
#include "client/base/ItemLink.h"
#include "client/widgets/LinkCatcher.h"

namespace client {

namespace {

QString Quoted(const QString& text) {
  // A JSON string is a valid JavaScript string literal.
  const QByteArray json = QJsonDocument(QJsonArray{QJsonValue(text)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// One profile for every item view: nothing of the pages (cache, storage) is
// kept on disk, and the views share the browser process.
QWebEngineProfile* ItemProfile() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile();  // off the record: no storage name
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return p;
  }();
  return profile;
}

}  // namespace

class HtmlItemPage final : public QWebEnginePage {
 public:
  explicit HtmlItemPage(HtmlItemView* view) : QWebEnginePage(ItemProfile(), view), view_(view) {
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    scripts().insert(LinkCatcher(CaughtLinks::Items));
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (url.scheme().compare(QLatin1String("vxp"), Qt::CaseInsensitive) != 0) return true;
    // The browser refuses schemes it does not know before asking here; an
    // item link that gets this far is still not navigated. Only the clicks
    // caught above are picks.
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    if (const auto link = CaughtLink(message)) view_->TakeLink(*link);
  }

 private:
  HtmlItemView* view_;
};

HtmlItemView::HtmlItemView(QWidget* parent) : QWebEngineView(parent), page_(new HtmlItemPage(this)) {
  setPage(page_);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  // Text appended while a page loads waits for that page: the end of an
  // earlier load (one that a newer Init replaced) does not let it go.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (page_->url().adjusted(QUrl::StripTrailingSlash) != requested_.adjusted(QUrl::StripTrailingSlash)) return;
    loaded_ = true;
    Flush();
  });
  Init(QString());
}

void HtmlItemView::Init(const QString& address, bool) {
  // An item link is never navigated, not even by Init: the page stays.
  if (ParseItemLink(address.toStdU16String())) return;
  requested_ = address.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl(address);
  loaded_ = false;
  load(requested_);
}

void HtmlItemView::TakeLink(const QString& address) {
  const auto link = ParseItemLink(address.toStdU16String());
  if (!link) return;
  target_id_ = link->target_id;
  target_type_ = link->target_type;
  if (OnSelect) OnSelect(target_id_);
}

void HtmlItemView::AppendHtml(const QString& html) {
  pending_.append(html);
  if (loaded_) Flush();
}

void HtmlItemView::Flush() {
  if (pending_.isEmpty()) return;
  QString script = QStringLiteral("(function(){var b=document.body;if(!b)return false;");
  // Joined by concatenation: the fragments are text, never a format.
  for (const QString& html : pending_)
    script += QStringLiteral("b.insertAdjacentHTML('beforeend',") + Quoted(html) + QStringLiteral(");");
  if (enable_scroll_) script += QStringLiteral("window.scrollTo(0,b.scrollHeight);");
  script += QStringLiteral("return true;})()");
  pending_.clear();
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [](const QVariant& done) {
    if (!done.toBool()) WriteDailyLog("item view: the page has no body, the appended text is lost");
  });
}

void HtmlItemView::ScrollToBottom() {
  page_->runJavaScript(QStringLiteral("if(document.body)window.scrollTo(0,document.body.scrollHeight);"),
                       QWebEngineScript::ApplicationWorld);
}

QColor HtmlItemView::BackColor() const { return page_->backgroundColor(); }
void HtmlItemView::SetBackColor(const QColor& color) { page_->setBackgroundColor(color); }

bool HtmlItemView::HandleKey(const QKeyEvent& key) {
  const bool ctrl = key.modifiers() & Qt::ControlModifier;
  if (key.key() == Qt::Key_F5) return true;
  if (ctrl && key.key() == Qt::Key_F) return true;
  if (ctrl && key.key() == Qt::Key_A) {
    triggerPageAction(QWebEnginePage::SelectAll);
    return true;
  }
  if (ctrl && key.key() == Qt::Key_C) {
    triggerPageAction(QWebEnginePage::Copy);
    return true;
  }
  return false;
}

// The browser's keys arrive at its render widget, a child made after the
// view: the filter goes on every child as it comes.
void HtmlItemView::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
  QWebEngineView::childEvent(event);
}

bool HtmlItemView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
      // Claim the keys so that no application shortcut takes them.
      const bool ctrl = key->modifiers() & Qt::ControlModifier;
      if (key->key() == Qt::Key_F5 || (ctrl && (key->key() == Qt::Key_F || key->key() == Qt::Key_A ||
                                                key->key() == Qt::Key_C))) {
        event->accept();
        return true;
      }
      return false;
    }
    if (HandleKey(*key)) return true;
  }
  return QWebEngineView::eventFilter(watched, event);
}

}  // namespace client
