// Encrypted files are written and read whole: encrypt to a file, then read
// and decrypt it, for a 1 MiB document.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/AES.h"

namespace {

void BM_AesFileRoundTrip(benchmark::State& state) {
  std::string templ = (std::filesystem::temp_directory_path() / "chamberly-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(templ.data());
  const std::filesystem::path file = dir / "config.xml";
  std::vector<uint8_t> plain(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
  const std::u16string key = AESKeyText();
  for (auto _ : state) {
    EncryptBufferToFile(plain, file, key, kAESKey128, 0600);
    benchmark::DoNotOptimize(DecryptFileToBuffer(file, key, kAESKey128));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(dir);
}
// Wall time: most of it is the flush to disk, which the CPU does not see.
BENCHMARK(BM_AesFileRoundTrip)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cipher alone, to tell it apart from the file system.
void BM_AesBufferRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> plain(static_cast<size_t>(state.range(0)), 0x5A);
  const std::u16string key = AESKeyText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AESDecryptBuffer(AESEncryptBuffer(plain, key, kAESKey128), key, kAESKey128));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesBufferRoundTrip)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
