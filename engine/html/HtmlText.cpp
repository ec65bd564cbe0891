#include "engine/html/HtmlText.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/AsciiText.h"
#include "common/TextCoding.h"
#include "engine/html/ChatLink.h"

namespace html {

namespace {

struct Range {
  char16_t first;
  char16_t last;
};

// Letters of the scripts that font names are written in.
constexpr std::array<Range, 14> kFontLetters{{
    {u'\u00C0', u'\u00D6'},  // Latin-1 letters (without the multiplication sign)
    {u'\u00D8', u'\u00F6'},  // (without the division sign)
    {u'\u00F8', u'\u024F'},  // Latin-1 and Latin Extended-A/B
    {u'\u0370', u'\u03FF'},  // Greek
    {u'\u0400', u'\u04FF'},  // Cyrillic
    {u'\u1100', u'\u11FF'},  // Hangul Jamo
    {u'\u3040', u'\u30FF'},  // hiragana and katakana
    {u'\u3130', u'\u318F'},  // Hangul compatibility Jamo
    {u'\u3400', u'\u4DBF'},  // CJK ideographs, extension A
    {u'\u4E00', u'\u9FFF'},  // CJK ideographs
    {u'\uAC00', u'\uD7A3'},  // Hangul syllables
    {u'\uF900', u'\uFAFF'},  // CJK compatibility ideographs
    {u'\uFF21', u'\uFF3A'},  // full-width Latin capitals
    {u'\uFF41', u'\uFF5A'},  // full-width Latin small letters
}};

constexpr std::size_t kFontNameUnits = 20;

bool font_name_unit(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  if (c == u' ' || c == u'-' || c == u'_') return true;
  for (const Range& r : kFontLetters) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace

std::u16string BalanceDirection(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  // What is open, innermost last: 'e' an embedding or override (closed by
  // U+202C), 'i' an isolate (closed by U+2069).
  std::u16string open;
  for (const char16_t c : text) {
    if ((c >= 0x202A && c <= 0x202B) || (c >= 0x202D && c <= 0x202E)) {
      open.push_back(u'e');
    } else if (c >= 0x2066 && c <= 0x2068) {
      open.push_back(u'i');
    } else if (c == 0x202C) {
      // It closes only an embedding of the piece's own, the innermost.
      if (open.empty() || open.back() != u'e') continue;
      open.pop_back();
    } else if (c == 0x2069) {
      // It closes the innermost isolate of the piece's own and what was
      // opened inside it.
      const size_t isolate = open.rfind(u'i');
      if (isolate == std::u16string::npos) continue;
      open.resize(isolate);
    }
    out.push_back(c);
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) out.push_back(*it == u'e' ? u'\u202C' : u'\u2069');
  return out;
}

SafeHtml SafeHtml::FromEscaped(std::u16string markup) {
  std::replace(markup.begin(), markup.end(), u'\0', u'\uFFFD');
  return SafeHtml(BalanceDirection(markup));
}

SafeHtml Escape(const Plain& text) {
  return SafeHtml(BalanceDirection(common::EscapeEntities(text.str(), common::EntityRule::Html)));
}

namespace detail {

void append_number(std::u16string& out, long long value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

}  // namespace detail

std::u16string FilterFontName(std::u16string_view font_name) {
  std::u16string out;
  for (const char16_t c : font_name) {
    if (out.size() == kFontNameUnits) break;
    if (font_name_unit(c)) out.push_back(c);
  }
  if (out.empty()) out = u"宋体";
  return out;
}

SafeHtml FontFamily(std::u16string_view font_name) {
  return SafeHtml(FilterFontName(font_name));
}

SafeHtml FileUrlPrefix(const std::filesystem::path& folder) {
  std::u16string out = u"file://";
  common::AppendPercentEncoded(out, folder.generic_string(), common::PercentRule::Path);
  if (out.back() != u'/') out.push_back(u'/');
  return SafeHtml(std::move(out));
}

SafeHtml LinkSegment(const Plain& value) {
  return SafeHtml(chat_link::EncodeSegment(value.str()));
}

SafeHtml ColorText(std::uint32_t color) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string out = u"#";
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned b = (color >> shift) & 0xFF;
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return SafeHtml(std::move(out));
}

std::u16string TrimBlanks(std::u16string_view text) {
  return std::u16string(common::TrimBlanks(text));
}

}  // namespace html
