#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/AesCipher.h"

// The encrypted-file layout shared by every encrypted file of the service:
//   offset 0: the plain length in bytes, signed 64-bit little-endian
//   offset 8: the plain bytes in 16-byte AES-ECB blocks, the last one filled
//             up with zero bytes before it is encrypted.
// Everything is done in memory; no plain copy of a file ever reaches the disk.

// Stream and file errors, named as the messages they carry.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The key text of every encrypted file: the setting Security/AesKey.
std::u16string AESKeyText();

// Plain bytes -> the encrypted-file layout.
std::vector<uint8_t> AESEncryptBuffer(std::span<const uint8_t> plain, std::u16string_view key_text, int kind);

// The encrypted-file layout -> the plain bytes. Throws EReadError for fewer
// than 8 bytes, EAESError "Invalid buffer size for decryption" when the
// blocks are not whole, and EAESError when the stored length is negative or
// longer than the blocks hold. A wrong key is not detected: the result is
// garbage of the stored length.
std::vector<uint8_t> AESDecryptBuffer(std::span<const uint8_t> encrypted, std::u16string_view key_text,
                                      int kind);

// Reads and decrypts an encrypted file. EFOpenError when it cannot be read.
std::vector<uint8_t> DecryptFileToBuffer(const std::filesystem::path& source, std::u16string_view key_text,
                                         int kind);

// Encrypts `plain` and replaces `target` with it atomically (see
// WriteFileAtomic), creating it with `mode`.
void EncryptBufferToFile(std::span<const uint8_t> plain, const std::filesystem::path& target,
                         std::u16string_view key_text, int kind, mode_t mode);

// File to file; the destination is replaced atomically and, as it may hold
// account data, created 0600 unless the caller says otherwise.
void AESEncryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    std::u16string_view key_text, int kind, mode_t mode = 0600);
void AESDecryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    std::u16string_view key_text, int kind, mode_t mode = 0600);
