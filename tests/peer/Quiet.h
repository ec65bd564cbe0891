// Waiting until a set of loopback sockets has nothing in flight: every
// datagram sent has been read and handled (the handlers may send more,
// which are counted before their own handling ends). The test supplies one
// function that sums what its sockets sent and handled.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace fakepeer {

// (sent, handled) over every socket of the set. Sends are counted before
// they leave and handling after the handler returns, so reading every
// handled count before any sent count gives sent > handled whenever
// anything was in flight or being handled at the moment the handled counts
// were read.
using TrafficCount = std::function<std::pair<uint64_t, uint64_t>()>;

// True once the sums are equal on two readings in a row with no change
// between them; false when that does not happen within `limit`. Sockets
// that stopped reading (closed) must be left out of the sums.
inline bool wait_quiet(const TrafficCount& count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto last = count();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    const auto now = count();
    if (now == last && now.first == now.second) return true;
    last = now;
  }
  return false;
}

}  // namespace fakepeer
