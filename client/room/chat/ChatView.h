#pragma once

// The HTML view the room shows its chat in (public, private, to-me and horn
// views), and the rank page's web view (InitEx).
//
// A chat view's page runs no script of its own: our DOM work runs in an
// isolated world. Every operation (append, clear, mark, scroll, read) is
// queued in call order and a batch is applied by one script call, one call
// in flight per view, so appending never waits for rendering. Operations
// before the document has loaded wait for it. A clear drops the operations
// queued before it.

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/room/chat/ChatViewModel.h"
#include "client/room/RoomPorts.h"
#include "client/widgets/CoveredWindow.h"

class QMenu;
class QWebEnginePage;

namespace client::room {

class ChatView final : public QWebEngineView, public IChatViewPort {
 public:
  // The least time between two batches of operations sent to the page.
  static constexpr int kBatchGapMs = 250;

  // Loads the chat document.
  explicit ChatView(QWidget* parent = nullptr);
  ~ChatView() override;

  // The chat view's set-up: the events it fires (LinkKindBit of each) and
  // where they go. The document is loaded once, by the constructor.
  void Init(uint32_t bound_links, std::function<void(const LinkEvent&)> on_link);
  // A web page instead of the chat (the rank page): the shell browsers'
  // profile with scripts on, going only to http and https addresses.
  void InitEx(const QString& url);

  void AppendHtml(std::u16string_view html) override;
  void ClearView() override;
  void ScrollToBottom();

  ChatViewModel& model() { return model_; }
  bool document_loaded() const { return loaded_; }
  // Operations queued and not yet applied.
  size_t queued() const { return ops_.size(); }
  size_t longest_queue() const { return longest_queue_; }
  // Script calls made (batches applied), for measurements.
  size_t flushes() const { return flushes_; }
  // A batch was sent to the page and its answer has not come back.
  bool batch_in_flight() const { return in_flight_; }

  // Reads, queued like the operations: the text of each line, the body's
  // markup, an element's box (x, y, width, height; empty when there is no
  // such element), the selected text, and each picture's (address, width).
  void ReadLines(std::function<void(QStringList)> done);
  void ReadHtml(std::function<void(QString)> done);
  void ReadRect(const QString& element_id, std::function<void(QList<double>)> done);
  void ReadPictures(std::function<void(QVariantList)> done);

  // How the context menu is shown; the default pops it up modally at the
  // point. Tests replace it.
  std::function<void(QMenu& menu, const QPoint& global)> popup_menu;

  // Called when a link event fires (after the view's own handling).
  void OnLinkClicked(const QUrl& url);
  // The page refused a navigation (the next failed load is not an error).
  void NoteRefused() { refused_ = true; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Op {
    char kind;  // a append, c clear, m mark, s scroll, t lines, h html, r rect, i pictures
    QString html;
    QString id;
    QString color;
    bool has_html = false;
    bool scroll = false;
    std::function<void(const QVariant&)> read;
  };
  void Queue(Op op);
  void QueueClear();
  void QueueMarks(const std::vector<ChatViewModel::Mark>& marks);
  void ScheduleFlush();
  void Flush();
  void Loaded(bool ok);
  // The page's renderer process ended: the page is loaded again and shows
  // the kept lines (once per loss).
  void RendererEnded(int status, int code);
  void WatchFocusProxy();
  // Follows whether the view's window is covered: the page draws (and its
  // pictures move) only while the view is shown and its window is not
  // wholly covered.
  void FollowCover();
  void ApplyCover();

  ChatViewModel model_;
  uint32_t bound_ = 0;
  std::function<void(const LinkEvent&)> on_link_;
  std::vector<Op> ops_;
  bool loaded_ = false;
  bool in_flight_ = false;
  bool flush_scheduled_ = false;
  bool refused_ = false;
  bool web_page_ = false;
  bool lines_shown_ = false;
  // Cleared as the view is destroyed. The page goes after the view's own
  // members, and its destructor answers a script still in flight: that
  // answer holds this flag, never the half-gone view, and stops on it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  size_t longest_queue_ = 0;
  // Counts the pages a renderer loss replaced: an answer from an ended page
  // is not taken.
  uint64_t page_generation_ = 0;
  size_t flushes_ = 0;
  // Since the last batch went to the page; batches keep kBatchGapMs apart.
  QElapsedTimer since_flush_;
  QPointer<QWidget> watched_proxy_;
  QPointer<CoveredWindow> cover_;
  // The links marked done since the view was last cleared: a second click
  // that reached us before the page dropped the address asks nothing.
  QSet<QString> done_links_;
};

}  // namespace client::room
