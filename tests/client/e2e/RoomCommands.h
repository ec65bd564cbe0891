#pragma once

// What the room end-to-end tests read of the demo service: the connection
// that carries the user's commands to a room, and the commands it received.

#include <string>
#include <vector>

#include "tests/peer/Demo.h"

namespace client::room::e2e {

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
