#pragma once

// State bit sets (a user's StateData, a room's RoomState, rights strings) are
// strings of bytes in memory order: flag n lives in byte n / 8 under the mask
// 0x80 >> (n % 8). So flag 0 is the top bit of the first byte and flag 8 the
// top bit of the second.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "common/LeTypes.h"

namespace common {

constexpr std::uint8_t bit_mask(std::size_t n) {
  return static_cast<std::uint8_t>(0x80u >> (n % 8));
}

// Over a byte string: a flag past the end reads false, and setting one there
// changes nothing.
constexpr bool get_bit(std::span<const std::uint8_t> bits, std::size_t n) {
  return n / 8 < bits.size() && (bits[n / 8] & bit_mask(n)) != 0;
}

constexpr void set_bit(std::span<std::uint8_t> bits, std::size_t n, bool value) {
  if (n / 8 >= bits.size()) return;
  if (value) {
    bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] | bit_mask(n));
  } else {
    bits[n / 8] = static_cast<std::uint8_t>(bits[n / 8] & ~bit_mask(n));
  }
}

// The mask of flag n inside the value of a little-endian 32-bit field: byte k
// of the field in memory order is bits 8k..8k+7 of the value.
constexpr std::uint32_t flag_mask32(std::size_t n) {
  return n < 32 ? std::uint32_t{bit_mask(n)} << (8 * (n / 8)) : 0;
}

template <typename F>
constexpr std::size_t flag_number(F flag) {
  static_assert(std::is_enum_v<F> || std::is_integral_v<F>);
  return static_cast<std::size_t>(flag);
}

// Over a 4-byte field (StateData, RoomState); the flag is a member of
// TUserStateType or TRoomStateType, or a plain number.
template <typename F>
bool get_bit(const LeU32& field, F flag) {
  return (field.get() & flag_mask32(flag_number(flag))) != 0;
}

template <typename F>
void set_bit(LeU32& field, F flag, bool value = true) {
  const std::uint32_t m = flag_mask32(flag_number(flag));
  field.set(value ? (field.get() | m) : (field.get() & ~m));
}

template <typename F>
void clear_bit(LeU32& field, F flag) {
  set_bit(field, flag, false);
}

}  // namespace common
