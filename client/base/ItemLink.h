#pragma once

// The item links of the picker pages (emoticons, seals, avatars): an address
// of the private scheme "vxp://" names a kind and, after the first "=", the
// item's number, optionally followed by "|" and more text
// ("vxp://Emotion...=12|smile"). Such a link is never navigated: the picker
// reports the number instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace client {

struct ItemLink {
  int32_t target_id = 0;
  std::u16string target_type;  // u"Seal", u"Face", u"Emotion" or empty
  bool operator==(const ItemLink&) const = default;
};

// Empty when `address` does not begin with "vxp://" (in any case; it
// navigates normally).
// A link of the scheme whose kind is unknown, that has no "=" or whose number
// is not a decimal 32-bit number reports 0.
std::optional<ItemLink> ParseItemLink(std::u16string_view address);

}  // namespace client
