// Bodies per second through the engine's receiving path: the entry point a
// room connection calls (a whole packet), the queue, the pool and the
// dispatch table, with a handler that does nothing. The dispatch thread is
// off; each iteration queues a batch and runs one tick that takes it all.
//
// This measures the machinery, not the pacing: by default the loop takes one
// body per 20 ms tick, at most 50 a second by design.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/ClientEngine.h"
#include "engine/wire/Commands.h"

namespace {

void BM_DispatchBodies(benchmark::State& state) {
  const auto batch = static_cast<uint32_t>(state.range(0));
  const auto body_size = static_cast<uint32_t>(state.range(1));
  engine::EngineOptions options;
  options.handler.autostart_dispatch = false;
  options.handler.bodies_per_tick = batch;
  options.load_udp = false;
  options.make_room_socket = [] { return platform::RefPtr<engine::IClientSocket>(); };
  auto engine = engine::ClientEngine::create(std::move(options));
  auto handler = engine->handler();
  uint64_t handled = 0;
  handler->SetHandler(wire::CMD_SYSTEM_MSG, [&](std::span<const uint8_t>) { ++handled; });

  std::vector<uint8_t> packet(28 + body_size, 0);
  const uint32_t id = wire::CMD_SYSTEM_MSG;
  std::memcpy(&packet[24], &body_size, 4);
  std::memcpy(&packet[28], &id, 4);

  for (auto _ : state) {
    for (uint32_t i = 0; i < batch; ++i) {
      engine->OnRoomSocketRead(engine->room_generation(), packet.data(), static_cast<uint16_t>(packet.size()), nullptr);
    }
    handler->run_one_tick();
  }
  benchmark::DoNotOptimize(handled);
  state.SetItemsProcessed(static_cast<int64_t>(handled));
  engine->SetSinkNil();
}
BENCHMARK(BM_DispatchBodies)->UseRealTime()->Args({1000, 64})->Args({1000, 1024})->Args({1, 64});

}  // namespace
