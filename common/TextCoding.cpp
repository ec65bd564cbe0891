#include "common/TextCoding.h"

namespace common {

std::u16string EscapeEntities(std::u16string_view text, EntityRule rule) {
  const bool html = rule == EntityRule::Html;
  std::u16string out;
  out.reserve(text.size() + 8);
  for (const char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        if (html) {
          out += u"&#39;";
        } else {
          out.push_back(c);
        }
        break;
      case u'\0':
        out.push_back(html ? u'\uFFFD' : c);
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace common
