// Encrypted files come from disk and from the update service: any bytes must
// give the plain bytes of the stored length or an exception, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

#include "common/AES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  try {
    const std::vector<uint8_t> plain = AESDecryptBuffer(input, u"fuzz key", kAESKey128);
    uint64_t stored = 0;
    for (size_t i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(data[i]) << (8 * i);
    if (plain.size() != stored || plain.size() > size - 8) std::abort();
    // Encrypting it again never needs more blocks than the input held (the
    // reader accepts spare blocks after the stored length).
    if (AESEncryptBuffer(plain, u"fuzz key", kAESKey128).size() > size) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
