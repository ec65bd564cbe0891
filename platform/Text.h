#pragma once

#include <string>
#include <string_view>

#include "platform/Export.h"

namespace platform {

// UTF-16 (the core's text) to UTF-8 (files, XML, HTTP). An unpaired surrogate
// becomes U+FFFD; nothing throws.
PLATFORM_API std::string to_utf8(std::u16string_view text);

// UTF-8 to UTF-16. Each invalid or truncated sequence, overlong form or
// encoded surrogate becomes one U+FFFD.
PLATFORM_API std::u16string from_utf8(std::string_view text);

// The system 8-bit code page (a setting, default CP936, i.e. GBK), used for the
// few files and fields the service keeps in it. Characters the code page
// cannot hold become '?'.
PLATFORM_API std::string to_codepage(std::u16string_view text);
PLATFORM_API std::u16string from_codepage(std::string_view bytes);

// The same with an explicit iconv code-page name (tests, and callers that know
// the file's code page).
PLATFORM_API std::string to_codepage(std::u16string_view text, const std::string& codepage);
PLATFORM_API std::u16string from_codepage(std::string_view bytes, const std::string& codepage);

}  // namespace platform
