#include "engine/html/ChatLink.h"

#include <cstdint>
#include <string>

#include "platform/Text.h"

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

}  // namespace

std::u16string EncodeSegment(std::u16string_view value) {
  // Percent-encoding works on the UTF-8 bytes; a lone surrogate becomes U+FFFD there.
  const std::string bytes = platform::to_utf8(value);
  std::u16string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (unreserved(b)) {
      out.push_back(b);
    } else {
      put_byte(out, b);
    }
  }
  return out;
}

std::u16string DecodeSegment(std::u16string_view segment) {
  // Units below 0x100 stand for bytes; a unit above stays a UTF-16 unit and
  // ends the byte run around it.
  std::u16string out;
  std::string bytes;
  auto flush = [&] {
    out += platform::from_utf8(bytes);
    bytes.clear();
  };
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const char16_t c = segment[i];
    if (c == u'%' && i + 2 < segment.size() && hex_value(segment[i + 1]) >= 0 &&
        hex_value(segment[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(segment[i + 1]) * 16 + hex_value(segment[i + 2])));
      i += 2;
    } else if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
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
