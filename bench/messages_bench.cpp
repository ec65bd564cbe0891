// Window messages between threads: the engine's dispatch thread sends most
// room callbacks to the window and waits; download threads post progress.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/FakeUiThread.h"
#include "platform/Messages.h"

namespace {

// One cross-thread SendMessage: queue, wake the target's thread, run the
// handler there, wake the sender with the result.
void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
  platform::FakeUiThread ui;
  platform::MessageTarget target(
      ui.dispatcher(), [](uint32_t msg, uintptr_t w, intptr_t) { return static_cast<intptr_t>(msg + w); });
  uintptr_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(platform::SendMessage(target.handle(), 4024, ++i, 0));
  state.counters["round_trips_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->UseRealTime();

// The yardstick for the send above: two threads hand a number back and forth
// through one mutex and two condition variables, and both sleep in between,
// as most hand-written request/reply code does.
void BM_MutexConditionPingPong(benchmark::State& state) {
  std::mutex m;
  std::condition_variable to_server, to_client;
  uint64_t request = 0;
  uint64_t reply = 0;
  bool stop = false;
  std::thread server([&] {
    std::unique_lock lock(m);
    for (uint64_t seen = 0;;) {
      to_server.wait(lock, [&] { return stop || request != seen; });
      if (stop) return;
      seen = request;
      reply = seen + 1;
      lock.unlock();
      to_client.notify_one();
      lock.lock();
    }
  });
  uint64_t i = 0;
  for (auto _ : state) {
    std::unique_lock lock(m);
    request = ++i;
    lock.unlock();
    to_server.notify_one();
    lock.lock();
    to_client.wait(lock, [&] { return reply == i + 1; });
  }
  {
    std::lock_guard lock(m);
    stop = true;
  }
  to_server.notify_one();
  server.join();
  state.counters["round_trips_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutexConditionPingPong)->UseRealTime();

// Posts from one thread while the target's thread handles them, in batches
// of 1000; each batch ends with a send, so the time includes handling them.
void BM_PostThroughput(benchmark::State& state) {
  constexpr int kBatch = 1000;
  platform::FakeUiThread ui;
  int64_t handled = 0;
  platform::MessageTarget target(ui.dispatcher(), [&](uint32_t msg, uintptr_t, intptr_t) {
    if (msg != 0) ++handled;
    return intptr_t{0};
  });
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(platform::PostMessage(target.handle(), 6578, 1, i));
    platform::SendMessage(target.handle(), 0, 0, 0);
  }
  const double posts = double(state.iterations()) * kBatch;
  if (double(handled) != posts) state.SkipWithError("posts were lost");
  state.SetItemsProcessed(int64_t(posts));
  state.counters["posts_per_s"] = benchmark::Counter(posts, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostThroughput)->UseRealTime();

}  // namespace
