#include "client/room/chat/ChatView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <chrono>
#include <optional>

#include "client/base/DailyLog.h"
#include "client/room/chat/ChatPageSetup.h"

namespace client::room {

namespace {

// Applies one batch of operations to the document. Runs in the isolated
// world; the page itself runs no script. Each fragment is parsed inert
// (inside a template element), loses the elements that could run, load or
// restyle anything, and becomes one new line at the end of the body. Reads
// answer in the order they were queued.
constexpr char kApplyBatch[] = R"JS((function (ops) {
  var out = [];
  var body = document.body;
  var scroll = false;
  var dropped = 'script,style,link,meta,base,iframe,frame,object,embed,form';
  for (var i = 0; i < ops.length; ++i) {
    var op = ops[i];
    var answer = null;
    try {
      if (op.o === 'a') {
        var t = document.createElement('template');
        t.innerHTML = op.h;
        var bad = t.content.querySelectorAll(dropped);
        for (var k = 0; k < bad.length; ++k) bad[k].remove();
        // A picture that cannot load then takes no room instead of showing a broken sign.
        var pics = t.content.querySelectorAll('img:not([alt])');
        for (var n = 0; n < pics.length; ++n) pics[n].setAttribute('alt', '');
        var line = document.createElement('div');
        line.appendChild(t.content);
        body.appendChild(line);
        if (op.s) scroll = true;
      } else if (op.o === 'c') {
        body.textContent = '';
      } else if (op.o === 'm') {
        var e = document.getElementById(op.id);
        if (e) {
          if (op.h !== undefined) e.innerHTML = op.h;
          if (op.c !== undefined) e.style.color = op.c;
          e.removeAttribute('href');
          e.id = '49';
        }
      } else if (op.o === 's') {
        scroll = true;
      } else if (op.o === 't') {
        answer = Array.prototype.map.call(body.children, function (c) { return c.textContent; });
      } else if (op.o === 'h') {
        answer = body.innerHTML;
      } else if (op.o === 'r') {
        var r = document.getElementById(op.id);
        if (r) {
          var b = r.getBoundingClientRect();
          answer = [b.left, b.top, b.width, b.height];
        }
      } else if (op.o === 'i') {
        answer = Array.prototype.map.call(document.images, function (p) { return [p.src, p.naturalWidth]; });
      }
    } catch (err) {
      answer = null;
    }
    if (op.o === 't' || op.o === 'h' || op.o === 'r' || op.o === 'i') out.push(answer);
  }
  if (scroll) window.scrollTo(0, body.scrollHeight);
  return out;
})()JS";

// The page of a chat view (or of a web page view): it goes nowhere but to
// its document and opens no window.
class ChatPage final : public QWebEnginePage {
 public:
  ChatPage(QWebEngineProfile* profile, ChatView* view, bool web_page)
      : QWebEnginePage(profile, view), view_(view), web_page_(web_page) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    if (web_page_) {
      const bool first_blank = !started_ && url == QUrl(QStringLiteral("about:blank"));
      const bool ok = first_blank || ChatViewModel::WebPageAllows(url.toString().toStdU16String());
      started_ = true;
      if (!ok) view_->NoteRefused();
      return ok;
    }
    if (type == NavigationTypeLinkClicked) {
      view_->NoteRefused();
      view_->OnLinkClicked(url);
      return false;
    }
    if (main_frame && !started_ && url == QUrl(QString::fromLatin1(kChatViewUrl))) {
      started_ = true;
      return true;
    }
    view_->NoteRefused();
    return false;
  }

  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 public:
  // The document may be loaded once more (after its renderer ended).
  void AllowReload() { started_ = false; }

 private:
  ChatView* view_;
  bool web_page_;
  bool started_ = false;
};

// The fragment as the page gets it: an unpaired surrogate becomes one
// U+FFFD here (the batch's UTF-8 round trip would make three of it).
QString PageText(std::u16string_view html) {
  QString out = QString::fromUtf16(html.data(), static_cast<qsizetype>(html.size()));
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      out[i] = QChar::ReplacementCharacter;
    }
  }
  return out;
}

