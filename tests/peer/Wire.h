// The packet framing the fake service speaks: a 28-byte header of seven
// little-endian 32-bit fields, then the body. Written here on purpose instead
// of borrowed from the engine, so a framing mistake on either side shows up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fakepeer {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kHeaderSize = 28;
inline constexpr uint32_t kMaxBody = 1024;
inline constexpr uint32_t kPackTypeCommand = 0;
inline constexpr uint32_t kPackTypeHeart = 6;

struct Header {
  uint32_t pack_type = kPackTypeCommand;
  uint32_t cmd = 0;
  uint32_t room_id = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint32_t reserved3 = 0;
  uint32_t data_len = 0;

  bool operator==(const Header&) const = default;
};

Header read_header(const uint8_t* p);
void write_header(uint8_t* p, const Header& h);

// A whole packet: header (Cmd copied from the body's first field, as the
// client does) followed by the body.
Bytes packet(std::span<const uint8_t> body, uint32_t room_id = 0);
// A packet with a header given field by field (DataLen is taken from the body).
Bytes packet(const Header& header, std::span<const uint8_t> body);
// A header-only packet: heartbeat and room shake.
Bytes heart_packet();

// Cuts a byte stream into packets. A DataLen over kMaxBody stops the reader
// for good: the connection is to be closed, nothing of that packet is given out.
class FrameReader {
 public:
  struct Frame {
    Header header;
    Bytes body;
  };
  enum class Status { Ok, Oversized };

  Status feed(const uint8_t* data, size_t size, const std::function<void(Frame&&)>& on_frame);

  Status status() const { return status_; }
  uint32_t oversized_length() const { return oversized_length_; }
  size_t buffered() const { return buffer_.size() - read_; }

 private:
  Bytes buffer_;
  size_t read_ = 0;
  Status status_ = Status::Ok;
  uint32_t oversized_length_ = 0;
};

}  // namespace fakepeer
