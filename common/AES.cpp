/*
 * Encrypts and decrypts whole buffers behind an 8-byte length header, with file versions built on
 * the buffer ones. Both directions turn the key text into key bytes with AESKeyBytes, so text and
 * kind must match between writing and reading. The result is complete in memory before
 * WriteFileAtomic is called, so an error while decrypting leaves the destination as it was.
 */
#include "common/AES.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/AtomicFile.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

constexpr size_t kHeader = 8;

std::string read_whole_file(const std::filesystem::path& path) {
  int error = 0;
  std::optional<std::string> data = ReadWholeFile(path, &error);
  if (!data) throw EFOpenError("Cannot open file \"" + path.string() + "\". " + std::strerror(error));
  return std::move(*data);
}

// The view borrows the string's bytes, so the string must outlive it; the callers below pass a
// temporary, which lives until their whole call ends.
std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::u16string AESKeyText() {
  return platform::from_utf8(platform::settings()->string("Security", "AesKey"));
}

std::vector<uint8_t> AESEncryptBuffer(std::span<const uint8_t> plain, std::u16string_view key_text,
                                      int kind) {
  const std::vector<uint8_t> blocks = AESEncryptStreamECB(plain, AESKeyBytes(key_text, kind));
  std::vector<uint8_t> out(kHeader + blocks.size());
  uint64_t length = plain.size();
  // Shifting writes the lowest byte first on any machine. 20 plain bytes give a first header byte
  // of 20, seven zero bytes and 32 block bytes, 40 in all.
  for (size_t i = 0; i < kHeader; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
  std::copy(blocks.begin(), blocks.end(), out.begin() + kHeader);
  return out;
}

std::vector<uint8_t> AESDecryptBuffer(std::span<const uint8_t> encrypted, std::u16string_view key_text,
                                      int kind) {
  if (encrypted.size() < kHeader) throw EReadError();
  uint64_t stored = 0;
  for (size_t i = 0; i < kHeader; ++i) stored |= static_cast<uint64_t>(encrypted[i]) << (8 * i);
  const auto length = static_cast<int64_t>(stored);
  const std::span<const uint8_t> blocks = encrypted.subspan(kHeader);
  // Made before the block checks, so a wrong kind throws std::invalid_argument even when the
  // blocks are damaged too.
  const std::vector<uint8_t> key = AESKeyBytes(key_text, kind);
  if (blocks.size() % 16 != 0) throw EAESError("Invalid buffer size for decryption");
  // Checked before any work: a length the blocks cannot hold is a damaged
  // file, not a size to allocate.
  if (length < 0 || static_cast<uint64_t>(length) > blocks.size()) {
    throw EAESError("Invalid stored length for decryption");
  }
  std::vector<uint8_t> plain = AESDecryptStreamECB(blocks, key);
  // Cuts the zero fill off: 32 decrypted bytes with a stored length of 20 become 20. The fill
  // cannot be told from plain zero bytes, so the length has to come from the header.
  plain.resize(static_cast<size_t>(length));
  return plain;
}

std::vector<uint8_t> DecryptFileToBuffer(const std::filesystem::path& source, std::u16string_view key_text,
                                         int kind) {
  return AESDecryptBuffer(as_bytes(read_whole_file(source)), key_text, kind);
}

void EncryptBufferToFile(std::span<const uint8_t> plain, const std::filesystem::path& target,
                         std::u16string_view key_text, int kind, mode_t mode) {
  WriteFileAtomic(target, AESEncryptBuffer(plain, key_text, kind), mode);
}

void AESEncryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    std::u16string_view key_text, int kind, mode_t mode) {
  EncryptBufferToFile(as_bytes(read_whole_file(source)), destination, key_text, kind, mode);
}

void AESDecryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                    std::u16string_view key_text, int kind, mode_t mode) {
  WriteFileAtomic(destination, DecryptFileToBuffer(source, key_text, kind), mode);
}
