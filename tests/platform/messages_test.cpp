/*
 * Drives the message calls with real threads: handlers are registered on a dispatcher, other
 * threads post or send to their handles, and logs, atomics and return values show what ran, where
 * and in which order. Most of the work goes to a FakeUiThread, whose run() executes a closure on
 * that thread and hands back an optional result; an empty run() serves as a barrier behind earlier
 * posts. Where the interleaving matters, a closure parks the target's thread between two gates
 * until the queue holds what the test needs. A Recorder is declared before its target, so the
 * target goes first.
 */
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/FakeUiThread.h"
#include "platform/Library.h"

using namespace std::chrono_literals;
using platform::FakeUiThread;
using platform::WindowHandle;

namespace {

// The limit of every wait in these tests; reaching it is a failure.
constexpr auto kLimit = 10s;

// A one-shot signal between threads.
class Gate {
 public:
  // The flag changes under the mutex, so a waiter that has just found it false cannot miss the
  // notification that follows.
  void open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Returns at once when the gate is already open, and false when the limit runs out. Closures
  // parked on a gate ignore the result, so they resume after ten seconds at the latest, even if
  // the test has failed elsewhere.
  bool wait() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, kLimit, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records what a handler saw, from any thread.
class Log {
 public:
  void add(intptr_t v) {
    std::lock_guard lock(m_);
    items_.push_back(v);
  }
  // Hands out a copy made under the lock, so a test can compare it while handlers go on appending.
  std::vector<intptr_t> items() const {
    std::lock_guard lock(m_);
    return items_;
  }

 private:
  mutable std::mutex m_;
  std::vector<intptr_t> items_;
};

// A handler that logs the message number and the thread it ran on.
struct Recorder {
  Log log;
  std::atomic<int> off_thread{0};
  // Not synchronised: set it before a message can reach the handler.
  std::thread::id expected;

