// Cost of one get/put pair on a shared pool of 2048-byte blocks, from one
// thread and from four at once (the engine's send path and its receive queue
// share a pool across threads).
#include <benchmark/benchmark.h>

#include "engine/transport/BlockPool.h"

namespace {

transport::BlockPool& shared_pool() {
  static transport::BlockPool pool(2048);
  return pool;
}

void BM_GetPut(benchmark::State& state) {
  transport::BlockPool& pool = shared_pool();
  for (auto _ : state) {
    void* p = pool.GetMemBlock(1052);
    benchmark::DoNotOptimize(p);
    pool.DecRef(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPut)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
