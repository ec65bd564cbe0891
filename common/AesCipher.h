#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// AES (FIPS-197) in ECB mode over whole 16-byte blocks, as the encrypted files
// of the service use it. OpenSSL does the block work; it keeps its own key
// schedule, so no round-key routines are offered here.

class EAESError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Key kind 0, 1 or 2: AES-128, AES-192, AES-256.
inline constexpr int kAESKey128 = 0;
inline constexpr int kAESKey192 = 1;
inline constexpr int kAESKey256 = 2;

// 16, 24 or 32; throws std::invalid_argument for any other kind.
size_t AESKeySize(int kind);

// The key bytes of a key text, the rule every stored file depends on: a zeroed
// buffer of the key size, into which go the first L bytes of the text's
// UTF-16LE encoding, L being the number of characters of the text capped at
// the key size. A 3-character text therefore contributes its first character
// and the low byte of its second.
std::vector<uint8_t> AESKeyBytes(std::u16string_view key_text, int kind);

// Encrypts `source` block by block under `key` (16, 24 or 32 raw bytes); a
// last partial block is filled up with zero bytes. The result is always a
// whole number of blocks.
std::vector<uint8_t> AESEncryptStreamECB(std::span<const uint8_t> source, std::span<const uint8_t> key);

// Decrypts whole blocks. Throws EAESError "Invalid buffer size for decryption"
// when the size is not a multiple of 16.
std::vector<uint8_t> AESDecryptStreamECB(std::span<const uint8_t> source, std::span<const uint8_t> key);
