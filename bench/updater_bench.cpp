// The updater's download against a plain libcurl GET to disk (what
// `curl -o` does), both from a local server, and the MD5 of a large file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/peer/HttpFixture.h"
#include "updater/core/FileHelpers.h"
#include "updater/core/HttpDownloader.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDownloadBytes = size_t(256) << 20;
constexpr size_t kMd5Bytes = size_t(512) << 20;

fs::path temp_folder() {
  static const fs::path p = [] {
    std::string t = (fs::temp_directory_path() / "updater-bench-XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  return p;
}

fakepeer::HttpFixture& server() {
  static auto* http = [] {
    auto* h = new fakepeer::HttpFixture();
    std::string body(kDownloadBytes, '\0');
    for (size_t i = 0; i < body.size(); i += 4096) body[i] = char(i >> 12);
    h->script("big", {.body = std::move(body)});
    return h;
  }();
  return *http;
}

void BM_GetFile(benchmark::State& state) {
  auto& http = server();
  const fs::path target = temp_folder() / "get.bin";
  for (auto _ : state) {
    fs::remove(target);
    updater::HttpDownloader d{updater::UpdaterLimits{}};
    d.SetDownUrl(http.script_url("big"));
    d.SetBreakpoint(false);
    d.SetLogFileName(temp_folder() / "log.txt");
    if (!d.GetFile(target)) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}
BENCHMARK(BM_GetFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

size_t to_file(char* data, size_t size, size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

void BM_PlainCurlToDisk(benchmark::State& state) {
  auto& http = server();
  const fs::path target = temp_folder() / "plain.bin";
  for (auto _ : state) {
    std::FILE* f = std::fopen(target.c_str(), "wb");
    CURL* e = curl_easy_init();
    const std::string url = http.script_url("big");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, to_file);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("download failed");
    curl_easy_cleanup(e);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}
BENCHMARK(BM_PlainCurlToDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GetFileMD5(benchmark::State& state) {
  const fs::path file = temp_folder() / "md5.bin";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1 << 20, 'm');
    for (size_t i = 0; i < kMd5Bytes; i += block.size()) out << block;
  }
  for (auto _ : state) benchmark::DoNotOptimize(updater::GetFileMD5(file));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMd5Bytes));
  fs::remove_all(temp_folder());
}
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
