#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/ClientEngine.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Packet.h"
#include "platform/Clock.h"
#include "tests/engine/support/EngineFakes.h"

namespace engine::testing {

// An engine on a manual clock with fake connections, recording sinks and the
// dispatch loop driven by hand (run_one_tick).
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(bool autostart = false, uint32_t bodies_per_tick = 1,
                      const std::function<void(HandlerOptions&)>& tune = {}) {
    EngineOptions options;
    options.handler.autostart_dispatch = autostart;
    options.handler.bodies_per_tick = bodies_per_tick;
    if (tune) tune(options.handler);
    options.handler.tick_period = std::chrono::milliseconds(1);
    options.clock = &clock;
    options.load_udp = false;
    options.make_room_socket = [this]() -> platform::RefPtr<IClientSocket> {
      room = FakeSocket::create();
      if (room_setup) room_setup(*room);
      return room;
    };
    engine = ClientEngine::create(std::move(options));
    hall_slot.store(hall);
    room_slot.store(room_sink);
    im_slot.store(im);
    engine->SetClientHallViewSink(&hall_slot);
    engine->SetClientRoomViewSink(&room_slot);
    engine->SetClientSocketInf(&im_slot);
  }
  ~EngineTest() override {
    if (engine) engine->SetSinkNil();
  }

  MessageHandler& handler() { return *engine->handler(); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) handler().run_one_tick();
  }

  // A whole packet around `body` with `cmd` in the header's Cmd field.
  static std::vector<uint8_t> packet(const std::vector<uint8_t>& body, uint32_t header_cmd, uint32_t data_len) {
    std::vector<uint8_t> p(wire::kHeaderSize + body.size(), 0);
    std::memcpy(p.data() + 4, &header_cmd, 4);
    std::memcpy(p.data() + 24, &data_len, 4);
    for (size_t i = 0; i < body.size(); ++i) p[wire::kHeaderSize + i] = body[i];
    return p;
  }
  static std::vector<uint8_t> body(uint32_t id, std::vector<uint8_t> rest = {}) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                              static_cast<uint8_t>(id >> 24)};
    for (uint8_t x : rest) b.push_back(x);
    return b;
  }

  // Applied to every room connection the engine makes from then on.
  std::function<void(FakeSocket&)> room_setup;
  platform::ManualClock clock{1000};
  platform::RefPtr<FakeSocket> room;  // the current room connection
  platform::RefPtr<FakeSocket> im = FakeSocket::create();
  platform::RefPtr<RecordingHallSink> hall = RecordingHallSink::create();
  platform::RefPtr<RecordingRoomSink> room_sink = RecordingRoomSink::create();
  platform::Slot<IClientHallViewSink> hall_slot;
  platform::Slot<IClientRoomViewSink> room_slot;
  platform::Slot<IClientSocket> im_slot;
  platform::RefPtr<ClientEngine> engine;
};

inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b.at(at + 3) - 3, 4);
  return v;
}

}  // namespace engine::testing