  // The handler keeps a pointer to this Recorder, which must stay in place until the target is
  // unregistered.
  platform::Handler handler() {
    return [this](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
      if (std::this_thread::get_id() != expected) ++off_thread;
      log.add(msg);
      // All three arguments enter the result, so a swapped or lost one shows: message 2 with w = 5
      // and l = 1 gives 2000 + 5 - 1 = 2004.
      return static_cast<intptr_t>(msg) * 1000 + static_cast<intptr_t>(w) - l;
    };
  }
};

}  // namespace

TEST(Messages, HandlesAreNewAndNeverZero) {
  FakeUiThread ui;
  std::vector<WindowHandle> seen;
  for (int i = 0; i < 50; ++i) {
    // Each target dies at the end of its round, so the comparison below also covers handles that
    // have been retired, not just those in use together.
    platform::MessageTarget t(ui.dispatcher(), nullptr);
    ASSERT_NE(t.handle(), 0u);
    EXPECT_TRUE(platform::is_target(t.handle()));
    for (WindowHandle h : seen) ASSERT_NE(h, t.handle());
    seen.push_back(t.handle());
  }
  for (WindowHandle h : seen) EXPECT_FALSE(platform::is_target(h));
}

TEST(Messages, UnknownHandleIsRefusedAtOnce) {
  int ran = 0;
  for (WindowHandle h : {WindowHandle{0}, WindowHandle{0xFFFFFFF0u}}) {
    EXPECT_FALSE(platform::PostMessage(h, platform::WM_USER, 1, 2));
    // A refused SendMessage gives 0, which a handler may return as well; only the closure forms
    // tell the two cases apart.
    EXPECT_EQ(platform::SendMessage(h, platform::WM_USER, 1, 2), 0);
    EXPECT_FALSE(platform::post(h, [&] { ++ran; }));
    EXPECT_FALSE(platform::send(h, [&] { ++ran; }));
    // A closure with a return value makes send() yield an optional, empty on refusal; a void
    // closure, as above, yields a bool.
    EXPECT_FALSE(platform::send(h, [&] { return ++ran; }).has_value());
  }
  EXPECT_EQ(ran, 0);
}

TEST(Messages, SendFromTheTargetThreadRunsInline) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget target(ui.dispatcher(), rec.handler());
  const WindowHandle h = target.handle();
  // The closure runs on the target's own thread, which is what makes the sends inside it run
  // inline.
  const auto result = ui.run([&] {
    // The post waits in the queue; the send from this thread does not.
    EXPECT_TRUE(platform::PostMessage(h, 1, 0, 0));
    const intptr_t r = platform::SendMessage(h, 2, 5, 1);
    // Message 1 was posted first but is still queued, so an inline send overtakes earlier posts.
    EXPECT_EQ(rec.log.items(), std::vector<intptr_t>{2});
    bool closure_ran = false;
    EXPECT_TRUE(platform::send(h, [&] { closure_ran = true; }));
    EXPECT_TRUE(closure_ran);
    return r;
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 2004);
  ui.run([] {});  // the posted message has run by now
  EXPECT_EQ(rec.log.items(), (std::vector<intptr_t>{2, 1}));
  EXPECT_EQ(rec.off_thread.load(), 0);
}

TEST(Messages, SendFromAWorkerReturnsTheHandlersResult) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget target(ui.dispatcher(), rec.handler());
  struct Case {
    uint32_t msg;
    uintptr_t w;
    intptr_t l;
  };
  // For example {4061, 0, 100} must give 4061000 + 0 - 100 = 4060900. The all-zero case returns 0,
  // just like a refused send, so only the log size checked at the end proves that it ran.
  const Case cases[] = {{platform::WM_USER + 3024, 7, 3}, {6580, 12345, 0}, {4061, 0, 100}, {0, 0, 0}};
  std::thread worker([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(platform::SendMessage(target.handle(), c.msg, c.w, c.l),
                static_cast<intptr_t>(c.msg) * 1000 + static_cast<intptr_t>(c.w) - c.l);
    }
    // A record on the sender's stack, filled in on the target's thread.
    struct Record {
      int in = 41;
      int out = 0;
      std::thread::id where;
    } record;
    // Capturing the stack record by reference works because send() returns only after the closure
    // has run; that also makes the plain fields readable here without a lock.
    EXPECT_TRUE(platform::send(target.handle(), [&] {
      record.out = record.in + 1;
      record.where = std::this_thread::get_id();
    }));
    EXPECT_EQ(record.out, 42);
    EXPECT_EQ(record.where, ui.id());
    EXPECT_EQ(platform::send(target.handle(), [] { return std::string("done"); }), "done");
  });
  worker.join();
  EXPECT_EQ(rec.log.items().size(), std::size(cases));
  EXPECT_EQ(rec.off_thread.load(), 0);
}

TEST(Messages, PostNeverWaitsForTheHandler) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget target(ui.dispatcher(), rec.handler());
  Gate started, release;
  // Hold the target's thread inside a handler.
  ASSERT_TRUE(platform::post(target.handle(), [&] {
    started.open();
    release.wait();
  }));
  // Once started is open, the closure has left the queue, so the count below is exactly the 100
  // posts and not 101.
  ASSERT_TRUE(started.wait());
  for (uint32_t i = 1; i <= 100; ++i) ASSERT_TRUE(platform::PostMessage(target.handle(), i, 0, 0));
  EXPECT_EQ(ui.dispatcher().pending(), 100u);
  EXPECT_TRUE(rec.log.items().empty());
  release.open();
  // Queued behind the 100 posts, this send returns only after they have run, so the log is
  // complete without a further barrier.
  platform::SendMessage(target.handle(), 101, 0, 0);
  const auto items = rec.log.items();
  ASSERT_EQ(items.size(), 101u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], static_cast<intptr_t>(i + 1));
}

