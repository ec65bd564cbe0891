#include "engine/html/HtmlSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>

#include "common/TextCoding.h"
#include "platform/Text.h"

namespace html {

namespace {

constexpr std::array<std::string_view, 10> kKeptTags{"font", "b",   "i", "u",   "br",
                                                     "span", "div", "p", "img", "a"};
constexpr std::array<std::string_view, 11> kDroppedWithContent{"script",   "style",    "iframe", "object",
                                                               "embed",    "svg",      "math",   "template",
                                                               "noscript", "textarea", "title"};
// No class: the chat page's own class names are not for service markup.
constexpr std::array<std::string_view, 8> kKeptAttributes{"color", "size",   "face",  "align",
                                                          "border", "width", "height", "style"};
constexpr std::array<std::string_view, 9> kFontSizes{"xx-small", "x-small",  "small",   "medium", "large",
                                                     "x-large",  "xx-large", "smaller", "larger"};
constexpr std::array<std::string_view, 13> kFontWeights{
    "normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500", "600", "700", "800", "900"};
constexpr std::array<std::string_view, 3> kFontStyles{"normal", "italic", "oblique"};
constexpr std::array<std::string_view, 3> kTextLines{"underline", "overline", "line-through"};
constexpr std::array<std::string_view, 6> kTextAligns{"left", "right", "center", "justify", "start", "end"};
constexpr std::array<std::string_view, 8> kVerticalAligns{"baseline", "sub",    "super",  "top",
                                                          "text-top", "middle", "bottom", "text-bottom"};
constexpr std::array<std::string_view, 3> kWordBreaks{"normal", "break-all", "keep-all"};
constexpr std::array<std::string_view, 4> kSides{"top", "right", "bottom", "left"};
// Bounds: a line's text and its height (px, or a factor of the font size),
// the spacing around a piece, and a box in a row (px).
constexpr int kMaxFontPx = 72;
constexpr int kMaxLineHeightFactor = 3;
constexpr int kMaxSpacingPx = 50;
constexpr int kMaxBoxPx = 800;
// A picture's frame: a wider one would cover the rows around it.
constexpr int kMaxBorderPx = 50;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool AllDigits(std::string_view s, std::size_t max_len) {
  if (s.empty() || s.size() > max_len) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optionally negative decimal number of at most 10 digits.
bool IsNumber(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return AllDigits(s, 10);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- style declarations

// CSS white space; other blanks are not separators to a style parser.
constexpr std::string_view kCssBlank = " \t\n\r\f";

std::string_view Trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(kCssBlank);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kCssBlank) - b + 1);
}

// The blank-separated words of a value.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  while (!(s = Trim(s)).empty()) {
    const std::size_t end = std::min(s.find_first_of(kCssBlank), s.size());
    out.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return out;
}

// A non-negative decimal number ("12", "1.5") of at most `max`.
bool NumberAtMost(std::string_view s, int max) {
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (!AllDigits(whole, 5)) return false;
  if (dot != std::string_view::npos && !AllDigits(fraction, 5)) return false;
  const int value = std::stoi(std::string(whole));
  const bool has_fraction = fraction.find_first_not_of('0') != std::string_view::npos;
  return value < max || (value == max && !has_fraction);
}

// "0" or a px length of at most `max` px.
bool LengthAtMost(std::string_view s, int max) {
  if (s == "0") return true;
  return s.size() > 2 && s.substr(s.size() - 2) == "px" && NumberAtMost(s.substr(0, s.size() - 2), max);
}

