#pragma once

// The shell's embedded browsers: a web view whose page asks a rule before
// every main-frame navigation and never opens a new window (Ctrl+N and
// target=_blank go nowhere). The service's pages are scripted, so page
// scripts stay on; scripts of our own run in an isolated world. Every
// shell browser shares one named, persistent profile.
//
// The service's room links ("http://7001&0") have a host the browser
// escapes ("7001%260") and QUrl cannot hold: such a navigation reaches us as
// an empty address, and is refused. A script of ours catches clicks on those
// links instead, stops them and hands the link, its host unescaped, to the
// same rule; its report carries a word page scripts cannot know.

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "client/widgets/HiddenPageRest.h"

class QWebEngineProfile;

namespace client {

// The profile of every shell browser (made on first use, owned by the
// application object).
QWebEngineProfile* ShellProfile();

// An address as the navigation rules read it: the encoded form the browser
// hands over.
std::u16string UrlText(const QUrl& url);

class HallPage final : public QWebEnginePage {
 public:
  // The rule gets the address as text; true lets the browser go on.
  using Rule = std::function<bool(const std::u16string& address)>;
  explicit HallPage(QObject* parent = nullptr);
  void SetRule(Rule rule) { rule_ = std::move(rule); }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  Rule rule_;
};

class HallBrowser final : public QWebEngineView {
 public:
  // `context_menu`: only the game browser has one. `rest`: how long the page
  // stays hidden before it is frozen, and then discarded.
  explicit HallBrowser(QWidget* parent = nullptr, bool context_menu = false, HiddenPageRest::Delays rest = {});
  HallPage* hallPage() const { return page_; }
  void SetRule(HallPage::Rule rule) { page_->SetRule(std::move(rule)); }
  // Opens `address` unless the browser shows it already.
  void Open(const QString& address);
  void Blank();

 private:
  HallPage* page_;
};

// An address a browser of ours may show as its page: http, https or about:blank.
bool IsWebOrBlank(const QUrl& url);

// The system's browser for an address of the service (http and https only).
bool OpenExternal(const QString& address);

}  // namespace client
