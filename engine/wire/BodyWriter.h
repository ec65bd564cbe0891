#pragma once

// Builds a body to send: zero-filled to its size first, then fields at
// explicit offsets. Any write that does not fit (past the body, a text over
// its limit, a body over kMaxBodySize) is refused: the call returns false,
// the writer is failed from then on and finish() gives nothing, so the
// sender shows its own refusal and sends nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/LeTypes.h"
#include "engine/wire/Limits.h"

namespace wire {

class BodyWriter {
 public:
  explicit BodyWriter(std::size_t size);

  bool ok() const { return ok_; }
  std::size_t size() const { return body_.size(); }

  bool u8(std::size_t offset, std::uint8_t v) { return store<std::uint8_t>(offset, v); }
  bool u16(std::size_t offset, std::uint16_t v) { return store<std::uint16_t>(offset, v); }
  bool u32(std::size_t offset, std::uint32_t v) { return store<std::uint32_t>(offset, v); }
  bool i32(std::size_t offset, std::int32_t v) {
    return store<std::uint32_t>(offset, static_cast<std::uint32_t>(v));
  }
  bool i64(std::size_t offset, std::int64_t v) {
    return store<std::uint64_t>(offset, static_cast<std::uint64_t>(v));
  }
  bool f64(std::size_t offset, double v);
  bool boolean(std::size_t offset, bool v) { return u8(offset, v ? 1 : 0); }
  template <typename E>
  bool enum8(std::size_t offset, E v) {
    static_assert(std::is_enum_v<E> && sizeof(E) == 1);
    return u8(offset, static_cast<std::uint8_t>(v));
  }

  // A fixed text of `units` UTF-16 units: the array is cleared and at most
  // `units` units copied, with no terminator when the text fills it.
  bool fixed_text(std::size_t offset, std::size_t units, std::u16string_view text);

  // A variable text, the last field of its body: the length field at
  // `offset` and the text's bytes right after it; the body grows to end with
  // the text. Refused: a text over kMaxTextBytes (over kMaxText8Bytes for the
  // one-byte length), a body that would pass kMaxBodySize, and the
  // zero-terminated form, which only arrives.
  bool text(TextForm form, std::size_t offset, std::u16string_view text);

  // A whole fixed-layout record, byte for byte.
  template <typename T>
  bool record(std::size_t offset, const T& value) {
    static_assert(common::is_wire_record_v<T>);
    return put(offset, reinterpret_cast<const std::uint8_t*>(&value), sizeof(T));
  }

  // The finished body, or nothing when any write was refused.
  std::optional<std::vector<std::uint8_t>> finish() const;
  // The bytes so far (for inspection; senders use finish()).
  std::span<const std::uint8_t> bytes() const { return body_; }

 private:
  template <typename U>
  bool store(std::size_t offset, U v) {
    std::uint8_t b[sizeof(U)];
    common::detail::store_le<U>(b, v);
    return put(offset, b, sizeof(U));
  }

  bool put(std::size_t offset, const std::uint8_t* data, std::size_t n);
  bool fail() {
    ok_ = false;
    return false;
  }

  std::vector<std::uint8_t> body_;
  bool ok_ = true;
};

}  // namespace wire
