#include "engine/wire/BodyReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace wire {

double BodyReader::f64(std::size_t offset) {
  return std::bit_cast<double>(load<std::uint64_t>(offset));
}

void BodyReader::copy_out(std::size_t offset, std::uint8_t* out, std::size_t n) {
  const std::size_t have = std::min(n, available(offset));
  if (have > 0) std::memcpy(out, body_.data() + offset, have);
  if (have < n) short_ = true;
}

std::u16string BodyReader::units_at(std::size_t offset, std::size_t byte_len, bool stop_at_zero) {
  byte_len = std::min(byte_len, available(offset)) & ~std::size_t{1};
  std::u16string out;
  out.reserve(byte_len / 2);
  for (std::size_t i = 0; i < byte_len; i += 2) {
    const auto unit =
        static_cast<char16_t>(common::detail::load_le<std::uint16_t>(body_.data() + offset + i));
    if (stop_at_zero && unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

std::u16string BodyReader::fixed_text(std::size_t offset, std::size_t units) {
  const std::size_t want = units > kMaxBodySize ? kMaxBodySize * 2 : units * 2;
  if (available(offset) < want) short_ = true;
  return units_at(offset, want, true);
}

std::size_t BodyReader::text_bytes(TextForm form, std::size_t offset) {
  std::int64_t claimed = 0;
  switch (form) {
    case TextForm::Len16:
      claimed = u16(offset);
      break;
    case TextForm::Len32:
      claimed = i32(offset);
      break;
    case TextForm::Len8:
      claimed = u8(offset);
      break;
    case TextForm::ZeroTerminated: {
      // Up to (not including) the first zero unit, or the end of the body.
      const std::size_t len = available(offset) & ~std::size_t{1};
      std::size_t i = 0;
      while (i < len && (body_[offset + i] | body_[offset + i + 1]) != 0) i += 2;
      return i;
    }
  }
  if (claimed < 0) return 0;
  const std::size_t present = available(after(offset, length_field_size(form)));
  auto len = static_cast<std::size_t>(claimed);
  if (len > present) {
    len = present;
    short_ = true;
  }
  return len & ~std::size_t{1};
}

std::u16string BodyReader::text(TextForm form, std::size_t offset) {
  const std::size_t len = text_bytes(form, offset);
  return units_at(after(offset, length_field_size(form)), len, false);
}

std::size_t BodyReader::count(std::int64_t claimed, std::size_t offset, std::size_t record_size) {
  if (claimed <= 0 || record_size == 0) return 0;
  const std::size_t fit = available(offset) / record_size;
  if (static_cast<std::uint64_t>(claimed) > fit) {
    short_ = true;
    return fit;
  }
  return static_cast<std::size_t>(claimed);
}

}  // namespace wire