TEST(Messages, PostsAndSendsFromOneThreadRunInCallOrder) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget a(ui.dispatcher(), rec.handler());
  platform::MessageTarget b(ui.dispatcher(), rec.handler());
  Gate started, release;
  ASSERT_TRUE(platform::post(a.handle(), [&] {
    started.open();
    release.wait();
  }));
  ASSERT_TRUE(started.wait());
  // Queue a mix while the thread is held, then let it go and finish with sends.
  std::thread worker([&] {
    int n = 0;
    for (int round = 0; round < 20; ++round) {
      // Alternating between two targets of one dispatcher shows that order holds across handles,
      // not just within one.
      const WindowHandle h = round % 2 ? a.handle() : b.handle();
      EXPECT_TRUE(platform::PostMessage(h, ++n, 0, 0));
      const intptr_t v = ++n;
      EXPECT_TRUE(platform::post(h, [&rec, v] { rec.log.add(v); }));
      // Must come before the first send: the worker would otherwise block on a thread that waits
      // for this very gate. Rounds 0 to 9 therefore only queue, two entries each, and rounds 10 to
      // 19 add two sends each, for 60 numbers in all.
      if (round == 10) release.open();
      if (round >= 10) {
        EXPECT_NE(platform::SendMessage(h, ++n, 0, 0), 0);
        const intptr_t s = ++n;
        EXPECT_TRUE(platform::send(h, [&rec, s] { rec.log.add(s); }));
      }
    }
  });
  // The worker's last call is a send, so everything before it has run by the time of the join.
  worker.join();
  const auto items = rec.log.items();
  ASSERT_FALSE(items.empty());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], static_cast<intptr_t>(i + 1)) << i;
}

TEST(Messages, UnregisterReleasesABlockedSender) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  // Registered by hand rather than through a MessageTarget, because the test ends the registration
  // midway.
  const WindowHandle h = platform::register_target(ui.dispatcher(), rec.handler());
  ASSERT_NE(h, 0u);
  // Another window of the same thread holds the thread while h is torn down.
  platform::MessageTarget holder(ui.dispatcher(), nullptr);
  Gate started, release;
  ASSERT_TRUE(platform::post(holder.handle(), [&] {
    started.open();
    release.wait();
  }));
  ASSERT_TRUE(started.wait());
  // Starts at -1 so that the 0 of a released sender cannot be mistaken for a value never written.
  std::atomic<intptr_t> result{-1};
  std::atomic<int> closure_ran{0};
  bool closure_sent = true;
  std::thread sender([&] { result = platform::SendMessage(h, 9, 9, 9); });
  std::thread closure_sender([&] { closure_sent = platform::send(h, [&] { ++closure_ran; }); });
  // Both sends must be queued before the handle goes; otherwise they could be refused on entry and
  // the release of a blocked sender would go untested.
  ASSERT_TRUE(ui.dispatcher().wait_pending(2, kLimit));
  // The closure now running belongs to holder, not to h, so there is no handler of h to wait for.
  platform::unregister_target(h);
  // Both return while the target's thread is still held.
  sender.join();
  closure_sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(closure_sent);
  EXPECT_EQ(platform::SendMessage(h, 10, 0, 0), 0);
  EXPECT_FALSE(platform::PostMessage(h, 11, 0, 0));
  EXPECT_FALSE(platform::post(h, [&] { ++closure_ran; }));
  release.open();
  // Lets the thread work through whatever is left in its queue, so an abandoned send that still
  // ran would show in the checks below.
  ui.run([] {});
  EXPECT_TRUE(rec.log.items().empty());
  EXPECT_EQ(closure_ran.load(), 0);
}

TEST(Messages, UnregisterInsideAHandlerReleasesTheSendersBehindIt) {
  FakeUiThread ui;
  Gate started, release;
  // Declared ahead of the registration because the handler needs its own handle. It is read only
  // after a send, which comes after the assignment.
  WindowHandle h = 0;
  h = platform::register_target(ui.dispatcher(), [&](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == 1) {
      started.open();
      release.wait();
      platform::unregister_target(h);  // the window destroys itself
      return 5;
    }
    return 7;
  });
  std::atomic<intptr_t> first{-1}, second{-1};
  std::thread a([&] { first = platform::SendMessage(h, 1, 0, 0); });
  ASSERT_TRUE(started.wait());
  std::thread b([&] { second = platform::SendMessage(h, 2, 0, 0); });
  // Message 1 is already running and no longer counts, so one pending entry means that message 2
  // is queued behind it.
  ASSERT_TRUE(ui.dispatcher().wait_pending(1, kLimit));
  release.open();
  a.join();
  b.join();
  // The running handler's result still reaches its sender although the target is gone; the queued
  // message never gets to the return of 7.
  EXPECT_EQ(first.load(), 5);
  EXPECT_EQ(second.load(), 0);
}