void ChatSettings(QWebEngineSettings* s) {
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  // Clicked links become link events and load nothing; a link of a scheme
  // the browser does not know is not handed to the desktop either way.
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // The document is local content; without these no picture would show.
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
}

}  // namespace

ChatView::ChatView(QWidget* parent) : QWebEngineView(parent) {
  setAcceptDrops(false);
  auto* page = new ChatPage(ChatViewProfile(), this, false);
  ChatSettings(page->settings());
  setPage(page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { Loaded(ok); });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) { RendererEnded(int(status), code); });
  page->load(QUrl(QString::fromLatin1(kChatViewUrl)));
}

void ChatView::RendererEnded(int status, int code) {
  if (!*alive_ || web_page_) return;
  WriteDailyLog("chat view: the page's renderer ended (status " + std::to_string(status) + ", code " +
                std::to_string(code) + "); the page is loaded again with its kept lines");
  // The batch in flight will never be answered: its answer, if one comes,
  // belongs to the page that ended.
  ++page_generation_;
  in_flight_ = false;
  loaded_ = false;
  // The new page starts empty: the kept lines first, then what was queued
  // and not shown (its appends are among the kept lines already, the reads
  // stay).
  std::vector<Op> reads;
  for (Op& op : ops_) {
    if (op.read) reads.push_back(std::move(op));
  }
  ops_.clear();
  for (const auto& line : model_.last_lines()) ops_.push_back({'a', PageText(line), {}, {}, false, false, {}});
  if (!ops_.empty()) ops_.back().scroll = model_.enable_scroll;
  for (Op& op : reads) ops_.push_back(std::move(op));
  lines_shown_ = !model_.last_lines().empty();
  auto* chat_page = static_cast<ChatPage*>(page());
  chat_page->AllowReload();
  chat_page->load(QUrl(QString::fromLatin1(kChatViewUrl)));
}

ChatView::~ChatView() {
  *alive_ = false;
  ops_.clear();
}

void ChatView::Init(uint32_t bound_links, std::function<void(const LinkEvent&)> on_link) {
  bound_ = bound_links;
  on_link_ = std::move(on_link);
}

void ChatView::InitEx(const QString& url) {
  web_page_ = true;
  loaded_ = false;
  ops_.clear();
  QWebEnginePage* old = page();
  auto* web = new ChatPage(QWebEngineProfile::defaultProfile(), this, true);
  web->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  web->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  web->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  setPage(web);
  if (old != nullptr && old != web) old->deleteLater();
  web->load(url.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl(url));
}

void ChatView::Loaded(bool ok) {
  if (ok) {
    loaded_ = true;
    WatchFocusProxy();
    ScheduleFlush();
    return;
  }
  // A refused navigation ends as a failed load; the document stays.
  if (refused_) {
    refused_ = false;
    return;
  }
  WriteDailyLog("chat view: the document did not load");
}

void ChatView::AppendHtml(std::u16string_view html) {
  const ChatViewModel::AppendPlan plan = model_.Append(html);
  if (plan.clear_first) {
    QueueClear();
    for (const auto& line : plan.replay) Queue({'a', PageText(line), {}, {}, false, false, {}});
  }
  Queue({'a', PageText(html), {}, {}, false, model_.enable_scroll, {}});
  lines_shown_ = true;
}

void ChatView::ClearView() {
  model_.Clear();
  QueueClear();
}

void ChatView::ScrollToBottom() {
  Queue({'s', {}, {}, {}, false, false, {}});
}

void ChatView::QueueClear() {
  // What was queued before a clear would be wiped at once: not sent at all.
  // A read sees the page as it was asked, so what is queued before the last
  // read stays.
  auto from = ops_.begin();
  for (auto it = ops_.begin(); it != ops_.end(); ++it) {
    if (it->read) from = it + 1;
  }
  ops_.erase(from, ops_.end());
  Queue({'c', {}, {}, {}, false, false, {}});
  lines_shown_ = false;
  done_links_.clear();
}

