// Bodies per second through the engine's receiving path: the entry point a
// room connection calls (a whole packet), the queue, the pool and the
// dispatch table, with a handler that does nothing. The dispatch thread is
// off; each iteration queues a batch and runs one tick that takes it all.
//
// This measures the machinery, not the pacing: by default the loop takes one
// body per 20 ms tick, at most 50 a second by design.
//
// BM_DrainBacklog measures the pacing of a backlog: a burst of 1 KiB bodies
// from the server queued at once (up to the queue's cap), then ticks with the
// default pacing (one body a tick, bursts while a backlog lasts) until the
// queue is empty; the "ticks" counter is how many that took (at 20 ms a tick,
// the catch-up time) and "pool_blocks" what the pool holds afterwards.
// BM_FloodRefused measures a read past the cap, which is refused.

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

struct Flooded {
  platform::RefPtr<engine::ClientEngine> engine;
  std::shared_ptr<engine::MessageHandler> handler;
  std::vector<uint8_t> packet;

  explicit Flooded(uint32_t body_size) : packet(28 + body_size, 0) {
    engine::EngineOptions options;
    options.handler.autostart_dispatch = false;
    options.load_udp = false;
    options.make_room_socket = [] { return platform::RefPtr<engine::IClientSocket>(); };
    engine = engine::ClientEngine::create(std::move(options));
    handler = engine->handler();
    handler->SetHandler(wire::CMD_SYSTEM_MSG, [](std::span<const uint8_t>) {});
    const uint32_t id = wire::CMD_SYSTEM_MSG;
    std::memcpy(&packet[24], &body_size, 4);
    std::memcpy(&packet[28], &id, 4);
  }
  ~Flooded() { engine->SetSinkNil(); }
  bool read() {
    return engine->OnRoomSocketRead(engine->room_generation(), packet.data(), static_cast<uint16_t>(packet.size()),
                                    nullptr);
  }
};

void BM_DrainBacklog(benchmark::State& state) {
  const auto backlog = static_cast<uint32_t>(state.range(0));
  Flooded f(1024);
  uint64_t ticks = 0;
  uint64_t bodies = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < backlog; ++i) f.read();
    bodies += f.handler->queued();
    while (f.handler->queued() > 0) {
      f.handler->run_one_tick();
      ++ticks;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(bodies));
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(ticks) / static_cast<double>(state.iterations()));
  state.counters["pool_blocks"] = f.handler->pool_length();
}
BENCHMARK(BM_DrainBacklog)->UseRealTime()->Arg(50)->Arg(500)->Arg(4096);

void BM_FloodRefused(benchmark::State& state) {
  Flooded f(1024);
  while (f.read()) {
  }
  uint64_t refused = 0;
  for (auto _ : state) {
    if (!f.read()) ++refused;
  }
  state.SetItemsProcessed(static_cast<int64_t>(refused));
}
BENCHMARK(BM_FloodRefused)->UseRealTime();

}  // namespace
