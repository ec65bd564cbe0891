#pragma once

// Reads the fields of a received body. The body can be short, its texts
// unterminated and its lengths and counts hostile: nothing past the received
// length is ever read. Bytes past the end read as zero (never the stale bytes
// of a reused buffer) and the reader remembers that it read short; every
// length is clamped to the bytes present and made even; a record count is
// clamped to the records that fit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/LeTypes.h"
#include "engine/wire/Limits.h"

namespace wire {

// A one-byte enumeration as it arrived, and the member it names when it is in
// range.
template <typename E>
struct EnumRead {
  std::uint8_t raw = 0;
  std::optional<E> value;
};

class BodyReader {
 public:
  explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}
  // The reader keeps a view: a temporary buffer would be gone before the reads.
  explicit BodyReader(std::vector<std::uint8_t>&&) = delete;

  std::size_t size() const { return body_.size(); }
  std::span<const std::uint8_t> bytes() const { return body_; }
  // True once any read reached past the end of the body, or a length or count
  // field claimed more than the body holds.
  bool read_short() const { return short_; }

  std::uint8_t u8(std::size_t offset) { return load<std::uint8_t>(offset); }
  std::uint16_t u16(std::size_t offset) { return load<std::uint16_t>(offset); }
  std::uint32_t u32(std::size_t offset) { return load<std::uint32_t>(offset); }
  std::int32_t i32(std::size_t offset) { return static_cast<std::int32_t>(load<std::uint32_t>(offset)); }
  std::int64_t i64(std::size_t offset) { return static_cast<std::int64_t>(load<std::uint64_t>(offset)); }
  double f64(std::size_t offset);
  // A Boolean byte: anything but 0 is true.
  bool boolean(std::size_t offset) { return u8(offset) != 0; }

  template <typename E>
  EnumRead<E> enum8(std::size_t offset) {
    const std::uint8_t raw = u8(offset);
    return EnumRead<E>{raw, common::enum_from_raw<E>(raw)};
  }

  // A fixed text of `units` UTF-16 units: at most that many, stopping at the
  // first zero unit or at the end of the body.
  std::u16string fixed_text(std::size_t offset, std::size_t units);

  // A variable text in the given form; `offset` is that of the length field
  // (of the text itself for TextForm::ZeroTerminated).
  std::u16string text(TextForm form, std::size_t offset);

  // The number of whole bytes a variable text occupies after its length field
  // once clamped (what `text` reads), so callers can find what follows it.
  std::size_t text_bytes(TextForm form, std::size_t offset);

  // A whole fixed-layout record; missing bytes are zero.
  template <typename T>
  T record(std::size_t offset) {
    static_assert(common::is_wire_record_v<T>);
    T out{};
    copy_out(offset, reinterpret_cast<std::uint8_t*>(&out), sizeof(T));
    return out;
  }

  // `claimed` records of `record_size` bytes starting at `offset`: how many of
  // them the body actually holds (never more than claimed, never negative).
  std::size_t count(std::int64_t claimed, std::size_t offset, std::size_t record_size);

 private:
  template <typename U>
  U load(std::size_t offset) {
    std::uint8_t b[sizeof(U)] = {};
    copy_out(offset, b, sizeof(U));
    return common::detail::load_le<U>(b);
  }

  // Copies `n` bytes at `offset` into `out`; what lies past the end stays as
  // `out` holds it (zero) and marks the read short.
  void copy_out(std::size_t offset, std::uint8_t* out, std::size_t n);

  // Bytes present from `offset` to the end (0 when offset is past it).
  std::size_t available(std::size_t offset) const {
    return offset < body_.size() ? body_.size() - offset : 0;
  }

  // offset + n, saturated so that a huge offset cannot wrap to the start.
  static std::size_t after(std::size_t offset, std::size_t n) {
    return offset > SIZE_MAX - n ? SIZE_MAX : offset + n;
  }

  std::u16string units_at(std::size_t offset, std::size_t byte_len, bool stop_at_zero);

  std::span<const std::uint8_t> body_;
  bool short_ = false;
};

}  // namespace wire
