#include "engine/wire/Ipv4.h"

namespace wire {

std::string ipv4_to_text(std::uint32_t address) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string((address >> (8 * i)) & 0xFF);
  }
  return out;
}

std::optional<std::uint32_t> ipv4_from_text(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 3) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address |= static_cast<std::uint32_t>(value) << (8 * part);
  }
  if (pos != text.size()) return std::nullopt;
  return address;
}

}  // namespace wire
