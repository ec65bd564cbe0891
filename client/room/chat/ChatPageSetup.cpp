/*
 * Chat pages get their document and their network limits here. ChatViewProfile ties the parts
 * together: its scheme handler answers the document's address with ChatViewDocument, and its
 * interceptor judges requests by that address or, for pictures, by the current policy. The policy
 * and the request counters are shared by the whole process, each behind its own mutex, so they can
 * be set or read from different threads.
 */
#include "client/room/chat/ChatPageSetup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

#include "client/base/DailyLog.h"
#include "outside/artbank/Artbank.h"
#include "platform/Library.h"

namespace client::room {

namespace {

std::mutex g_policy_mutex;
// A policy object is replaced as a whole and not edited in place, so a reader keeps a consistent
// one during a change. The default object means the filter has something to dereference before
// SetChatPicturePolicy is called.
std::shared_ptr<const html::SanitizePolicy> g_policy = std::make_shared<html::SanitizePolicy>();
std::mutex g_count_mutex;
ChatRequestCounts g_counts;

std::shared_ptr<const html::SanitizePolicy> policy() {
  // The lock covers only the copy of the pointer; the picture check then runs without it.
  std::lock_guard lock(g_policy_mutex);
  return g_policy;
}

void count(bool allowed) {
  std::lock_guard lock(g_count_mutex);
  (allowed ? g_counts.allowed : g_counts.blocked) += 1;
}

QByteArray LoadTemplate() {
  auto library = platform::Library::open("libArtbank.so");
  if (!library) {
    WriteDailyLog("chat view: libArtbank.so not loaded (" + platform::Library::last_error() +
                  "); blank page");
    return {};
  }
  auto* find = library->function<ArtbankResourceFn>("ArtbankResource");
  const char* data = nullptr;
  size_t size = 0;
  // The null test must come first, as it keeps a missing function from being called. A return of 0
  // counts as not found.
  if (find == nullptr || find("template", "html", &data, &size) == 0) {
    WriteDailyLog("chat view: libArtbank.so has no template; blank page");
    return {};
  }
  // A copy: the library is let go right after.
  return QByteArray(data, static_cast<qsizetype>(size));
}

// Serves the one chat document; every other address of the scheme fails.
class ChatSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    // The whole address is compared, so another path or an added query fails as well.
    if (job->requestUrl() != QUrl(QString::fromLatin1(kChatViewUrl))) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The job reads the buffer after this method has returned, so the buffer must outlive it; as
    // the job's child it is deleted with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(ChatViewDocument());
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
  }
};

// Lets through the chat document and the pictures the policy keeps.
class ChatRequestFilter final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    bool allowed = false;
    // An address of the chat scheme must match exactly, even for a picture. Under other schemes
    // only image requests can pass.
    if (url.scheme() == QLatin1String(kChatScheme)) {
      allowed = url == QUrl(QString::fromLatin1(kChatViewUrl));
    } else if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage) {
      const QByteArray src = url.toEncoded(QUrl::FullyEncoded);
      // An empty result means the policy refuses the address. The view points into `src`, which
      // must stay alive for the call.
      allowed =
          !html::SanitizerPictureSource(std::string_view(src.constData(), src.size()), *policy()).empty();
    }
    count(allowed);
    if (!allowed) info.block(true);
  }
};

}  // namespace

void registerChatViewScheme() {
  QWebEngineUrlScheme scheme(kChatScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // LocalAccessAllowed lets the document refer to file: pictures; the interceptor still decides on
  // each one.
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

std::string WithChromiumFlag(std::string_view flags, std::string_view flag) {
  std::istringstream words{std::string(flags)};
  std::string word;
  // Whole words are compared: "--ab" does not count as "--a", so adding "--a" gives "--ab --a".
  // The duplicate test works only for a flag without blanks.
  while (words >> word) {
    if (word == flag) return std::string(flags);
  }
  std::string out(flags);
  if (!out.empty() && out.back() != ' ') out += ' ';
  out += flag;
  return out;
}

void AddChromiumFlag(std::string_view flag) {
  const char* now = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The new value is a string of its own, complete before setenv replaces the one `now` points to.
  const std::string flags = WithChromiumFlag(now != nullptr ? now : "", flag);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

QByteArray ChatViewDocument() {
  QByteArray page = LoadTemplate();
  if (page.isEmpty()) page = "<!DOCTYPE html><html><head></head><body></body></html>";
  const QByteArray meta =
      QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kChatViewPolicy + "\">";
  // Lower-casing a copy finds "<HEAD>" too and keeps byte offsets, so the position also fits
  // `page`. The meta goes right behind the tag because such a policy governs only what follows it.
  const qsizetype head = page.toLower().indexOf("<head");
  const qsizetype head_end = head < 0 ? -1 : page.indexOf('>', head);
  if (head_end < 0) return "<!DOCTYPE html><html><head>" + meta + "</head>" + page + "</html>";
  page.insert(head_end + 1, meta);
  return page;
}

void SetChatPicturePolicy(html::SanitizePolicy p) {
  auto next = std::make_shared<const html::SanitizePolicy>(std::move(p));
  std::lock_guard lock(g_policy_mutex);
  // The swap leaves the old policy in `next`, which is destroyed after `lock`, so any freeing
  // happens outside the mutex.
  g_policy.swap(next);
}

QWebEngineProfile* ChatViewProfile() {
  // The first call builds the profile and later calls return the same pointer. The application
  // object must exist by then, and the pointer is good only as long as that object lives.
  static QWebEngineProfile* profile = [] {
    // No storage name: off the record, nothing written to disk.
    auto* p = new QWebEngineProfile(QCoreApplication::instance());
    // The profile does not take ownership of the handler or the interceptor by installing them;
    // passing `p` as parent ties their lifetime to it.
    p->installUrlSchemeHandler(kChatScheme, new ChatSchemeHandler(p));
    p->setUrlRequestInterceptor(new ChatRequestFilter(p));
    return p;
  }();
  return profile;
}

ChatRequestCounts ChatRequestCountsNow() {
  // Copying under the lock gives two counts that belong to the same moment.
  std::lock_guard lock(g_count_mutex);
  return g_counts;
}

}  // namespace client::room
