#include "tests/peer/Body.h"

#include <cstring>
#include <stdexcept>

namespace fakepeer {

std::u16string utf16_from_utf8(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    uint32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      throw std::invalid_argument("not UTF-8 text");
    }
    if (i + n > s.size()) throw std::invalid_argument("not UTF-8 text");
    for (size_t k = 1; k < n; ++k) {
      const auto cc = uint8_t(s[i + k]);
      if ((cc & 0xC0) != 0x80) throw std::invalid_argument("not UTF-8 text");
      cp = cp << 6 | (cc & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

std::string utf8_from_utf16(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | cp >> 6));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | cp >> 12));
      out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | cp >> 18));
      out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

uint32_t ip_value(std::string_view dotted) {
  uint32_t value = 0;
  size_t pos = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (pos >= dotted.size() || dotted[pos] != '.') throw std::invalid_argument("not an IPv4 address");
      ++pos;
    }
    uint32_t part = 0;
    size_t digits = 0;
    while (pos < dotted.size() && dotted[pos] >= '0' && dotted[pos] <= '9' && digits < 3) {
      part = part * 10 + uint32_t(dotted[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || part > 255) throw std::invalid_argument("not an IPv4 address");
    value |= part << (8 * octet);
  }
  if (pos != dotted.size()) throw std::invalid_argument("not an IPv4 address");
  return value;
}

std::string ip_text(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string(v >> 8 & 0xFF) + "." +
         std::to_string(v >> 16 & 0xFF) + "." + std::to_string(v >> 24 & 0xFF);
}

uint8_t* Body::at(size_t offset, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) {
    throw std::out_of_range("write of " + std::to_string(n) + " bytes at +" + std::to_string(offset) +
                            " past a body of " + std::to_string(data_.size()) + " bytes");
  }
  return data_.data() + offset;
}

Body& Body::put(size_t offset, uint64_t v, size_t n) {
  uint8_t* p = at(offset, n);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
  return *this;
}

Body& Body::u8(size_t offset, uint8_t v) {
  return put(offset, v, 1);
}
Body& Body::u16(size_t offset, uint16_t v) {
  return put(offset, v, 2);
}
Body& Body::u32(size_t offset, uint32_t v) {
  return put(offset, v, 4);
}
Body& Body::i32(size_t offset, int32_t v) {
  return put(offset, uint32_t(v), 4);
}
Body& Body::i64(size_t offset, int64_t v) {
  return put(offset, uint64_t(v), 8);
}

Body& Body::f64(size_t offset, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return put(offset, bits, 8);
}

Body& Body::bytes(size_t offset, std::span<const uint8_t> v) {
  uint8_t* p = at(offset, v.size());
  if (!v.empty()) std::memcpy(p, v.data(), v.size());
  return *this;
}

Body& Body::utf16(size_t offset, size_t units, std::u16string_view text) {
  uint8_t* p = at(offset, units * 2);
  std::memset(p, 0, units * 2);
  for (size_t i = 0; i < units && i < text.size(); ++i) {
    p[2 * i] = uint8_t(text[i]);
    p[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return *this;
}

Body& Body::text_with_length(size_t offset, std::u16string_view text, size_t length_bytes, uint64_t max) {
  const size_t bytes = text.size() * 2;
  if (bytes > max)
    throw std::length_error("text of " + std::to_string(bytes) + " bytes too long for its length field");
  const size_t end = offset + length_bytes + bytes;
  if (data_.size() < end) data_.resize(end, 0);
  put(offset, bytes, length_bytes);
  return utf16(offset + length_bytes, text.size(), text);
}

Body& Body::text16(size_t offset, std::u16string_view text) {
  return text_with_length(offset, text, 2, 0xFFFF);
}
Body& Body::text32(size_t offset, std::u16string_view text) {
  return text_with_length(offset, text, 4, 0x7FFFFFFF);
}
Body& Body::text8(size_t offset, std::u16string_view text) {
  return text_with_length(offset, text, 1, 0xFF);
}

Body& Body::textz(size_t offset, std::u16string_view text) {
  const size_t end = offset + text.size() * 2 + 2;
  if (data_.size() < end) data_.resize(end, 0);
  utf16(offset, text.size(), text);
  return u16(offset + text.size() * 2, 0);
}

uint32_t Body::command() const {
  return BodyView(data_).command();
}

const uint8_t* BodyView::at(size_t offset, size_t n) const {
  if (offset > data_.size() || n > data_.size() - offset) {
    throw std::out_of_range("read of " + std::to_string(n) + " bytes at +" + std::to_string(offset) +
                            " past a body of " + std::to_string(data_.size()) + " bytes");
  }
  return data_.data() + offset;
}

uint64_t BodyView::get(size_t offset, size_t n) const {
  const uint8_t* p = at(offset, n);
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

double BodyView::f64(size_t offset) const {
  const uint64_t bits = get(offset, 8);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::u16string BodyView::units(size_t offset, size_t count) const {
  const uint8_t* p = at(offset, count * 2);
  std::u16string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(char16_t(p[2 * i] | p[2 * i + 1] << 8));
  return out;
}

std::u16string BodyView::utf16(size_t offset, size_t count) const {
  std::u16string out = units(offset, count);
  const auto zero = out.find(u'\0');
  if (zero != std::u16string::npos) out.resize(zero);
  return out;
}

std::u16string BodyView::text16(size_t offset) const {
  return units(offset + 2, u16(offset) / 2);
}
std::u16string BodyView::text32(size_t offset) const {
  return units(offset + 4, u32(offset) / 2);
}
std::u16string BodyView::text8(size_t offset) const {
  return units(offset + 1, u8(offset) / 2);
}

std::u16string BodyView::textz(size_t offset) const {
  at(offset, 0);
  return utf16(offset, (size() - offset) / 2);
}

}  // namespace fakepeer
