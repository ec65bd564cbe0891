// Each defined case is a mistake that must not compile; with none defined the
// file compiles (the control case), so a failure means the case was refused.

#include "engine/html/HtmlFormat.h"

void Use(const html::THtmlFormat& f, const common::TUserInRoomInfo* u, const common::TSysFontStyle& font) {
#if defined(BARE_STRING_MESSAGE)
  f.FormatPublicChat(u, u, std::u16string(u"<b>"), font, 1);
#elif defined(PLAIN_MESSAGE)
  f.FormatPublicChat(u, u, html::Plain(u"<b>"), font, 1);
#elif defined(DOUBLE_ESCAPE)
  html::Escape(html::Escape(html::Plain(u"<b>")));
#elif defined(FILL_COUNT)
  html::Fill<u"%s and %s">(html::Plain(u"one"));
#elif defined(FILL_KIND)
  html::Fill<u"%d">(html::Plain(u"not a number"));
#else
  f.FormatPublicChat(u, u, html::SafeHtml::FromEscaped(u"ok"), font, 1);
  html::Fill<u"%s and %d">(html::Plain(u"one"), 2);
#endif
}