void ChatView::QueueMarks(const std::vector<ChatViewModel::Mark>& marks) {
  for (const auto& m : marks) {
    Op op{'m', {}, QString::fromStdU16String(m.id), {}, m.inner_html.has_value(), false, {}};
    if (m.inner_html) op.html = QString::fromStdU16String(*m.inner_html);
    if (m.color) op.color = QString::fromStdU16String(*m.color);
    Queue(std::move(op));
  }
}

void ChatView::ReadLines(std::function<void(QStringList)> done) {
  Queue({'t', {}, {}, {}, false, false, [done](const QVariant& v) { done(v.toStringList()); }});
}

void ChatView::ReadHtml(std::function<void(QString)> done) {
  Queue({'h', {}, {}, {}, false, false, [done](const QVariant& v) { done(v.toString()); }});
}

void ChatView::ReadRect(const QString& element_id, std::function<void(QList<double>)> done) {
  Queue({'r', {}, element_id, {}, false, false, [done](const QVariant& v) {
           QList<double> box;
           for (const QVariant& n : v.toList()) box.push_back(n.toDouble());
           done(box);
         }});
}

void ChatView::ReadPictures(std::function<void(QVariantList)> done) {
  Queue({'i', {}, {}, {}, false, false, [done](const QVariant& v) { done(v.toList()); }});
}

void ChatView::Queue(Op op) {
  ops_.push_back(std::move(op));
  longest_queue_ = std::max(longest_queue_, ops_.size());
  ScheduleFlush();
}

void ChatView::ScheduleFlush() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  // Everything queued in this turn of the event loop goes in one batch, and
  // a batch goes no sooner than kBatchGapMs after the one before: lines that
  // come faster (a busy room) go together, so the page lays out, paints and
  // sends a frame once per gap rather than once per line. A line after a
  // quiet while goes at once.
  const auto since = since_flush_.isValid() ? std::optional<int64_t>(since_flush_.elapsed()) : std::nullopt;
  const auto wait = std::chrono::milliseconds(ChatViewModel::BatchWait(since, kBatchGapMs));
  QTimer::singleShot(wait, this, [this] {
    flush_scheduled_ = false;
    Flush();
  });
}

void ChatView::Flush() {
  if (!*alive_ || !loaded_ || in_flight_ || ops_.empty() || web_page_) return;
  QJsonArray batch;
  std::vector<std::function<void(const QVariant&)>> reads;
  for (Op& op : ops_) {
    QJsonObject o;
    o.insert(QStringLiteral("o"), QString(QChar::fromLatin1(op.kind)));
    switch (op.kind) {
      case 'a':
        o.insert(QStringLiteral("h"), op.html);
        if (op.scroll) o.insert(QStringLiteral("s"), true);
        break;
      case 'm':
        o.insert(QStringLiteral("id"), op.id);
        if (op.has_html) o.insert(QStringLiteral("h"), op.html);
        if (!op.color.isEmpty()) o.insert(QStringLiteral("c"), op.color);
        break;
      case 'r':
        o.insert(QStringLiteral("id"), op.id);
        break;
      default:
        break;
    }
    if (op.read) reads.push_back(std::move(op.read));
    batch.append(o);
  }
  ops_.clear();
  // The data is a JSON value joined to the constant source, never put in by
  // argument substitution, which would rewrite a "%1" inside a fragment.
  const QString source = QString::fromLatin1(kApplyBatch) +
                         QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(")");
  in_flight_ = true;
  ++flushes_;
  since_flush_.start();
  // The page belongs to the view: while the flag says the view lives, so
  // does `this`.
  page()->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                        [self = this, alive = alive_, generation = page_generation_, reads](const QVariant& result) {
    if (!*alive || generation != self->page_generation_) return;
    self->in_flight_ = false;
    const QVariantList answers = result.toList();
    for (size_t i = 0; i < reads.size(); ++i) {
      reads[i](i < static_cast<size_t>(answers.size()) ? answers[static_cast<qsizetype>(i)] : QVariant());
    }
    if (!self->ops_.empty()) self->ScheduleFlush();
  });
}

