#include "engine/html/ChatLink.h"

#include <cstdint>
#include <string>

#include "common/TextCoding.h"
#include "platform/Text.h"

namespace chat_link {

namespace {

int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::u16string EncodeSegment(std::u16string_view value) {
  return common::PercentEncode(value, common::PercentRule::Segment);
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
