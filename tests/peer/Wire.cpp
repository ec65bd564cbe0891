/*
 * Turns packet headers into bytes and back, builds whole packets, and cuts a received stream into
 * frames. Each packet passes through the overload that overwrites data_len with the body's real
 * size, so a caller's value there is ignored. FrameReader keeps unfinished bytes in buffer_ from
 * one feed to the next, and read_ marks how far the current call has given them out.
 */
#include "tests/peer/Wire.h"

#include <cstring>

namespace fakepeer {
namespace {

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

Header read_header(const uint8_t* p) {
  return Header{get32(p),      get32(p + 4),  get32(p + 8), get32(p + 12),
                get32(p + 16), get32(p + 20), get32(p + 24)};
}

void write_header(uint8_t* p, const Header& h) {
  put32(p, h.pack_type);
  put32(p + 4, h.cmd);
  put32(p + 8, h.room_id);
  put32(p + 12, h.reserved1);
  put32(p + 16, h.reserved2);
  put32(p + 20, h.reserved3);
  put32(p + 24, h.data_len);
}

Bytes packet(const Header& header, std::span<const uint8_t> body) {
  Bytes out(kHeaderSize + body.size());
  Header h = header;
  h.data_len = uint32_t(body.size());
  write_header(out.data(), h);
  if (!body.empty()) std::memcpy(out.data() + kHeaderSize, body.data(), body.size());
  return out;
}

Bytes packet(std::span<const uint8_t> body, uint32_t room_id) {
  Header h;
  // A body under four bytes holds no command, so cmd becomes 0 instead of reading past the end.
  h.cmd = body.size() >= 4 ? get32(body.data()) : 0;
  h.room_id = room_id;
  return packet(h, body);
}

Bytes heart_packet() {
  Header h;
  h.pack_type = kPackTypeHeart;
  return packet(h, {});
}

FrameReader::Status FrameReader::feed(const uint8_t* data, size_t size,
                                      const std::function<void(Frame&&)>& on_frame) {
  if (status_ != Status::Ok) return status_;
  buffer_.insert(buffer_.end(), data, data + size);
  while (buffer_.size() - read_ >= kHeaderSize) {
    const Header h = read_header(buffer_.data() + read_);
    // Tested before waiting for the body, so the header alone is enough to refuse: 1024 passes,
    // 1025 does not. Earlier packets have already gone to on_frame.
    if (h.data_len > kMaxBody) {
      status_ = Status::Oversized;
      oversized_length_ = h.data_len;
      buffer_.clear();
      read_ = 0;
      return status_;
    }
    if (buffer_.size() - read_ - kHeaderSize < h.data_len) break;
    const uint8_t* body = buffer_.data() + read_ + kHeaderSize;
    Frame f{h, Bytes(body, body + h.data_len)};
    read_ += kHeaderSize + h.data_len;
    on_frame(std::move(f));
  }
  if (read_ == buffer_.size()) {
    buffer_.clear();
    read_ = 0;
  } else if (read_ > 0) {
    // Bytes are dropped once per call, not per packet; a partial packet moves to the front.
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(read_));
    read_ = 0;
  }
  return status_;
}

}  // namespace fakepeer