void ChatView::OnLinkClicked(const QUrl& url) {
  const QString href = url.toString(QUrl::FullyEncoded);
  ChatViewModel::ClickOutcome out = ChatViewModel::Click(href.toStdU16String(), bound_);
  if (!out.event) return;
  for (const auto& m : out.marks)
    if (done_links_.contains(QString::fromStdU16String(m.id))) return;
  for (const auto& m : out.marks) done_links_.insert(QString::fromStdU16String(m.id));
  if (out.marks_first) QueueMarks(out.marks);
  if (on_link_) on_link_(*out.event);
  if (!out.marks_first) QueueMarks(out.marks);
}

void ChatView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (web_page_) return;
  const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
  const QString link = request != nullptr ? request->linkUrl().toString(QUrl::FullyEncoded) : QString();
  const auto choice =
      ChatViewModel::ContextMenu(link.toStdU16String(), lines_shown_, page()->hasSelection(), bound_);
  if (choice.user_menu_id) {
    LinkEvent e;
    e.kind = LinkEvent::Kind::PopupUserMenu;
    e.number = static_cast<int32_t>(*choice.user_menu_id);
    e.address = link.toStdU16String();
    e.at = {event->globalPos().x(), event->globalPos().y()};
    if (on_link_) on_link_(e);
    return;
  }
  QMenu menu(this);
  QAction* all = menu.addAction(QStringLiteral("全选"));
  QAction* copy = menu.addAction(QStringLiteral("复制"));
  QAction* clear = menu.addAction(QStringLiteral("清除"));
  all->setEnabled(choice.select_all);
  copy->setEnabled(choice.copy);
  clear->setEnabled(choice.clear);
  connect(all, &QAction::triggered, this, [this] { page()->triggerAction(QWebEnginePage::SelectAll); });
  connect(copy, &QAction::triggered, this, [this] { page()->triggerAction(QWebEnginePage::Copy); });
  // Empties the page but keeps the count and the kept lines.
  connect(clear, &QAction::triggered, this, [this] { QueueClear(); });
  if (popup_menu) {
    popup_menu(menu, event->globalPos());
  } else {
    menu.exec(event->globalPos());
  }
}

void ChatView::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  FollowCover();
}

void ChatView::FollowCover() {
  CoveredWindow* cover = CoveredWindow::Of(this);
  if (cover != cover_) {
    if (cover_) disconnect(cover_, nullptr, this, nullptr);
    cover_ = cover;
    connect(cover, &CoveredWindow::CoveredChanged, this, [this] { ApplyCover(); });
  }
  ApplyCover();
}

void ChatView::ApplyCover() {
  const bool seen = isVisible() && !(cover_ && cover_->covered());
  if (page()->isVisible() != seen) page()->setVisible(seen);
}

bool ChatView::event(QEvent* e) {
  if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) WatchFocusProxy();
  return QWebEngineView::event(e);
}

void ChatView::WatchFocusProxy() {
  QWidget* proxy = focusProxy();
  if (proxy == nullptr || proxy == watched_proxy_) return;
  if (watched_proxy_) watched_proxy_->removeEventFilter(this);
  watched_proxy_ = proxy;
  proxy->installEventFilter(this);
}

bool ChatView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watched_proxy_ && !web_page_ && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    if (key->key() == Qt::Key_F5) return true;
    if (ctrl && key->key() == Qt::Key_F) return true;
    if (ctrl && key->key() == Qt::Key_A) {
      page()->triggerAction(QWebEnginePage::SelectAll);
      return true;
    }
    if (ctrl && key->key() == Qt::Key_C) {
      page()->triggerAction(QWebEnginePage::Copy);
      return true;
    }
  }
  return QWebEngineView::eventFilter(watched, e);
}

}  // namespace client::room
