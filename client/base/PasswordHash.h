#pragma once

#include <string>
#include <string_view>

namespace client {

// The MD5 digest of `text` as 32 upper-case hexadecimal digits, as the
// service stores and compares login passwords. Each UTF-16 unit above 127
// is hashed as "?" (the service's stored hashes were made that way, so every
// non-ASCII password of the same length hashes alike). Never log the input
// or the result.
std::u16string PasswordMD5Hex(std::u16string_view text);

}  // namespace client
