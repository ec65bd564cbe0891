#pragma once

// The text codings several parts write: entities for XML and chat markup.
// Each has one rule per kind of reader, and the caller names the reader's
// rule.

#include <string>
#include <string_view>

namespace common {

// ---- entities

enum class EntityRule {
  // "&" "<" ">" and the double quote become "&amp;" "&lt;" "&gt;" "&quot;";
  // nothing else changes. The XML files' coding (TXmlHelper::Encode), which
  // TXmlHelper::Decode reverses exactly: every value must come back as it was
  // written, U+0000 and apostrophes included.
  Xml,
  // As Xml, and the apostrophe becomes "&#39;" and U+0000 becomes U+FFFD:
  // the chat formatter's markup (html::Escape), where an attribute may be
  // quoted either way and U+0000 is dropped by browsers but taken for the end
  // of the text by other HTML readers. Nothing decodes it.
  Html,
};

std::u16string EscapeEntities(std::u16string_view text, EntityRule rule);

}  // namespace common
