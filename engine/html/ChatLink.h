#pragma once

// The pseudo links of the chat fragments, shared by the formatter that writes
// them and the chat view that reads them.
//
// Forms:
//   http://param/ACTION/SEG/SEG/...   an action link; for most actions the
//                                     first segment is the link id
//   http://paramuser/N                a user link, N the decimal user id
//
// Contract: the formatter writes every parameter segment with EncodeSegment,
// so a value holding "/", "#", "?", "%" or a quote stays one segment and
// cannot end the attribute; numbers are written as plain decimal digits, which
// encoding leaves unchanged. The view cuts the action word and the link id,
// splits the rest on "/" and decodes each segment with DecodeSegment.
// ParseParamLink does exactly that for a whole address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat_link {

inline constexpr std::u16string_view kParamPrefix = u"http://param/";
inline constexpr std::u16string_view kUserPrefix = u"http://paramuser/";

// UTF-8 percent-encoding of every unit but A-Z a-z 0-9 - . _ ~ (upper-case hex
// digits). A lone surrogate is encoded as U+FFFD.
std::u16string EncodeSegment(std::u16string_view value);

// The reverse. A "%" not followed by two hex digits stays as it is; byte
// sequences that are not UTF-8 decode to U+FFFD.
std::u16string DecodeSegment(std::u16string_view segment);

struct ParamLink {
  // The action word of an "http://param/" link, or empty for a user link.
  std::u16string action;
  // The decoded segments after the action word, in order (the link id first
  // where the action has one); for a user link, the user id text.
  std::vector<std::u16string> segments;
  bool is_user_link() const { return action.empty(); }
};

// The parts of a pseudo link, or nothing for any other address.
std::optional<ParamLink> ParseParamLink(std::u16string_view href);

}  // namespace chat_link
