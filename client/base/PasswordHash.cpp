/*
 * Reduces a password to one byte per UTF-16 unit, hashes those bytes in a single call and spells
 * the digest out as text.
 */
#include "client/base/PasswordHash.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace client {

std::u16string PasswordMD5Hex(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) bytes.push_back(unit < 128 ? static_cast<char>(unit) : '?');

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The length test guarantees the 32 digits; any failure throws, so no partial hash is returned.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw std::runtime_error("MD5 digest failed");

  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace client
