#pragma once

// An IPv4 address as the bodies carry it: a Cardinal whose lowest byte is the
// first octet (the bytes of a network-order address read little-endian).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

// "a.b.c.d", a being the lowest byte.
std::string ipv4_to_text(std::uint32_t address);

// Strict: exactly four decimal parts of 1 to 3 digits, each 0-255, and
// nothing else (no blanks, signs or empty parts); anything else fails.
std::optional<std::uint32_t> ipv4_from_text(std::string_view text);

}  // namespace wire