TEST(Messages, UnregisterOffThreadWaitsForTheRunningHandler) {
  FakeUiThread ui;
  // The unregistering call is made on this second message thread, so the test also shows that it
  // serves its own queue while it waits.
  FakeUiThread other;
  platform::MessageTarget probe(other.dispatcher(), nullptr);
  Gate started, release;
  std::atomic<bool> finished{false};
  const WindowHandle h =
      platform::register_target(ui.dispatcher(), [&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        started.open();
        release.wait();
        // Wait until the other thread is inside unregister_target (the handle is
        // gone from the table); it still serves sends to its own targets.
        bool inside = false;
        for (int i = 0; i < 1000000 && !inside; ++i) {
          // The closure runs on the other thread, either before unregister_target starts, giving
          // false, or from within it once h has left the table, giving true. The loop is bounded
          // so that a failure ends the test rather than spinning forever.
          inside = platform::send(probe.handle(), [&] { return !platform::is_target(h); }).value_or(false);
        }
        EXPECT_TRUE(inside);
        finished = true;
        return 1;
      });
  std::thread sender([&] { platform::SendMessage(h, 1, 0, 0); });
  ASSERT_TRUE(started.wait());
  std::thread unregisterer([&] {
    const auto seen = other.run([&] {
      // Opened just before unregistering, so the handler is still busy probing when the call
      // begins.
      release.open();
      platform::unregister_target(h);
      // True only if unregister_target came back after the handler had set the flag near its end.
      return finished.load();
    });
    EXPECT_EQ(seen, std::optional<bool>(true));
  });
  unregisterer.join();
  sender.join();
}

TEST(Messages, WaitPumpingJoinsAWorkerBlockedInASend) {
  FakeUiThread ui;
  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget target(ui.dispatcher(), rec.handler());
  const auto outcome = ui.run([&] {
    std::atomic<bool> done{false};
    intptr_t result = 0;
    std::thread worker([&] {
      // The target's thread is busy inside run(), so this send can finish only because
      // wait_pumping serves the queue there; a bare join would deadlock.
      result = platform::SendMessage(target.handle(), 3, 4, 0);
      platform::PostMessage(target.handle(), 5, 0, 0);
      // Set before the notification, so the woken waiter finds the predicate true.
      done = true;
      platform::notify_pumping();
    });
    const bool ok = platform::wait_pumping([&] { return done.load(); }, kLimit);
    worker.join();
    return ok && result == 3004;
  });
  EXPECT_EQ(outcome, std::optional<bool>(true));
  // Message 5 may still be queued when the wait ends; this barrier settles it either way.
  ui.run([] {});
  EXPECT_EQ(rec.log.items(), (std::vector<intptr_t>{3, 5}));
}

TEST(Messages, WaitPumpingWakesOnNotifyAndTimesOut) {
  // Off any dispatcher thread: a plain wait on the predicate.
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    flag = true;
    platform::notify_pumping();
  });
  // The longest timeout there is means "until pred() holds".
  EXPECT_TRUE(platform::wait_pumping([&] { return flag.load(); }, std::chrono::milliseconds::max()));
  setter.join();
  // A predicate that never holds makes the wait end at its timeout and report false.
  EXPECT_FALSE(platform::wait_pumping([] { return false; }, 1ms));
}

TEST(Messages, BlockedSenderWithItsOwnQueueServesIt) {
  // Two message threads sending to each other do not deadlock.
  FakeUiThread one, two;
  platform::MessageTarget on_one(one.dispatcher(),
                                 [](uint32_t msg, uintptr_t, intptr_t) { return intptr_t(msg); });
  WindowHandle back = on_one.handle();
  // Sending 41 from thread one runs this handler on thread two, which sends 42 back while one is
  // still blocked. One serves that message inside its own wait and returns 42, which becomes the
  // result of the outer send.
  platform::MessageTarget on_two(two.dispatcher(), [&](uint32_t msg, uintptr_t, intptr_t) {
    return platform::SendMessage(back, msg + 1, 0, 0);
  });
  const auto r = one.run([&] { return platform::SendMessage(on_two.handle(), 41, 0, 0); });
  EXPECT_EQ(r, std::optional<intptr_t>(42));
}

