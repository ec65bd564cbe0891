#pragma once

// The two builds of the TCP client: the engine library's (room connection)
// and the client program's (IM and login-balancer connections).

#include <cstddef>

namespace transport {

struct Profile {
  size_t send_queue_limit;  // sends that may wait behind the one in flight
  bool stall_rule;          // ask for reconnection after a held-up heartbeat thread
};
inline constexpr Profile kEngineProfile{1000, true};
inline constexpr Profile kClientProfile{10, false};

}  // namespace transport
