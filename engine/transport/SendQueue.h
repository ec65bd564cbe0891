#pragma once

// The sends of one connection: one write in flight and a bounded line of
// sends waiting behind it. A send that finds the line full is refused and the
// connection is closed (the peer has stopped reading; queuing more would only
// grow memory). Not thread-safe: the connection drives it from its strand.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace transport {

class SendQueue {
 public:
  // Where the bytes go: a socket, or a fake in tests.
  class Writer {
   public:
    virtual ~Writer() = default;
    // Starts writing `bytes`; they stay valid until written() is called.
    virtual void start_write(std::span<const uint8_t> bytes) = 0;
    // The line overflowed: close the connection.
    virtual void close_for_overflow() = 0;
  };

  SendQueue(size_t limit, Writer& writer) : limit_(limit), writer_(writer) {}

  // Starts the write at once when none is in flight, else puts the bytes in
  // line. False (and the writer is told to close) when the line is full.
  bool send(std::vector<uint8_t> bytes);
  // The write in flight has finished: the next in line starts.
  void written();
  // Drops everything (the connection is closed).
  void clear() { items_.clear(); }

  bool in_flight() const { return !items_.empty(); }
  // Sends waiting behind the one in flight.
  size_t waiting() const { return items_.empty() ? 0 : items_.size() - 1; }
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  Writer& writer_;
  std::deque<std::vector<uint8_t>> items_;  // front: the one in flight
};

}  // namespace transport
