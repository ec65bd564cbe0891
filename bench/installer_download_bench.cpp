// The installer's download over loopback TLS (256 MiB), each beside its
// baseline in one run:
// - throughput: our worker (InstallerDownload on HttpDownloader, an allow
//   hook on every hop) against a plain libcurl GET to a file;
// - responsiveness: the worst lateness of a 10 ms timer on the event loop
//   while the download runs, our worker thread against the download run on
//   the event loop's own thread with the events processed in its progress
//   callback (the form the original dialog had).
// Counters: MB/s, worst_late_ms.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/shell/InstallerDownload.h"
#include "platform/Settings.h"
#include "tests/peer/HttpFixture.h"
#include "updater/core/HttpDownloader.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBytes = size_t(256) << 20;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "bench_installer_download";
  static char* argv[] = {name, nullptr};
  static auto* a = new QCoreApplication(argc, argv);
  return *a;
}

fs::path temp_folder() {
  static const fs::path p = [] {
    std::string t = (fs::temp_directory_path() / "installer-bench-XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  return p;
}

fakepeer::HttpFixture& server() {
  static auto* https = [] {
    auto* h = new fakepeer::HttpFixture(fakepeer::HttpFixture::Options{.tls = true});
    std::string body(kBytes, '\0');
    for (size_t i = 0; i < body.size(); i += 4096) body[i] = char(i >> 12);
    h->script("ZelUpdate.exe", {.body = std::move(body)});
    platform::replace_settings(platform::Settings()
                                   .with("Paths", "ProgramFolder", temp_folder().string())
                                   .with("Sites", "UpdateSiteHost", "127.0.0.1:" + std::to_string(h->port()))
                                   .with("Security", "CaFile", h->ca_file().string()));
    return h;
  }();
  return *https;
}

// Measures the 10 ms timer's worst lateness while `run` works; `run` gets
// a function to call for the loop to serve its events (the inline form).
template <class Run>
double WorstLateness(Run&& run) {
  double worst = 0;
  QElapsedTimer clock;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(10);
  qint64 last = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, double(now - last - 10));
    last = now;
  });
  clock.start();
  timer.start();
  run([] { QCoreApplication::processEvents(); });
  timer.stop();
  return worst;
}

void BM_InstallerWorker(benchmark::State& state) {
  app();
  auto& https = server();
  const fs::path target = temp_folder() / "ZelUpdate";
  double worst = 0;
  for (auto _ : state) {
    fs::remove(target);
    worst = WorstLateness([&](auto) {
      std::atomic<bool> done{false}, ok{false};
      client::InstallerDownload d(https.script_url("ZelUpdate.exe"), target,
                                  {{}, [&](bool good) {
                                     ok = good;
                                     done = true;
                                   }});
      d.Start();
      QEventLoop loop;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
      });
      poll.start(5);
      loop.exec();
      if (!ok) state.SkipWithError("download failed");
    });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
  state.counters["worst_late_ms"] = worst;
}
BENCHMARK(BM_InstallerWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DownloadOnTheEventLoop(benchmark::State& state) {
  app();
  auto& https = server();
  const fs::path target = temp_folder() / "ZelUpdate.inline";
  double worst = 0;
  for (auto _ : state) {
    fs::remove(target);
    worst = WorstLateness([&](auto serve) {
      updater::HttpDownloader d;
      d.SetDownUrl(https.script_url("ZelUpdate.exe"));
      d.SetBreakpoint(false);
      d.SetLogFileName(temp_folder() / "log.txt");
      d.SetOnWork([&](updater::WorkMode, int64_t) { serve(); });
      if (!d.GetFile(target)) state.SkipWithError("download failed");
    });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
  state.counters["worst_late_ms"] = worst;
}
BENCHMARK(BM_DownloadOnTheEventLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

size_t to_file(char* data, size_t size, size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

void BM_PlainCurlToFile(benchmark::State& state) {
  auto& https = server();
  const fs::path target = temp_folder() / "plain.bin";
  const std::string ca = https.ca_file().string();
  for (auto _ : state) {
    std::FILE* f = std::fopen(target.c_str(), "wb");
    CURL* e = curl_easy_init();
    const std::string url = https.script_url("ZelUpdate.exe");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, to_file);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("download failed");
    curl_easy_cleanup(e);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_PlainCurlToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
