// UTF-16 <-> UTF-8 conversion runs at every XML, file and HTTP boundary.
#include <benchmark/benchmark.h>

#include "platform/Text.h"

namespace {
// Gives 280 units, 20 times 14: 560 bytes as UTF-16 and 520 as UTF-8, since each of the 6 Chinese
// characters takes three bytes there and the other 8 one.
std::u16string chat_line() {
  std::u16string s;
  for (int i = 0; i < 20; ++i) s += u"老师您好 hello 股票 ";
  return s;
}

void BM_ToUtf8(benchmark::State& state) {
  const std::u16string text = chat_line();
  for (auto _ : state) benchmark::DoNotOptimize(platform::to_utf8(text));
  // size() counts two-byte units; doubling it gives a rate in input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ToUtf8);

void BM_FromUtf8(benchmark::State& state) {
  const std::string text = platform::to_utf8(chat_line());
  for (auto _ : state) benchmark::DoNotOptimize(platform::from_utf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FromUtf8);
}  // namespace
