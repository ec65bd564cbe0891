#pragma once

// What the room end-to-end tests read of the demo service: the connection
// that carries the user's commands to a room, and the commands it received.

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/ClientEngine.h"
#include "engine/transport/TcpClient.h"
#include "platform/Clock.h"
#include "tests/peer/Demo.h"

namespace client::room::e2e {

// An engine without UDP on a manual clock, its room socket on the same
// clock and never stalled (the clock jumps).
inline platform::RefPtr<engine::ClientEngine> MakeManualClockEngine(platform::ManualClock& clock) {
  engine::EngineOptions options;
  options.load_udp = false;
  options.clock = &clock;
  options.make_room_socket = [&clock] {
    auto o = transport::TcpClientOptions::from_settings(transport::kEngineProfile);
    o.clock = &clock;
    o.stall = std::chrono::milliseconds(100000000);
    return platform::RefPtr<engine::IClientSocket>(transport::TcpClient::create(std::move(o)));
  };
  return engine::ClientEngine::create(std::move(options));
}

// The connection of the room's listener with the user's commands (0: none yet).
inline uint64_t RoomConnection(fakepeer::DemoService& demo, uint32_t room_id) {
  const std::string role = fakepeer::room(std::to_string(room_id));
  for (const fakepeer::Record& r : demo.service().recorder().snapshot()) {
    if (r.role == role && r.is_command()) return r.connection;
  }
  return 0;
}

// The commands of one number the connection received, in order (copies: a
// view over a body must not outlive them).
inline std::vector<fakepeer::Record> Received(fakepeer::DemoService& demo, uint64_t connection, uint32_t command) {
  std::vector<fakepeer::Record> out;
  for (const fakepeer::Record& r : demo.service().recorder().commands(connection)) {
    if (r.command() == command) out.push_back(r);
  }
  return out;
}

}  // namespace client::room::e2e
