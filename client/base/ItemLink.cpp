#include "client/base/ItemLink.h"

#include <array>
#include <charconv>
#include <string>

namespace client {

namespace {

constexpr std::u16string_view kScheme = u"vxp://";

// A decimal number with an optional sign and nothing else, else 0.
int32_t DecimalOrZero(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    if (c > 0x7f) return 0;
    narrow.push_back(static_cast<char>(c));
  }
  std::string_view digits = narrow;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

}  // namespace

std::optional<ItemLink> ParseItemLink(std::u16string_view address) {
  if (address.size() < kScheme.size()) return std::nullopt;
  // The scheme's case does not matter (browsers write it in lower case).
  std::u16string text(address);
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kScheme[i]) return std::nullopt;
    text[i] = c;
  }
  ItemLink link;
  // Each kind is looked for in the text the earlier kinds left, as the pages
  // were written against: a matched kind keeps only the number part.
  static constexpr std::array<std::u16string_view, 3> kKinds = {u"Seal", u"Face", u"Emotion"};
  for (std::u16string_view kind : kKinds) {
    const std::u16string marker = std::u16string(kScheme) + std::u16string(kind);
    if (text.find(marker) == std::u16string::npos) continue;
    link.target_type = std::u16string(kind);
    const auto eq = text.find(u'=');
    if (eq == std::u16string::npos) continue;
    text = text.substr(eq + 1);
    const auto bar = text.find(u'|');
    if (bar != std::u16string::npos) text.resize(bar);
    link.target_id = DecimalOrZero(text);
  }
  return link;
}

}  // namespace client