bool IsColour(std::string_view s) {
  if (!s.empty() && s.front() == '#') {
    const std::string_view hex = s.substr(1);
    const std::size_t n = hex.size();
    return (n == 3 || n == 4 || n == 6 || n == 8) &&
           std::all_of(hex.begin(), hex.end(), [](char c) { return HexValue(c) >= 0; });
  }
  return !s.empty() && s.size() <= 20 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A list of family names, each kept whole by the font whitelist and each of
// its words an identifier (a word opening with a digit or a sign is not).
bool IsFontFamily(std::string_view raw) {
  std::size_t start = 0;
  while (start <= raw.size()) {
    const std::size_t comma = std::min(raw.find(',', start), raw.size());
    const std::string_view name = Trim(raw.substr(start, comma - start));
    if (name.empty()) return false;
    const std::u16string name16 = platform::from_utf8(name);
    if (FilterFontName(name16) != name16) return false;
    for (std::string_view word : Words(name)) {
      const char c = word.front();
      if ((c >= '0' && c <= '9') || c == '-') return false;
    }
    start = comma + 1;
  }
  return true;
}

// Words, each one of the keywords; at least 1 and at most `max_words`.
template <std::size_t N>
bool KeywordsOf(const std::array<std::string_view, N>& keywords, std::string_view value,
                std::size_t max_words) {
  const std::vector<std::string_view> words = Words(value);
  return !words.empty() && words.size() <= max_words &&
         std::all_of(words.begin(), words.end(), [&](std::string_view w) { return Contains(keywords, w); });
}

// 1 to 4 spacing lengths (top right bottom left), none negative.
bool IsSpacing(std::string_view value) {
  const std::vector<std::string_view> words = Words(value);
  return !words.empty() && words.size() <= 4 &&
         std::all_of(words.begin(), words.end(),
                     [](std::string_view w) { return LengthAtMost(w, kMaxSpacingPx); });
}

// One declaration against the allowed properties. No grammar here admits a
// parenthesis, backslash, at sign, quote, comment, semicolon or "!", so no
// function, escape, rule or second declaration can ride in a value.
bool DeclarationAllowed(std::string_view property, std::string_view raw_value) {
  const std::string value = Lower(raw_value);
  if (property == "color" || property == "background-color") return IsColour(value);
  if (property == "font-family") return IsFontFamily(raw_value);
  if (property == "font-size") return Contains(kFontSizes, value) || LengthAtMost(value, kMaxFontPx);
  if (property == "font-weight") return Contains(kFontWeights, value);
  if (property == "font-style") return Contains(kFontStyles, value);
  if (property == "text-decoration") {
    return value == "none" || KeywordsOf(kTextLines, value, kTextLines.size());
  }
  if (property == "text-align") return Contains(kTextAligns, value);
  if (property == "vertical-align") return Contains(kVerticalAligns, value);
  if (property == "word-break") return Contains(kWordBreaks, value);
  if (property == "line-height") {
    return value == "normal" || NumberAtMost(value, kMaxLineHeightFactor) || LengthAtMost(value, kMaxFontPx);
  }
  if (property == "width" || property == "height") return LengthAtMost(value, kMaxBoxPx);
  if (property == "margin" || property == "padding") return IsSpacing(value);
  for (std::string_view box : {std::string_view("margin-"), std::string_view("padding-")}) {
    if (StartsWith(property, box) && Contains(kSides, property.substr(box.size()))) {
      return LengthAtMost(value, kMaxSpacingPx);
    }
  }
  return false;
}

// The declarations of a style that pass, each as written with its ";"; ""
// when none does. A declaration that fails goes alone: the rest of the
// service's styling still shows.
std::string FilterStyle(std::string_view style) {
  std::string out;
  while (!style.empty()) {
    const std::size_t semi = style.find(';');
    const std::string_view declaration = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = Lower(Trim(declaration.substr(0, colon)));
    if (!DeclarationAllowed(property, Trim(declaration.substr(colon + 1)))) continue;
    out += declaration;
    if (semi != std::string_view::npos) out += ';';
  }
  return out;
}

// A width or height attribute: plain digits, at most the box bound.
bool NumberAttributeAllowed(std::string_view value, int max) {
  return AllDigits(value, 9) && std::stoi(std::string(value)) <= max;
}

// Percent-decoding of a file URL's path; nothing for a bad escape or a NUL.
std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::string FileUrl(const std::string& path) {
  std::string out = "file://";
  common::AppendPercentEncoded(out, path, common::PercentRule::Path);
  return out;
}

// The file URL of a path strictly inside one of the folders, or "".
std::string PictureFile(const std::string& raw_path, const SanitizePolicy& policy) {
  const std::filesystem::path path = std::filesystem::path(raw_path).lexically_normal();
  if (!path.is_absolute()) return {};
  for (const auto& part : path) {
    if (part == "..") return {};
  }
  for (const auto& folder_raw : policy.picture_folders) {
    if (folder_raw.empty()) continue;
    const std::filesystem::path folder = (folder_raw / "").lexically_normal();
    auto p = path.begin();
    bool inside = true;
    for (const auto& part : folder) {
      if (part.empty()) continue;  // the trailing separator
      if (p == path.end() || *p != part) {
        inside = false;
        break;
      }
      ++p;
    }
    if (inside && p != path.end()) return FileUrl(path.string());
  }
  return {};
}

std::string RemotePicture(std::string_view src, const SanitizePolicy& policy) {
  const std::string lower = Lower(src);
  std::size_t start = 0;
  if (StartsWith(lower, "http://"))
    start = 7;
  else if (StartsWith(lower, "https://"))
    start = 8;
  else
    return {};
  const std::size_t end = lower.find_first_of("/?#", start);
  const std::string_view authority =
      std::string_view(lower).substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.empty()) return {};
  for (char c : authority) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) != 0 || c == '.' || c == '-' || c == ':')) return {};
  }
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos && !AllDigits(authority.substr(colon + 1), 5)) return {};
  for (const auto& allowed : policy.service_hosts) {
    if (!allowed.empty() && Lower(allowed) == host) return std::string(src);
  }
  return {};
}

