#pragma once

// The text codings several parts write: entities for XML and chat markup,
// percent-encoding for addresses. Each has one rule per kind of reader, and
// the caller names the reader's rule.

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

// ---- percent-encoding of UTF-8 bytes; every byte outside the rule's kept
// set becomes "%XX" (upper-case hex digits)

enum class PercentRule {
  // A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ stay, a blank becomes "+": query
  // values of the service's web pages (client::URLEncodeUTF8: the share,
  // account, room search and QQ login addresses), which those pages read as
  // form data, where "+" is a blank (so a plus itself is "%2B").
  Form,
  // A-Z a-z 0-9 - . _ ~ stay: one segment of a pseudo link
  // (chat_link::EncodeSegment), where "/" splits segments and the chat view
  // decodes "+" as a plus, not a blank.
  Segment,
  // As Segment, and "/" stays: the path of a file URL (the formatter's
  // picture folders, the sanitiser's pictures), where "/" separates folders.
  Path,
};

// Appends the encoded bytes to `out`.
void AppendPercentEncoded(std::u16string& out, std::string_view bytes, PercentRule rule);
void AppendPercentEncoded(std::string& out, std::string_view bytes, PercentRule rule);

// The text's UTF-8 bytes encoded; a lone surrogate is encoded as U+FFFD.
std::u16string PercentEncode(std::u16string_view text, PercentRule rule);

}  // namespace common
