#pragma once

// The chat handler's entity step for received texts: "&", "<", ">" and the
// double quote become entities (the apostrophe stays).

#include <string>

namespace html_test {

inline std::u16string Entities(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    const char16_t* entity = c == u'&'   ? u"&amp;"
                             : c == u'<' ? u"&lt;"
                             : c == u'>' ? u"&gt;"
                             : c == u'"' ? u"&quot;"
                                         : nullptr;
    if (entity != nullptr) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace html_test
