#pragma once

// Byte strings written out by hand in tests: "44 33 22 11 0*38" is four bytes
// followed by 38 zero bytes. Blanks and line breaks separate tokens.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::istringstream in{std::string(text)};
  std::string token;
  while (in >> token) {
    const auto star = token.find('*');
    if (star != std::string::npos) {
      const auto value = static_cast<std::uint8_t>(std::stoul(token.substr(0, star), nullptr, 16));
      out.insert(out.end(), std::stoul(token.substr(star + 1)), value);
    } else {
      if (token.size() != 2) throw std::invalid_argument("hex byte: " + token);
      out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    }
  }
  return out;
}

// Bytes as "aa bb cc" for readable failure messages.
inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(i % 16 == 0 ? '\n' : ' ');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace testing_support
