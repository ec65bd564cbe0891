// 600 gift-picture downloads through the download bookkeeping and the real
// download service against the fake HTTP server, with the running limit of
// 8 beside no limit in one run: wall time, the peak number of threads of the
// process and its peak resident memory (VmHWM) after the run.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "client/shell/VersionManager.h"
#include "engine/core/DownloadService.h"
#include "platform/FakeUiThread.h"
#include "platform/Messages.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"

namespace {

constexpr int kMissions = 600;

// A "Key:   N kB" line of /proc/self/status.
long Status(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

void BM_GiftDownloads(benchmark::State& state) {
  const int limit = static_cast<int>(state.range(0));  // 0: as good as none
  fakepeer::HttpFixture http;
  for (int i = 0; i < kMissions; ++i) http.put_file(std::to_string(i) + ".bmp", std::string(8 * 1024, 'x'));
  long peak_threads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::TempDir dir;
    platform::FakeUiThread ui;
    auto service = engine::DownloadService::create();
    platform::Slot<engine::IDownLoadService> slot;
    slot.store(platform::RefPtr<engine::IDownLoadService>(service.get()));
    std::mutex m;
    std::condition_variable cv;
    int ended = 0;
    std::unique_ptr<client::VersionManager> missions;
    platform::MessageTarget hall(ui.dispatcher(), [&](uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
      if (msg == engine::WM_DownLoadFinish || msg == engine::WM_DownLoadFail) {
        missions->OnMissionEnded(static_cast<uint32_t>(w));
        std::lock_guard lock(m);
        ++ended;
        cv.notify_all();
      }
      return 0;
    });
    const platform::WindowHandle handle = hall.handle();
    missions = std::make_unique<client::VersionManager>(client::VersionManager::Options{
        &slot, [handle](std::function<void()> fn) { return platform::post(handle, std::move(fn)); },
        limit == 0 ? kMissions : limit, 4000, {}});
    missions->SetMsgHandle(handle);
    std::atomic<bool> sampling{true};
    std::atomic<long> peak{0};
    std::thread sampler([&] {
      while (sampling) {
        peak = std::max(peak.load(), Status("Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    state.ResumeTiming();
    for (int i = 0; i < kMissions; ++i) {
      const std::string name = std::to_string(i) + ".bmp";
      missions->DownServerFile(dir.path(), dir / name, http.base_url() + "/files/" + name,
                               client::TResType::rtGift);
    }
    {
      std::unique_lock lock(m);
      cv.wait_for(lock, std::chrono::seconds(120), [&] { return ended >= kMissions; });
    }
    state.PauseTiming();
    sampling = false;
    sampler.join();
    peak_threads = std::max(peak_threads, peak.load());
    if (ended < kMissions) state.SkipWithError("missions did not all end");
    slot.reset();
    service.reset();
    state.ResumeTiming();
  }
  state.counters["peak_threads"] = static_cast<double>(peak_threads);
  state.counters["peak_rss_kB"] = static_cast<double>(Status("VmHWM"));
}
// The limit of 8 first: the resident peak only grows.
BENCHMARK(BM_GiftDownloads)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
