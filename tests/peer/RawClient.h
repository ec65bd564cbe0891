// A bare TCP client on plain sockets for the peer's own tests: it frames
// packets by hand so that it does not share code with the reader under test.
#pragma once

#include "tests/peer/Wire.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace fakepeer::test {

struct RawFrame {
  Header header;
  Bytes body;
};

class RawClient {
 public:
  explicit RawClient(uint16_t port);  // throws when the connect fails
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // 0 when a connection to 127.0.0.1:port stands, else the errno of the attempt.
  static int try_connect(uint16_t port);

  bool send(const Bytes& bytes);
  // One write per byte.
  bool dribble(const Bytes& bytes);
  // The next whole packet, or nothing when the limit passes or the peer closes.
  std::optional<RawFrame> read_frame(std::chrono::milliseconds limit);
  // True when the peer closes (EOF or reset) within the limit; data before it is discarded.
  bool wait_closed(std::chrono::milliseconds limit);
  void close();

 private:
  // Reads into buffer_ once; false on time-out, EOF or error.
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  Bytes buffer_;
  bool eof_ = false;
};

inline constexpr std::chrono::milliseconds kWait{5000};

}  // namespace fakepeer::test