std::string Utf8(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

void AppendEscaped(std::u16string& out, const std::string& utf8) {
  out += Escape(Plain(platform::from_utf8(utf8))).str();
}

void EnsureParserReady() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// The opening tag of a kept element, or nothing when the element goes (an
// img without an allowed picture).
std::optional<std::u16string> OpenTag(xmlNode* n, const std::string& tag, const SanitizePolicy& policy) {
  std::u16string out = u"<" + platform::from_utf8(tag);
  bool has_picture = false;
  for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    const std::string name = Lower(Utf8(a->name));
    xmlChar* raw = xmlNodeListGetString(n->doc, a->children, 1);
    const std::string value = Utf8(raw);
    xmlFree(raw);
    std::string kept;
    bool keep = false;
    if (tag == "img" && name == "src") {
      if (has_picture) continue;
      kept = SanitizerPictureSource(value, policy);
      keep = has_picture = !kept.empty();
    } else if (tag == "a" && name == "href") {
      keep = SanitizerAllowsHref(value);
      kept = value;
    } else if (name == "style") {
      kept = FilterStyle(value);
      keep = !kept.empty();
    } else if (name == "width" || name == "height") {
      keep = NumberAttributeAllowed(value, kMaxBoxPx);
      kept = value;
    } else if (name == "border") {
      keep = NumberAttributeAllowed(value, kMaxBorderPx);
      kept = value;
    } else if (SanitizerKeepsAttribute(name)) {
      keep = true;
      kept = value;
    }
    if (!keep) continue;
    out += u" " + platform::from_utf8(name) + u"=\"";
    AppendEscaped(out, kept);
    out += u"\"";
  }
  if (tag == "img" && !has_picture) return std::nullopt;
  return out;
}

}  // namespace

bool SanitizerKeepsTag(std::string_view tag) {
  return Contains(kKeptTags, tag);
}

bool SanitizerKeepsAttribute(std::string_view name) {
  return Contains(kKeptAttributes, name);
}

bool SanitizerAllowsHref(std::string_view href) {
  constexpr std::string_view kUser = "http://paramuser/";
  constexpr std::string_view kRoom = "http://param/RoomID/";
  if (StartsWith(href, kUser)) return AllDigits(href.substr(kUser.size()), 10);
  if (!StartsWith(href, kRoom)) return false;
  std::string_view rest = href.substr(kRoom.size());
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!IsNumber(part)) return false;
    if (i < 2) {
      if (slash == std::string_view::npos) return false;
      rest.remove_prefix(slash + 1);
    } else if (slash != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string SanitizerPictureSource(std::string_view src, const SanitizePolicy& policy) {
  const std::string lower = Lower(src);
  if (StartsWith(lower, "http://") || StartsWith(lower, "https://")) return RemotePicture(src, policy);
  if (StartsWith(lower, "file:///")) {
    const auto path = PercentDecode(src.substr(7));
    return path ? PictureFile(*path, policy) : std::string();
  }
  if (StartsWith(src, "/") && src.find('\0') == std::string_view::npos) {
    return PictureFile(std::string(src), policy);
  }
  return {};
}

SafeHtml SanitizeServiceHtml(const ServiceHtml& markup, const SanitizePolicy& policy) {
  if (markup.empty()) return {};
  EnsureParserReady();
  const std::string utf8 = "<html><body>" + platform::to_utf8(markup.str()) + "</body></html>";
  htmlDocPtr doc =
      htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD);
  if (doc == nullptr) return {};

  // Iterative walk: the parser's tree may be deeper than a safe recursion.
  struct Frame {
    xmlNode* next;
    std::u16string close;
  };
  std::u16string out;
  std::vector<Frame> stack;
  stack.push_back({doc->children, {}});
  while (!stack.empty()) {
    xmlNode* n = stack.back().next;
    if (n == nullptr) {
      out += stack.back().close;
      stack.pop_back();
      continue;
    }
    stack.back().next = n->next;
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      AppendEscaped(out, Utf8(n->content));
      continue;
    }
    if (n->type != XML_ELEMENT_NODE) continue;  // comments, instructions, DTDs
    const std::string tag = Lower(Utf8(n->name));
    // Void elements have no content in a browser; what the parser hung under
    // one is read as following it.
    const bool is_void = tag == "br" || tag == "img" || tag == "embed";
    if (tag == "embed") {
      stack.push_back({n->children, {}});
      continue;
    }
    if (Contains(kDroppedWithContent, tag)) continue;
    if (!SanitizerKeepsTag(tag)) {
      stack.push_back({n->children, {}});
      continue;
    }
    std::optional<std::u16string> open = OpenTag(n, tag, policy);
    if (open) out += *open;
    if (is_void) {
      if (open) out += u"/>";
      stack.push_back({n->children, {}});
      continue;
    }
    if (!open) continue;
    out += u">";
    stack.push_back({n->children, u"</" + platform::from_utf8(tag) + u">"});
  }
  xmlFreeDoc(doc);
  return detail::MarkupMaker::Make(std::move(out));
}

}  // namespace html
