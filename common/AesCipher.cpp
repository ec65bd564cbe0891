#include "common/AesCipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

constexpr size_t kBlock = 16;

const EVP_CIPHER* cipher_for(size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
  }
}

// One context per call: nothing is shared between threads or calls.
// `data` is transformed in place; its size is a multiple of the block size.
void run_ecb(std::vector<uint8_t>& data, std::span<const uint8_t> key, bool encrypt) {
  const EVP_CIPHER* cipher = cipher_for(key.size());
  if (data.empty()) return;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    throw EAESError("AES initialisation failed");
  }
  // EVP_CipherUpdate takes an int count: go in slices that fit one.
  constexpr size_t kSlice = size_t{1} << 30;
  for (size_t at = 0; at < data.size(); at += kSlice) {
    const int n = static_cast<int>(std::min(kSlice, data.size() - at));
    int out = 0;
    if (EVP_CipherUpdate(ctx.get(), data.data() + at, &out, data.data() + at, n) != 1 || out != n) {
      throw EAESError("AES block operation failed");
    }
  }
}

}  // namespace

size_t AESKeySize(int kind) {
  switch (kind) {
    case kAESKey128:
      return 16;
    case kAESKey192:
      return 24;
    case kAESKey256:
      return 32;
    default:
      throw std::invalid_argument("AES key kind must be 0, 1 or 2");
  }
}

std::vector<uint8_t> AESKeyBytes(std::u16string_view key_text, int kind) {
  const size_t size = AESKeySize(kind);
  std::vector<uint8_t> key(size, 0);
  // L counts characters but L bytes are taken: on purpose, every stored file was made this way.
  const size_t length = std::min(key_text.size(), size);
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = key_text[i / 2];
    key[i] = static_cast<uint8_t>(i % 2 == 0 ? (c & 0xFF) : (c >> 8));
  }
  return key;
}

std::vector<uint8_t> AESEncryptStreamECB(std::span<const uint8_t> source, std::span<const uint8_t> key) {
  std::vector<uint8_t> data((source.size() + kBlock - 1) / kBlock * kBlock, 0);
  if (!source.empty()) std::memcpy(data.data(), source.data(), source.size());
  run_ecb(data, key, true);
  return data;
}

std::vector<uint8_t> AESDecryptStreamECB(std::span<const uint8_t> source, std::span<const uint8_t> key) {
  if (source.size() % kBlock != 0) throw EAESError("Invalid buffer size for decryption");
  std::vector<uint8_t> data(source.begin(), source.end());
  run_ecb(data, key, false);
  return data;
}
