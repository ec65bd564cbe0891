// Everything the fake service sees, kept in arrival order, thread-safely.
#pragma once

#include "tests/peer/Wire.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakepeer {

using SteadyClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

struct Record {
  enum class Kind { Accepted, Frame, ProtocolError, Closed };
  Kind kind = Kind::Frame;
  uint64_t connection = 0;
  std::string role;
  SteadyClock::time_point time;
  Header header;  // Frame only
  Bytes body;     // Frame only
  std::string note;

  // The command of a frame: the body's first 32-bit field (never the header's Cmd).
  uint32_t command() const;
  bool is_frame() const { return kind == Kind::Frame; }
  bool header_only() const { return kind == Kind::Frame && header.data_len == 0; }
  bool is_command() const { return kind == Kind::Frame && header.data_len > 0; }
  std::string describe() const;
};

class Recorder {
 public:
  using Predicate = std::function<bool(const std::vector<Record>&)>;

  void add(Record r);
  std::vector<Record> snapshot() const;
  // Frames with a body on one connection, in order.
  std::vector<Record> commands(uint64_t connection) const;

  // Waits until the predicate holds over the records or the limit passes.
  // The predicate runs on a copy, outside the recorder's lock.
  bool wait_for(const Predicate& predicate, Millis limit) const;

  // Header-only packets seen on a connection before its first frame carrying
  // `command` (all of them when that command never came).
  size_t header_only_before(uint64_t connection, uint32_t command) const;

  // For scripts: the next record after `cursor` on the connection that is a
  // command frame, a protocol error or a close (header-only frames skipped).
  // Empty on time-out or after interrupt().
  std::optional<Record> next_event(uint64_t connection, size_t& cursor,
                                   SteadyClock::time_point deadline) const;
  // Waits until the deadline; false when interrupted first.
  bool pause_until(SteadyClock::time_point deadline) const;
  void interrupt();
  bool interrupted() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Record> records_;
  uint64_t version_ = 0;
  bool interrupted_ = false;
};

}  // namespace fakepeer
