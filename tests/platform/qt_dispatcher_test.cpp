/*
 * Runs the message calls against a Qt event loop, with the thread that runs the tests as the UI
 * thread. Workers post or send to a handle attached to a widget, and their messages are handled
 * once the test spins its loop. The last expected message quits that loop, and a timer quits it at
 * the limit if that message never comes. Two further tests cover the owner's deletion and refused
 * attachments.
 */
#include "platform/qt/QtDispatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

using platform::WindowHandle;

namespace {

constexpr int kLimitMs = 30000;

// Qt keeps referring to argc and argv, so they are static; the one application is made on first
// use and never deleted.
QApplication& app() {
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class QtDispatcherTest : public ::testing::Test {
 protected:
  QtDispatcherTest() { app(); }
  // Built anew for each test and destroyed after the test body, so it outlives the widgets and
  // loops declared there.
  platform::qt::QtDispatcher ui;
};

}  // namespace

TEST_F(QtDispatcherTest, SendsFromFourWorkersRunOnTheUiThread) {
  constexpr int kWorkers = 4;
  constexpr int kSends = 50;
  QWidget window;
  QEventLoop loop;
  std::atomic<int> handled{0};
  std::atomic<int> off_thread{0};
  const WindowHandle h =
      platform::qt::attach_target(&window, [&](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (QThread::currentThread() != app().thread()) ++off_thread;
        if (++handled == kWorkers * kSends) loop.quit();
        return static_cast<intptr_t>(msg) * 100 + static_cast<intptr_t>(w);
      });
  ASSERT_NE(h, 0u);

  // On the UI thread itself a send runs at once, without the event loop.
  EXPECT_EQ(platform::SendMessage(h, 1, 2, 0), 102);
  // The inline send above was counted too; without this reset the loop would quit one worker
  // message early.
  handled = 0;

  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < kWorkers; ++k) {
    workers.emplace_back([&, k] {
      for (int i = 0; i < kSends; ++i) {
        const uint32_t msg = platform::WM_USER + static_cast<uint32_t>(k);
        // The worker's number is in msg and the round in w, so a reply handed to the wrong sender
        // would not match.
        if (platform::SendMessage(h, msg, static_cast<uintptr_t>(i), 0) !=
            static_cast<intptr_t>(msg) * 100 + i)
          ++wrong;
      }
    });
  }
  QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
  loop.exec();
  for (auto& t : workers) t.join();
  EXPECT_EQ(handled.load(), kWorkers * kSends);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(off_thread.load(), 0);
}

TEST_F(QtDispatcherTest, PostedMessagesArriveThroughTheEventLoop) {
  QWidget window;
  QEventLoop loop;
  // Needs no lock: the handler and the posted closure both append on the UI thread, and the worker
  // only queues.
  std::vector<intptr_t> seen;
  const WindowHandle h =
      platform::qt::attach_target(&window, [&](uint32_t msg, uintptr_t, intptr_t l) -> intptr_t {
        seen.push_back(l);
        if (msg == 2) loop.quit();
        return 0;
      });
  std::thread worker([&] {
    for (intptr_t i = 0; i < 10; ++i) platform::PostMessage(h, 1, 0, i);
    // Takes its place between the messages carrying 9 and 11, so closures and messages share one
    // order.
    platform::post(h, [&] { seen.push_back(10); });
    platform::PostMessage(h, 2, 0, 11);
  });
  QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
  loop.exec();
  worker.join();
  std::vector<intptr_t> expected;
  for (intptr_t i = 0; i <= 11; ++i) expected.push_back(i);
  EXPECT_EQ(seen, expected);
}

TEST_F(QtDispatcherTest, DeletingTheOwnerReleasesBlockedSenders) {
  constexpr int kWorkers = 4;
  auto* window = new QWidget;
  std::atomic<int> handled{0};
  const WindowHandle h = platform::qt::attach_target(window, [&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
    ++handled;
    return 1;
  });
  // Sized at construction because atomics can be neither copied nor moved.
  std::vector<std::atomic<intptr_t>> results(kWorkers);
  std::vector<std::thread> workers;
  for (int k = 0; k < kWorkers; ++k) {
    results[k] = -1;
    workers.emplace_back([&, k] { results[k] = platform::SendMessage(h, platform::WM_USER, 0, 0); });
  }
  // All four are queued and blocked: the event loop has not run.
  ASSERT_TRUE(ui.dispatcher().wait_pending(kWorkers, std::chrono::milliseconds(kLimitMs)));
  // The target goes with its owner, which frees the senders with 0. The joins below rely on that,
  // as no event loop runs to serve them.
  delete window;
  for (auto& t : workers) t.join();
  for (auto& r : results) EXPECT_EQ(r.load(), 0);
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(platform::SendMessage(h, platform::WM_USER, 0, 0), 0);
  EXPECT_FALSE(platform::PostMessage(h, platform::WM_USER, 0, 0));
  // Whatever the event loop still has for the dispatcher finds nothing to run.
  QCoreApplication::processEvents();
  EXPECT_EQ(handled.load(), 0);
}

TEST_F(QtDispatcherTest, AttachNeedsADispatcherOnTheThread) {
  QObject owner;
  // Starts at 1 so that the 0 checked below must come from the refused call.
  std::atomic<WindowHandle> from_other{1};
  std::thread other([&] { from_other = platform::qt::attach_target(&owner, nullptr); });
  other.join();
  EXPECT_EQ(from_other.load(), 0u);
  // This thread does have a dispatcher, so here it is the null owner that is refused.
  EXPECT_EQ(platform::qt::attach_target(nullptr, nullptr), 0u);
}
