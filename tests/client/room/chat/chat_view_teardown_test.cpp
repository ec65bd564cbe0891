// A chat view destroyed while a batch is in flight and more work waits
// behind it: the page, a child of the view, is destroyed after the view's own
// members, and its destructor answers the script still in flight. That
// answer must start nothing and touch nothing of the view: the queue it would
// flush is already gone, and the object is no longer a ChatView (the asan
// preset's UBSan reports any use of it as one).
//
// The program runs with MALLOC_PERTURB_ set (see CMakeLists.txt), so freed
// queue entries hold garbage and a flush of them crashes instead of passing
// by luck.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "client/room/chat/ChatView.h"
#include "tests/client/room/WebEngineSupport.h"

namespace client::room {
namespace {

using testing::Lines;
using testing::Loaded;
using testing::WaitFor;

// A view whose first batch is in flight (sent, not answered) with one more
// line queued behind it; nothing when the answer came back too soon to catch.
std::unique_ptr<QWidget> HolderWithBatchInFlight(QPointer<ChatView>& view) {
  auto holder = std::make_unique<QWidget>();
  view = new ChatView(holder.get());
  if (!Loaded(*view)) {
    ADD_FAILURE() << "the chat document did not load";
    return nullptr;
  }
  const size_t before = view->flushes();
  // A long batch, so that the renderer takes a while to answer it.
  for (int i = 0; i < 140; ++i) view->AppendHtml(u"<i>" + std::u16string(200, u'行') + u"</i>");
  // One turn of the loop at a time: the flush is the zero timer of this turn.
  QElapsedTimer waited;
  waited.start();
  while (view->flushes() == before) {
    if (waited.elapsed() > testing::kDeadlineMs) {
      ADD_FAILURE() << "the batch was never sent";
      return nullptr;
    }
    QCoreApplication::processEvents();
  }
  if (!view->batch_in_flight()) return nullptr;  // answered already
  view->AppendHtml(u"<b>behind the batch</b>");
  if (view->queued() != 1) return nullptr;
  return holder;
}

TEST(ChatViewTeardown, DestroyedWithABatchInFlightAndWorkQueuedItEndsQuietly) {
  struct Case {
    const char* what;
    bool delete_parent;  // the view goes with its parent (a room window closing)
  };
  for (const Case k : {Case{"the view deleted", false}, Case{"its parent deleted", true}}) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<QWidget> holder;
    QPointer<ChatView> view;
    for (int attempt = 0; attempt < 20 && !holder; ++attempt) holder = HolderWithBatchInFlight(view);
    ASSERT_TRUE(holder) << "the batch was always answered before it could be caught in flight";
    if (k.delete_parent) {
      holder.reset();
    } else {
      delete view.data();
    }
    EXPECT_TRUE(view.isNull());
    // Nothing was left behind that still runs: the loop turns, and a new view
    // in the same profile works.
    ChatView next;
    ASSERT_TRUE(Loaded(next));
    next.AppendHtml(u"<b>下一个</b>");
    EXPECT_EQ(Lines(next), QStringList{QStringLiteral("下一个")});
  }
}

}  // namespace
}  // namespace client::room