TEST(Messages, ExceptionsReachTheSenderAndTheLoopGoesOn) {
  FakeUiThread ui;
  platform::MessageTarget target(ui.dispatcher(), [](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == 1) throw std::runtime_error("handler failed");
    return 2;
  });
  std::thread worker([&] {
    EXPECT_THROW(platform::SendMessage(target.handle(), 1, 0, 0), std::runtime_error);
    EXPECT_THROW(platform::send(target.handle(), [] { throw std::logic_error("closure failed"); }),
                 std::logic_error);
    EXPECT_TRUE(platform::PostMessage(target.handle(), 1, 0, 0));  // a posted failure stays on the loop
    // Runs behind the failed post, so its answer shows that the loop survived.
    EXPECT_EQ(platform::SendMessage(target.handle(), 2, 0, 0), 2);
  });
  worker.join();
  // Counts the posted failure alone; the two thrown back to their senders are not loop failures.
  EXPECT_EQ(ui.failures(), 1);
}

TEST(Messages, DispatcherDrivenByHandWakesOncePerBurst) {
  std::atomic<int> wakes{0};
  Log log;
  auto dispatcher = std::make_unique<platform::Dispatcher>([&] { ++wakes; });
  // The dispatcher belongs to the thread that constructs it, and a second one on the same thread
  // throws.
  EXPECT_EQ(platform::Dispatcher::current(), dispatcher.get());
  EXPECT_THROW(platform::Dispatcher([] {}), std::logic_error);
  const WindowHandle h = platform::register_target(*dispatcher, [&](uint32_t msg, uintptr_t, intptr_t) {
    log.add(msg);
    return intptr_t{0};
  });
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_TRUE(platform::PostMessage(h, i, 0, 0));
  // Only the first post finds the queue empty and wakes; the next two ride on that wake. After
  // pump() has drained the queue, message 4 wakes again.
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(log.items().empty());
  EXPECT_EQ(dispatcher->pump(), 3u);
  EXPECT_EQ(log.items(), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_TRUE(platform::PostMessage(h, 4, 0, 0));
  EXPECT_EQ(wakes.load(), 2);

  // Destroying the dispatcher releases a sender blocked on its target.
  std::atomic<intptr_t> result{-1};
  std::thread sender([&] { result = platform::SendMessage(h, 5, 0, 0); });
  // Two entries: message 4, which was never pumped, and the blocked send of 5. Destruction drops
  // both, so the log still ends at 3.
  ASSERT_TRUE(dispatcher->wait_pending(2, kLimit));
  dispatcher.reset();
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(platform::is_target(h));
  EXPECT_EQ(platform::Dispatcher::current(), nullptr);
  EXPECT_EQ(log.items(), (std::vector<intptr_t>{1, 2, 3}));
}

// wake() runs outside the queue's lock, so a dispatcher going away must
// wait for a call under way: what drives its thread goes right after.
TEST(Messages, DispatcherWaitsForAWakeUnderWay) {
  Gate inside, release;
  std::atomic<bool> returned{false};
  auto dispatcher = std::make_unique<platform::Dispatcher>([&] {
    inside.open();
    release.wait();
    returned = true;
  });
  const WindowHandle h = platform::register_target(*dispatcher, nullptr);
  std::thread poster([&] { EXPECT_TRUE(platform::PostMessage(h, 1, 0, 0)); });
  // Makes sure that the poster is inside the wake callback before destruction starts.
  ASSERT_TRUE(inside.wait());
  // Let the wake return only once the dispatcher is being destroyed (its
  // targets are gone by then).
  std::thread releaser([&] {
    while (platform::is_target(h)) std::this_thread::yield();
    release.open();
  });
  dispatcher.reset();
  // Already true when reset() returns, so the destructor waited for the callback.
  EXPECT_TRUE(returned.load());
  releaser.join();
  poster.join();
}

// One table per process: a library loaded at run time registers and posts
// through the same handles as the program.
TEST(Messages, LoadedLibrarySharesTheHandleTable) {
  auto lib = platform::Library::open("libmessage_probe.so");
  ASSERT_NE(lib, nullptr) << platform::Library::last_error();
  auto* probe_register = lib->function<WindowHandle(platform::Dispatcher*)>("probe_register");
  auto* probe_last = lib->function<intptr_t()>("probe_last");
  auto* probe_count = lib->function<int()>("probe_count");
  auto* probe_post = lib->function<bool(WindowHandle, uint32_t)>("probe_post");
  ASSERT_TRUE(probe_register && probe_last && probe_count && probe_post);

  FakeUiThread ui;
  const WindowHandle in_library = probe_register(&ui.dispatcher());
  ASSERT_NE(in_library, 0u);
  EXPECT_TRUE(platform::is_target(in_library));
  EXPECT_TRUE(platform::PostMessage(in_library, 6578, 1, 4096));
  // The library's handler answers msg + 1. This send also queues behind the post of 6578, so both
  // have been counted when it returns and 6580 is the last one seen.
  EXPECT_EQ(platform::SendMessage(in_library, 6580, 1, 0), 6581);
  EXPECT_EQ(probe_count(), 2);
  EXPECT_EQ(probe_last(), 6580);

  Recorder rec;
  rec.expected = ui.id();
  platform::MessageTarget in_program(ui.dispatcher(), rec.handler());
  // The opposite direction: the library posts to a handle that the program registered.
  EXPECT_TRUE(probe_post(in_program.handle(), 6579));
  ui.run([] {});
  EXPECT_EQ(rec.log.items(), std::vector<intptr_t>{6579});
  // The handler's code lives in the library; lib is declared before ui and so outlasts the thread
  // that runs it.
  platform::unregister_target(in_library);
}

// Run under ThreadSanitizer: workers post and send to stable targets on two
// threads and to targets that come and go meanwhile.
TEST(Messages, ConcurrentTrafficWithTargetsComingAndGoing) {
  FakeUiThread one, two;
  std::atomic<int64_t> handled_stable{0};
  auto stable_handler = [&](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
    ++handled_stable;
    return static_cast<intptr_t>(msg + w);
  };
  platform::MessageTarget a(one.dispatcher(), stable_handler);
  platform::MessageTarget b(two.dispatcher(), stable_handler);
  std::atomic<WindowHandle> churned{0};
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int i = 0; i < 2000; ++i) {
      FakeUiThread& home = i % 2 ? one : two;
      platform::MessageTarget t(home.dispatcher(), [](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        return static_cast<intptr_t>(msg + w);
      });
      // Published while the target is alive, but it dies at the end of this round, so workers
      // regularly use a handle that is going or gone.
      churned = t.handle();
    }
    stop = true;
  });
  constexpr int kWorkers = 4;
  std::atomic<int64_t> accepted{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < kWorkers; ++k) {
    workers.emplace_back([&, k] {
      // Each worker makes at least 499 rounds and continues until the churn ends, so the traffic
      // overlaps all of it.
      for (uint32_t i = 1; !stop || i < 500; ++i) {
        const WindowHandle stable = (i + k) % 2 ? a.handle() : b.handle();
        if (platform::SendMessage(stable, i, 1, 0) != static_cast<intptr_t>(i + 1)) ++wrong;
        // Counted without a check because stable targets must take every send; a refusal would
        // show up both in wrong and in the final total.
        ++accepted;
        if (platform::PostMessage(stable, i, 0, 0)) ++accepted;
        const intptr_t r = platform::SendMessage(churned.load(), i, 2, 0);
        // A vanished target gives 0 and a live one i + 2, which is at least 3, so the two cannot
        // be confused.
        if (r != 0 && r != static_cast<intptr_t>(i + 2)) ++wrong;
        platform::PostMessage(churned.load(), i, 0, 0);
        platform::post(churned.load(), [] {});
      }
    });
  }
  churn.join();
  for (auto& t : workers) t.join();
  // Everything queued to the stable targets has run once a send returns.
  platform::SendMessage(a.handle(), 0, 0, 0);
  platform::SendMessage(b.handle(), 0, 0, 0);
  EXPECT_EQ(wrong.load(), 0);
  // The 2 stands for the closing sends above, which the stable handler counts but accepted does
  // not.
  EXPECT_EQ(handled_stable.load(), accepted.load() + 2);
}
