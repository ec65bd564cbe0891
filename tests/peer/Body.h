// Byte writer and reader for packet bodies, straight from the body tables:
// little-endian fields at fixed offsets, fixed UTF-16 arrays, and the four
// forms of variable text (16-, 32- and 8-bit byte length, zero-terminated).
#pragma once

#include "tests/peer/Wire.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fakepeer {

std::u16string utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::u16string_view utf16);

// "a.b.c.d" as the wire carries it: the first octet in the lowest byte.
uint32_t ip_value(std::string_view dotted);
std::string ip_text(uint32_t value);

class Body {
 public:
  explicit Body(size_t size) : data_(size, 0) {}

  // Fixed fields; writing past the body's size throws std::out_of_range.
  Body& u8(size_t offset, uint8_t v);
  Body& u16(size_t offset, uint16_t v);
  Body& u32(size_t offset, uint32_t v);
  Body& i32(size_t offset, int32_t v);
  Body& i64(size_t offset, int64_t v);
  Body& f64(size_t offset, double v);
  Body& bytes(size_t offset, std::span<const uint8_t> v);
  Body& ip(size_t offset, std::string_view dotted) { return u32(offset, ip_value(dotted)); }
  Body& port(size_t offset, uint16_t p) { return u16(offset, p); }

  // A fixed UTF-16[units] array: cleared, then at most `units` units copied.
  Body& utf16(size_t offset, size_t units, std::u16string_view text);
  Body& utf16(size_t offset, size_t units, std::string_view utf8) {
    return utf16(offset, units, utf16_from_utf8(utf8));
  }

  // Variable texts: the last field of a body; the body grows to hold them.
  Body& text16(size_t offset, std::u16string_view text);  // Word byte length + bytes
  Body& text32(size_t offset, std::u16string_view text);  // Integer byte length + bytes
  Body& text8(size_t offset, std::u16string_view text);   // Byte byte length + bytes
  Body& textz(size_t offset, std::u16string_view text);   // bytes + a zero unit
  Body& text16(size_t offset, std::string_view utf8) { return text16(offset, utf16_from_utf8(utf8)); }
  Body& text32(size_t offset, std::string_view utf8) { return text32(offset, utf16_from_utf8(utf8)); }
  Body& text8(size_t offset, std::string_view utf8) { return text8(offset, utf16_from_utf8(utf8)); }
  Body& textz(size_t offset, std::string_view utf8) { return textz(offset, utf16_from_utf8(utf8)); }

  size_t size() const { return data_.size(); }
  const Bytes& data() const { return data_; }
  uint32_t command() const;
  // The whole packet for this body (header Cmd = the body's first field).
  Bytes packet(uint32_t room_id = 0) const { return fakepeer::packet(data_, room_id); }

 private:
  uint8_t* at(size_t offset, size_t n);
  Body& put(size_t offset, uint64_t v, size_t n);
  Body& text_with_length(size_t offset, std::u16string_view text, size_t length_bytes, uint64_t max);

  Bytes data_;
};

// A body of `size` bytes whose first field is its command, as every body
// begins; the builders write the rest.
inline Body command_body(uint32_t command, size_t size) {
  Body b(size);
  b.u32(0, command);
  return b;
}

// Reads a received body at the same offsets. Reading past the end throws
// std::out_of_range with the offset and the size, so a short body shows up
// as a failure of the step that read it.
class BodyView {
 public:
  BodyView(std::span<const uint8_t> data) : data_(data) {}

  uint8_t u8(size_t offset) const { return uint8_t(get(offset, 1)); }
  uint16_t u16(size_t offset) const { return uint16_t(get(offset, 2)); }
  uint32_t u32(size_t offset) const { return uint32_t(get(offset, 4)); }
  int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
  int64_t i64(size_t offset) const { return int64_t(get(offset, 8)); }
  double f64(size_t offset) const;
  std::string ip(size_t offset) const { return ip_text(u32(offset)); }
  uint16_t port(size_t offset) const { return u16(offset); }

  // A fixed UTF-16[units] array: at most `units` units, up to the first zero.
  std::u16string utf16(size_t offset, size_t units) const;
  std::string utf16_as_utf8(size_t offset, size_t units) const {
    return utf8_from_utf16(utf16(offset, units));
  }
  std::u16string text16(size_t offset) const;
  std::u16string text32(size_t offset) const;
  std::u16string text8(size_t offset) const;
  std::u16string textz(size_t offset) const;

  size_t size() const { return data_.size(); }
  std::span<const uint8_t> data() const { return data_; }
  uint32_t command() const { return size() >= 4 ? u32(0) : 0; }

 private:
  const uint8_t* at(size_t offset, size_t n) const;
  uint64_t get(size_t offset, size_t n) const;
  std::u16string units(size_t offset, size_t count) const;

  std::span<const uint8_t> data_;
};

}  // namespace fakepeer
