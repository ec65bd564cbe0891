#pragma once

// Two small text jobs many readers of service and user text share.

#include <string>
#include <string_view>

namespace common {

// The text without the units up to and including the blank (controls and
// the blank) at both ends; other blanks (U+3000, U+00A0) stay.
inline std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

// The text with A-Z written as a-z; every other unit unchanged.
inline std::u16string AsciiLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

}  // namespace common
