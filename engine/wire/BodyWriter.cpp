#include "engine/wire/BodyWriter.h"

#include <bit>

namespace wire {

BodyWriter::BodyWriter(std::size_t size) {
  if (size > kMaxBodySize) {
    ok_ = false;
    return;
  }
  body_.assign(size, 0);
}

bool BodyWriter::put(std::size_t offset, const std::uint8_t* data, std::size_t n) {
  if (!ok_) return false;
  if (offset > body_.size() || n > body_.size() - offset) return fail();
  if (n > 0) std::memcpy(body_.data() + offset, data, n);
  return true;
}

bool BodyWriter::f64(std::size_t offset, double v) {
  return store<std::uint64_t>(offset, std::bit_cast<std::uint64_t>(v));
}

bool BodyWriter::fixed_text(std::size_t offset, std::size_t units, std::u16string_view text) {
  if (!ok_) return false;
  if (offset > body_.size() || units > (body_.size() - offset) / 2) return fail();
  std::memset(body_.data() + offset, 0, units * 2);
  const std::size_t n = text.size() < units ? text.size() : units;
  for (std::size_t i = 0; i < n; ++i) {
    common::detail::store_le<std::uint16_t>(body_.data() + offset + 2 * i,
                                            static_cast<std::uint16_t>(text[i]));
  }
  return true;
}

bool BodyWriter::text(TextForm form, std::size_t offset, std::u16string_view text) {
  if (!ok_) return false;
  if (form == TextForm::ZeroTerminated) return fail();
  const std::size_t field = length_field_size(form);
  const std::size_t limit = form == TextForm::Len8 ? kMaxText8Bytes : kMaxTextBytes;
  if (text.size() > limit / 2) return fail();
  const std::size_t bytes = text.size() * 2;
  if (offset > kMaxBodySize || field + bytes > kMaxBodySize - offset) return fail();
  const std::size_t end = offset + field + bytes;
  if (end > body_.size()) body_.resize(end, 0);
  bool ok = true;
  switch (form) {
    case TextForm::Len16:
      ok = u16(offset, static_cast<std::uint16_t>(bytes));
      break;
    case TextForm::Len32:
      ok = i32(offset, static_cast<std::int32_t>(bytes));
      break;
    case TextForm::Len8:
      ok = u8(offset, static_cast<std::uint8_t>(bytes));
      break;
    case TextForm::ZeroTerminated:
      break;
  }
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    ok = u16(offset + field + 2 * i, static_cast<std::uint16_t>(text[i]));
  }
  return ok;
}

std::optional<std::vector<std::uint8_t>> BodyWriter::finish() const {
  if (!ok_) return std::nullopt;
  return body_;
}

}  // namespace wire
