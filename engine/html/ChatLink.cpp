#include "engine/html/ChatLink.h"

#include <cstdint>

namespace chat_link {

namespace {

bool unreserved(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'.' || c == u'_' || c == u'~';
}

void put_byte(std::u16string& out, std::uint8_t b) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out.push_back(u'%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Appends the code point cp, given as UTF-8 bytes, percent-encoded.
void put_code_point(std::u16string& out, char32_t cp) {
  if (cp < 0x80) {
    put_byte(out, static_cast<std::uint8_t>(cp));
  } else if (cp < 0x800) {
    put_byte(out, static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    put_byte(out, static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    put_byte(out, static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    put_byte(out, static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
}

void put_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// UTF-8 bytes to UTF-16; each invalid, overlong, surrogate or truncated
// sequence becomes one U+FFFD.
std::u16string utf8_to_utf16(const std::u16string& bytes) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const unsigned b = bytes[i];
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n && (bytes[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      i += k;
      continue;
    }
    put_utf16(out, cp);
    i += len;
  }
  return out;
}

}  // namespace

std::u16string EncodeSegment(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size() * 3);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char16_t c = value[i];
    if (unreserved(c)) {
      out.push_back(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
               value[i + 1] <= 0xDFFF) {
      put_code_point(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(value[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put_code_point(out, 0xFFFD);
    } else {
      put_code_point(out, c);
    }
  }
  return out;
}

std::u16string DecodeSegment(std::u16string_view segment) {
  // Units below 0x100 stand for bytes; a unit above stays a UTF-16 unit and
  // ends the byte run around it.
  std::u16string out;
  std::u16string bytes;
  auto flush = [&] {
    out += utf8_to_utf16(bytes);
    bytes.clear();
  };
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const char16_t c = segment[i];
    if (c == u'%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 &&
        hex_value(segment[i + 2]) >= 0) {
      bytes.push_back(static_cast<char16_t>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2])));
      i += 2;
    } else if (c < 0x80) {
      bytes.push_back(c);
    } else {
      flush();
      out.push_back(c);
    }
  }
  flush();
  return out;
}

std::optional<ParamLink> ParseParamLink(std::u16string_view href) {
  auto split = [](std::u16string_view rest) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = rest.find(u'/', start);
      parts.push_back(DecodeSegment(rest.substr(start, slash - start)));
      if (slash == std::u16string_view::npos) break;
      start = slash + 1;
    }
    return parts;
  };
  if (href.starts_with(kUserPrefix)) {
    ParamLink link;
    link.segments.push_back(DecodeSegment(href.substr(kUserPrefix.size())));
    return link;
  }
  if (!href.starts_with(kParamPrefix)) return std::nullopt;
  std::vector<std::u16string> parts = split(href.substr(kParamPrefix.size()));
  if (parts.front().empty()) return std::nullopt;
  ParamLink link;
  link.action = std::move(parts.front());
  link.segments.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
  return link;
}

}  // namespace chat_link
