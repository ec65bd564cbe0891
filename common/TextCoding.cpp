#include "common/TextCoding.h"

#include <iterator>

#include "platform/Text.h"

namespace common {

namespace {

bool kept(unsigned char c, PercentRule rule) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (rule) {
    case PercentRule::Form:
      return std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
    case PercentRule::Segment:
      return c == '-' || c == '.' || c == '_' || c == '~';
    case PercentRule::Path:
      return c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
  }
  return false;
}

template <class String>
void append_percent_encoded(String& out, std::string_view bytes, PercentRule rule) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (kept(c, rule)) {
      out.push_back(static_cast<typename String::value_type>(c));
    } else if (c == ' ' && rule == PercentRule::Form) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(static_cast<typename String::value_type>(kHex[c >> 4]));
      out.push_back(static_cast<typename String::value_type>(kHex[c & 15]));
    }
  }
}

}  // namespace

std::u16string EscapeEntities(std::u16string_view text, EntityRule rule) {
  // The XML rule's four first, then what markup adds.
  struct Replacement {
    char16_t c;
    std::u16string_view text;
  };
  static constexpr Replacement kReplacements[] = {{u'&', u"&amp;"},  {u'<', u"&lt;"},   {u'>', u"&gt;"},
                                                  {u'"', u"&quot;"}, {u'\'', u"&#39;"}, {u'\0', u"\uFFFD"}};
  const std::size_t count = rule == EntityRule::Xml ? 4 : std::size(kReplacements);
  std::u16string out;
  out.reserve(text.size() + 8);
  for (const char16_t c : text) {
    const Replacement* found = nullptr;
    if (c <= u'>') {  // every replaced unit is
      for (std::size_t i = 0; i < count && found == nullptr; ++i) {
        if (kReplacements[i].c == c) found = &kReplacements[i];
      }
    }
    if (found != nullptr) {
      out += found->text;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void AppendPercentEncoded(std::u16string& out, std::string_view bytes, PercentRule rule) {
  append_percent_encoded(out, bytes, rule);
}

void AppendPercentEncoded(std::string& out, std::string_view bytes, PercentRule rule) {
  append_percent_encoded(out, bytes, rule);
}

std::u16string PercentEncode(std::u16string_view text, PercentRule rule) {
  const std::string bytes = platform::to_utf8(text);
  std::u16string out;
  out.reserve(bytes.size() * 3);
  append_percent_encoded(out, bytes, rule);
  return out;
}

}  // namespace common
