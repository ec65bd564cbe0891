// Registered message numbers, broadcasts, and telling a handler that a
// sender on another thread waits for it.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FakeUiThread.h"
#include "platform/Messages.h"

using platform::FakeUiThread;
using platform::WindowHandle;

// Registering a name a second time gives the same number, so separate pieces of code can agree on
// a message by its name alone. Names are compared with case, and the empty name gets 0, which lies
// outside the registered range.
TEST(RegisteredMessages, OneNumberPerNameFromTheRegisteredRange) {
  const uint32_t slide = platform::register_message("WM_SLIDEMSG1234");
  EXPECT_GE(slide, 0xC000u);
  EXPECT_LE(slide, 0xFFFFu);
  EXPECT_EQ(platform::register_message("WM_SLIDEMSG1234"), slide);
  EXPECT_NE(platform::register_message("WM_SLIDEMSG1235"), slide);
  EXPECT_NE(platform::register_message("wm_slidemsg1234"), slide);
  EXPECT_EQ(platform::register_message(""), 0u);
}

TEST(RegisteredMessages, ThreadsAskingAtOnceAgree) {
  constexpr int kThreads = 8;
  constexpr int kNames = 50;
  // The outer vector gets its full size before any thread starts. Each thread then grows only its
  // own inner vector, so the results need no lock.
  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is copied because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int n = 0; n < kNames; ++n) got[t].push_back(platform::register_message("race" + std::to_string(n)));
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
  // Agreement alone would also hold if every name got one number, so this checks that the 50 names
  // got 50 different ones.
  EXPECT_EQ(std::set<uint32_t>(got[0].begin(), got[0].end()).size(), static_cast<size_t>(kNames));
}

TEST(Broadcast, ReachesEveryTargetOnEveryThreadAndNoneGone) {
  FakeUiThread ui1;
  FakeUiThread ui2;
  std::atomic<int> a{0};
  std::atomic<int> b{0};
  std::atomic<int> c{0};
  const uint32_t msg = platform::register_message("broadcast test");
  // The returned handler holds the counter by reference, so the atomics are declared before the
  // targets and outlive them. The message number is copied.
  auto counting = [msg](std::atomic<int>& n) {
    return [&n, msg](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      // Both parameters must arrive intact, the negative one included. The flushing sends below
      // use message 0 and are not counted.
      if (m == msg && w == 7 && l == -3) ++n;
      return 0;
    };
  };
  platform::MessageTarget ta(ui1.dispatcher(), counting(a));
  platform::MessageTarget tc(ui2.dispatcher(), counting(c));
  // Held by pointer so that the test can destroy this target halfway through.
  auto tb = std::make_unique<platform::MessageTarget>(ui1.dispatcher(), counting(b));

  const size_t first = platform::broadcast_post(msg, 7, -3);
  // A send queues behind the posts: once it returns, they have run.
  platform::SendMessage(ta.handle(), 0, 0, 0);
  // Each send flushes one thread: the one to ta also covers tb, which shares ui1, and this one
  // covers ui2.
  platform::SendMessage(tc.handle(), 0, 0, 0);
  EXPECT_EQ(a.load(), 1);
  EXPECT_EQ(b.load(), 1);
  EXPECT_EQ(c.load(), 1);

  tb.reset();
  const size_t second = platform::broadcast_post(msg, 7, -3);
  // Comparing the two counts keeps the check independent of how many other targets the process
  // has.
  EXPECT_EQ(first - second, 1u);
  platform::SendMessage(ta.handle(), 0, 0, 0);
  platform::SendMessage(tc.handle(), 0, 0, 0);
  EXPECT_EQ(a.load(), 2);
  EXPECT_EQ(b.load(), 1);
  EXPECT_EQ(c.load(), 2);
}

TEST(ServingCrossThreadSend, TrueOnlyWhileASenderOnAnotherThreadWaits) {
  FakeUiThread ui;
  // -1 means the handler never ran for that message, which differs from both answers, 0 and 1.
  std::atomic<int> seen_cross{-1};
  std::atomic<int> seen_posted{-1};
  std::atomic<int> seen_inline{-1};
  std::atomic<int> seen_nested_inline{-1};
  // The handler captures this by reference because the handle exists only once the target is
  // built. It must be set before the first message goes out.
  WindowHandle self = 0;
  platform::MessageTarget target(ui.dispatcher(), [&](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    const int serving = platform::serving_cross_thread_send() ? 1 : 0;
    switch (msg) {
      case 1:
        seen_cross = serving;
        // Whatever the handler calls on its own thread still runs for the
        // blocked sender.
        platform::SendMessage(self, 4, 0, 0);
        break;
      case 2:
        seen_posted = serving;
        break;
      case 3:
        seen_inline = serving;
        break;
      case 4:
        seen_nested_inline = serving;
        break;
      default:
        break;
    }
    return 0;
  });
  self = target.handle();

  EXPECT_FALSE(platform::serving_cross_thread_send());
  platform::SendMessage(self, 1, 0, 0);
  EXPECT_EQ(seen_cross.load(), 1);
  EXPECT_EQ(seen_nested_inline.load(), 1);
  EXPECT_FALSE(platform::serving_cross_thread_send());

  platform::PostMessage(self, 2, 0, 0);
  // A send on the target's own thread runs inline: nobody else waits.
  platform::post(self, [&] { platform::SendMessage(self, 3, 0, 0); });
  // Once the cross-thread handler has returned, the thread is free again.
  platform::PostMessage(self, 4, 0, 0);
  // The run queues behind the three posts, so their results are in place when it returns. Message
  // 4, now posted, overwrites the 1 left by the nested send with 0.
  ui.run([] {});
  EXPECT_EQ(seen_posted.load(), 0);
  EXPECT_EQ(seen_inline.load(), 0);
  EXPECT_EQ(seen_nested_inline.load(), 0);
  // ui.run() is itself a send from this thread.
  EXPECT_EQ(ui.run([] { return platform::serving_cross_thread_send(); }), std::optional<bool>(true));
}
