#pragma once

// Cuts the received byte stream of a connection into whole packets: the
// 28-byte header followed by DataLen body bytes (at most 1024). A packet that
// arrives in pieces is delivered once, whole, when its last byte is in; several
// packets in one chunk are delivered in order. A header announcing a body over
// 1024 bytes is a protocol violation: nothing of it, nor of anything behind it,
// is delivered, and the splitter stays failed until Reset().

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/LeTypes.h"
#include "engine/wire/Limits.h"
#include "engine/wire/Packet.h"

namespace transport {

class FrameSplitter {
 public:
  static constexpr size_t kHeaderSize = wire::kHeaderSize;
  static constexpr size_t kDataLenOffset = offsetof(wire::TPackHeader, DataLen);
  static constexpr uint32_t kMaxBody = wire::kMaxBodySize;
  static constexpr size_t kMaxPacket = wire::kMaxPacketSize;

  enum class Result { kOk, kOversize };

  FrameSplitter() { pending_.reserve(kMaxPacket); }

  // Appends `bytes` and calls `deliver(const uint8_t* packet, size_t size)`
  // for every packet completed by them. The packet pointer is valid only
  // during the call. Returns kOversize (and delivers nothing more) once a
  // header with DataLen over 1024 has been seen; bad_length() has its value.
  template <class Deliver>
  Result Feed(std::span<const uint8_t> bytes, Deliver&& deliver);

  // Forgets buffered bytes and a failure (a new connection).
  void Reset() {
    pending_.clear();
    failed_ = false;
    bad_length_ = 0;
  }

  size_t buffered() const { return pending_.size(); }
  bool failed() const { return failed_; }
  uint32_t bad_length() const { return bad_length_; }

  // DataLen of the header at `header`.
  static uint32_t data_len(const uint8_t* header) {
    common::LeU32 value;
    std::memcpy(&value, header + kDataLenOffset, sizeof value);
    return value;
  }

  // The log line for a rejected header.
  static std::string oversize_message(uint32_t data_len);

 private:
  // Takes up to `want` bytes from the front of `bytes` into pending_.
  void take(std::span<const uint8_t>& bytes, size_t want) {
    const size_t n = want < bytes.size() ? want : bytes.size();
    pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
  Result fail(uint32_t len) {
    failed_ = true;
    bad_length_ = len;
    pending_.clear();
    return Result::kOversize;
  }

  std::vector<uint8_t> pending_;  // the front of one unfinished packet
  bool failed_ = false;
  uint32_t bad_length_ = 0;
};

template <class Deliver>
FrameSplitter::Result FrameSplitter::Feed(std::span<const uint8_t> bytes, Deliver&& deliver) {
  if (failed_) return Result::kOversize;
  // Finish the packet begun by earlier chunks.
  if (!pending_.empty()) {
    if (pending_.size() < kHeaderSize) {
      take(bytes, kHeaderSize - pending_.size());
      if (pending_.size() < kHeaderSize) return Result::kOk;
    }
    const uint32_t len = data_len(pending_.data());  // checked before any addition
    if (len > kMaxBody) return fail(len);
    const size_t total = kHeaderSize + len;
    take(bytes, total - pending_.size());
    if (pending_.size() < total) return Result::kOk;
    deliver(static_cast<const uint8_t*>(pending_.data()), total);
    pending_.clear();
  }
  // Whole packets straight from the chunk.
  while (bytes.size() >= kHeaderSize) {
    const uint32_t len = data_len(bytes.data());
    if (len > kMaxBody) return fail(len);
    const size_t total = kHeaderSize + len;
    if (bytes.size() < total) break;
    deliver(static_cast<const uint8_t*>(bytes.data()), total);
    bytes = bytes.subspan(total);
  }
  take(bytes, bytes.size());
  return Result::kOk;
}

}  // namespace transport
