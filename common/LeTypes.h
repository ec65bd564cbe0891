#pragma once

// Field types for records whose bytes cross the wire, a file or the library
// boundary. Every type is an array of bytes (alignment 1, no padding), holds
// its value little-endian whatever the host, and is read and written through
// memcpy, so a record of them can sit at any address and no misaligned
// pointer is ever formed. Every field starts zeroed.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace common {

namespace detail {

template <typename U>
constexpr U byteswap(U v) {
  U out = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    out = static_cast<U>((out << 8) | ((v >> (8 * i)) & 0xFF));
  }
  return out;
}

// Unsigned value <-> little-endian bytes.
template <typename U>
inline U load_le(const std::uint8_t* p) {
  U v;
  std::memcpy(&v, p, sizeof(U));
  if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
  return v;
}

template <typename U>
inline void store_le(std::uint8_t* p, U v) {
  if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
  std::memcpy(p, &v, sizeof(U));
}

}  // namespace detail

// An integer of sizeof(T) bytes, little-endian.
template <typename T>
class LeInt {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;

 public:
  using value_type = T;

  constexpr LeInt() = default;
  LeInt(T v) { set(v); }  // NOLINT: a field is assigned like the value it holds
  LeInt& operator=(T v) {
    set(v);
    return *this;
  }

  T get() const { return static_cast<T>(detail::load_le<U>(b_)); }
  void set(T v) { detail::store_le<U>(b_, static_cast<U>(v)); }
  operator T() const { return get(); }  // NOLINT

 private:
  std::uint8_t b_[sizeof(T)]{};
};

using LeU16 = LeInt<std::uint16_t>;
using LeU32 = LeInt<std::uint32_t>;
using LeI32 = LeInt<std::int32_t>;
using LeI64 = LeInt<std::int64_t>;

// A 64-bit IEEE double, little-endian (TDateTime and other floating fields).
class LeF64 {
 public:
  using value_type = double;

  constexpr LeF64() = default;
  LeF64(double v) { set(v); }  // NOLINT
  LeF64& operator=(double v) {
    set(v);
    return *this;
  }

  double get() const { return std::bit_cast<double>(detail::load_le<std::uint64_t>(b_)); }
  void set(double v) { detail::store_le<std::uint64_t>(b_, std::bit_cast<std::uint64_t>(v)); }
  operator double() const { return get(); }  // NOLINT

 private:
  std::uint8_t b_[8]{};
};

// A one-byte Boolean: written as 0 or 1; any byte other than 0 reads as true.
class Bool8 {
 public:
  using value_type = bool;

  constexpr Bool8() = default;
  Bool8(bool v) { set(v); }  // NOLINT
  Bool8& operator=(bool v) {
    set(v);
    return *this;
  }

  bool get() const { return b_ != 0; }
  void set(bool v) { b_ = v ? 1 : 0; }
  std::uint8_t raw() const { return b_; }
  void set_raw(std::uint8_t v) { b_ = v; }
  operator bool() const { return get(); }  // NOLINT

 private:
  std::uint8_t b_{};
};

// Number of members of a one-byte enumeration; specialised next to each
// enumeration (common/Enums.h).
template <typename E>
inline constexpr std::uint8_t enum_count_v = 0;

// Checked conversion of a raw byte: any byte can arrive from the network or a
// file, so tables indexed by an enumeration must go through this.
template <typename E>
constexpr std::optional<E> enum_from_raw(std::uint8_t raw) {
  static_assert(enum_count_v<E> > 0, "enumeration without a member count");
  if (raw >= enum_count_v<E>) return std::nullopt;
  return static_cast<E>(raw);
}

// A one-byte enumeration field: the member's ordinal. The raw byte is kept as
// it arrived; get() checks it against the member count.
template <typename E>
class Enum8 {
  static_assert(std::is_enum_v<E> && sizeof(E) == 1);

 public:
  using value_type = E;

  constexpr Enum8() = default;
  Enum8(E v) { set(v); }  // NOLINT
  Enum8& operator=(E v) {
    set(v);
    return *this;
  }

  std::uint8_t raw() const { return b_; }
  void set_raw(std::uint8_t v) { b_ = v; }
  std::optional<E> get() const { return enum_from_raw<E>(b_); }
  E value_or(E fallback) const { return get().value_or(fallback); }
  void set(E v) { b_ = static_cast<std::uint8_t>(v); }

 private:
  std::uint8_t b_{};
};

// N UTF-16 code units stored as 2N bytes, no length and no terminator of its
// own: a text of N units fills the array, a shorter one is followed by zero
// units. A write clears the array and copies at most N units; a read takes at
// most N units and stops at the first zero unit. A cut can split a surrogate
// pair; the units are kept as they are (the UTF-8 conversion shows a lone
// surrogate as U+FFFD).
template <std::size_t N>
class FixedU16 {
  static_assert(N > 0);

 public:
  static constexpr std::size_t kUnits = N;

  constexpr FixedU16() = default;
  FixedU16(std::u16string_view text) { set(text); }  // NOLINT
  FixedU16& operator=(std::u16string_view text) {
    set(text);
    return *this;
  }

  void clear() { std::fill(std::begin(b_), std::end(b_), std::uint8_t{0}); }

  void set(std::u16string_view text) {
    clear();
    const std::size_t n = std::min(text.size(), N);
    for (std::size_t i = 0; i < n; ++i) set_unit(i, text[i]);
  }

  char16_t unit(std::size_t i) const {
    return i < N ? static_cast<char16_t>(detail::load_le<std::uint16_t>(b_ + 2 * i)) : u'\0';
  }
  void set_unit(std::size_t i, char16_t c) {
    if (i < N) detail::store_le<std::uint16_t>(b_ + 2 * i, static_cast<std::uint16_t>(c));
  }

  // Number of units before the first zero (N when the array is full).
  std::size_t length() const {
    std::size_t n = 0;
    while (n < N && unit(n) != 0) ++n;
    return n;
  }

  std::u16string str() const {
    std::u16string out;
    const std::size_t n = length();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(unit(i));
    return out;
  }

 private:
  std::uint8_t b_[2 * N]{};
};

// The bytes of a fixed-layout record (any of the types above or a record made
// of them): copying a record to or from a body goes through these.
template <typename T>
inline constexpr bool is_wire_record_v = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T> &&
                                         alignof(T) == 1;

}  // namespace common
