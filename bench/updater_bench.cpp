// The updater's download against a plain libcurl GET to disk (what
// `curl -o` does), both from a local server, and the MD5 of a large file;
// how long the archive extractor takes to refuse each kind of archive bomb,
// against extracting a plain archive of a thousand small files.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/peer/HttpFixture.h"
#include "tests/updater/ZipWriter.h"
#include "updater/core/ArchiverComponent.h"
#include "updater/core/FileHelpers.h"
#include "updater/core/HttpDownloader.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kDownloadBytes = size_t(256) << 20;
constexpr size_t kMd5Bytes = size_t(512) << 20;

// mkdtemp fills in the X's in place, so the text must be a writable string. The path is made once
// and stays the same for the whole run, even after BM_GetFileMD5 deletes the folder;
// BM_ArchiveRefusal then makes it again through create_directories.
fs::path temp_folder() {
  static const fs::path p = [] {
    std::string t = (fs::temp_directory_path() / "updater-bench-XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  return p;
}

// Built on the first call and never freed, so no destructor of it runs at exit.
fakepeer::HttpFixture& server() {
  static auto* http = [] {
    auto* h = new fakepeer::HttpFixture();
    std::string body(kDownloadBytes, '\0');
    // Marks the start of each 4096-byte block with the low 8 bits of the block's number: offset
    // 8192 gets 2, and the pattern repeats after 1 MiB.
    for (size_t i = 0; i < body.size(); i += 4096) body[i] = char(i >> 12);
    h->script("big", {.body = std::move(body)});
    return h;
  }();
  return *http;
}

void BM_GetFile(benchmark::State& state) {
  // Fetched before the loop, so building the 256 MiB body is not timed.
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
// Wall-clock time, because a download mostly waits for the server and processor time would leave
// that out.
BENCHMARK(BM_GetFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// libcurl expects the number of bytes taken and ends the transfer with an error on any other
// count. fwrite counts items, hence the multiplication; a short write, as on a full disk, so fails
// the download.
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
    // Closed inside the timed loop, so writing out the last buffered bytes counts too.
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDownloadBytes));
}
BENCHMARK(BM_PlainCurlToDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GetFileMD5(benchmark::State& state) {
  const fs::path file = temp_folder() / "md5.bin";
  {
    // The inner block closes the stream before the hashing starts; otherwise its last bytes could
    // still be in the buffer. It writes 512 blocks of 1 MiB, untimed.
    std::ofstream out(file, std::ios::binary);
    const std::string block(1 << 20, 'm');
    for (size_t i = 0; i < kMd5Bytes; i += block.size()) out << block;
  }
  for (auto _ : state) benchmark::DoNotOptimize(updater::GetFileMD5(file));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMd5Bytes));
  // Takes the files of the two download runs away as well.
  fs::remove_all(temp_folder());
}
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The values are the benchmark's arguments, 0 to 4. DenseRange runs from the first to the last, so
// a new kind belongs between them and needs its own case in the switch.
enum Bomb { kClaims10GiB, kRatioTold, kRatioLies, kManyEntries, kPlain };

// Runs the extractor beside this program on one archive, the caps at their
// defaults; the refusals must happen, the plain archive must extract.
void BM_ArchiveRefusal(benchmark::State& state) {
  namespace ts = testing_support;
  const fs::path folder = temp_folder() / ("bomb" + std::to_string(state.range(0)));
  fs::create_directories(folder);
  const fs::path archive = folder / "a.zip";
  std::vector<ts::ZipEntry> entries;
  switch (Bomb(state.range(0))) {
    case kClaims10GiB:
      // A few real bytes under a claimed size of 10 GiB. The 64-bit cast is needed because 10 <<
      // 30 does not fit an int.
      ts::write_bytes(archive, ts::raw_zip({{"big.bin", ts::deflated("small"), 8, 0, uint64_t(10) << 30}}));
      break;
    case kRatioTold:
    case kRatioLies:
      // Both kinds carry the same deflated data; only the size given differs, 64 MiB for
      // kRatioTold and 1024 for kRatioLies.
      ts::write_bytes(archive, ts::raw_zip({{"zeros.bin", ts::deflated({}, size_t(64) << 20), 8, 0,
                                             state.range(0) == kRatioTold ? uint64_t(64) << 20 : 1024}}));
      break;
    case kManyEntries:
      for (int i = 0; i < 100000; ++i) entries.push_back({"e" + std::to_string(i), ""});
      ts::make_zip(archive, entries);
      break;
    case kPlain:
      // A thousand files of 1000 bytes each, filled with the letters a to z in turn: d/f0 holds
      // a's, d/f27 b's.
      for (int i = 0; i < 1000; ++i) entries.push_back({"d/f" + std::to_string(i), std::string(1000, char('a' + i % 26))});
      ts::make_zip(archive, entries);
      break;
  }
  ::setenv("CHAMBERLY_SETTINGS", (folder / "defaults.ini").c_str(), 1);
  for (auto _ : state) {
    // Deleting the last round's output is kept out of the time; each round extracts into a folder
    // that does not exist yet.
    state.PauseTiming();
    fs::remove_all(folder / "out");
    state.ResumeTiming();
    updater::ArchiverComponent a{updater::UpdaterLimits{}};
    a.RARFileName = archive.string();
    a.UnPath = (folder / "out").string();
    // Stays false when UNCompress throws an ArchiverError, so a refusal counts the same whether it
    // is returned or thrown.
    bool ok = false;
    try {
      ok = a.UNCompress();
    } catch (const updater::ArchiverError&) {
    }
    // Success is expected of kPlain alone: a bomb that extracts fails the run just as a plain
    // archive that is refused does.
    if (ok != (state.range(0) == kPlain)) state.SkipWithError("unexpected outcome");
  }
  ::unsetenv("CHAMBERLY_SETTINGS");
  fs::remove_all(folder);
}
BENCHMARK(BM_ArchiveRefusal)
    ->ArgName("kind")
    ->DenseRange(kClaims10GiB, kPlain)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
