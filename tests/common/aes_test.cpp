/*
 * Pins down the AES routines from the block cipher up to whole files, so that data already stored
 * stays readable. Key text becomes key bytes by a rule of its own, blocks are encrypted one by
 * one, the buffer form puts the plain length in 8 bytes ahead of the blocks, and the file routines
 * write that same buffer form. Fixed cipher texts guard the format itself, since a round trip
 * alone would still pass if both directions changed together. The damaged inputs check which error
 * comes out and that a failed decryption leaves the target file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <stdexcept>

#include "common/AES.h"
#include "common/AesCipher.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::vector<uint8_t> hex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::vector<uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}
std::string text(const std::vector<uint8_t>& b) {
  return {b.begin(), b.end()};
}

// The key text every stored file uses, from the settings defaults.
std::u16string service_key() {
  return platform::from_utf8(platform::Settings().string("Security", "AesKey"));
}

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

}  // namespace

TEST(AESBlock, ReproducesTheStandardsExampleVectors) {
  struct Case {
    size_t key_size;
    const char* cipher;
  };
  const Case cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  const auto plain = hex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    // The key is the bytes 0, 1, 2 and on up to its size. A full block gets no padding block after
    // it, so 16 bytes in give 16 out.
    const auto key = counting(c.key_size);
    EXPECT_EQ(AESEncryptStreamECB(plain, key), hex(c.cipher)) << c.key_size;
    EXPECT_EQ(AESDecryptStreamECB(hex(c.cipher), key), plain) << c.key_size;
  }
}

TEST(AESBlock, EncryptsEachBlockOnItsOwnAndZeroFillsTheLast) {
  const auto key = counting(16);
  const auto one = AESEncryptStreamECB(hex("00112233445566778899aabbccddeeff"), key);
  // 16 + 16 + 1 = 33 bytes, filled up to three blocks, 48 bytes. The zeros of the fill cannot be
  // told from data, which is why the buffer form needs the stored length.
  std::vector<uint8_t> two_and_a_bit =
      hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff01");
  const auto out = AESEncryptStreamECB(two_and_a_bit, key);
  ASSERT_EQ(out.size(), 48u);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), out.begin()));
  EXPECT_TRUE(std::equal(one.begin(), one.end(), out.begin() + 16));
  std::vector<uint8_t> last(16, 0);
  last[0] = 1;
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32, out.end()), AESEncryptStreamECB(last, key));
}

TEST(AESBlock, RefusesPartialBlocksAndBadKeys) {
  const auto key = counting(16);
  for (size_t n : {1u, 15u, 17u, 20u}) {
    try {
      AESDecryptStreamECB(std::vector<uint8_t>(n), key);
      ADD_FAILURE() << n;
    } catch (const EAESError& e) {
      EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
    }
  }
  EXPECT_THROW(AESEncryptStreamECB(bytes("x"), counting(15)), std::invalid_argument);
  EXPECT_THROW(AESKeyBytes(u"k", 3), std::invalid_argument);
}

TEST(AESKey, BytesFollowTheCharacterCountRule) {
  const std::u16string key = service_key();
  ASSERT_EQ(key.size(), 3u);
  std::vector<uint8_t> expect(16, 0);
  expect[0] = 0x71;
  expect[1] = 0x00;
  expect[2] = 0x7A;
  expect[3] = 0x00;
  // The stored files hold "qzv": the default must give exactly these bytes.
  // Only its first 3 UTF-16LE bytes count, so "q", then the low byte of "z".
  EXPECT_EQ(AESKeyBytes(key, kAESKey128), expect);
  // Counted from 0, the third character sits in bytes 4 and 5 and the high byte of the second is
  // byte 3, all past the cut, so neither change alters the key. Taking all six bytes would give
  // another key and make the stored files unreadable.
  std::u16string third_changed = key;
  third_changed[2] = u'X';
  std::u16string high_byte_changed = key;
  high_byte_changed[1] = static_cast<char16_t>(0x0100 | key[1]);  // U+017A for "z"
  EXPECT_EQ(AESKeyBytes(third_changed, kAESKey128), expect);
  EXPECT_EQ(AESKeyBytes(high_byte_changed, kAESKey128), expect);

  // Longer texts are capped at the key size, in bytes taken from the text.
  const std::u16string long_text(40, u'a');
  // 40 characters would count for 40 bytes, more than even the largest key takes. In UTF-16LE each
  // 'a' is its code followed by 0, hence the even and odd positions.
  for (int kind : {0, 1, 2}) {
    const auto k = AESKeyBytes(long_text, kind);
    ASSERT_EQ(k.size(), AESKeySize(kind));
    for (size_t i = 0; i < k.size(); ++i) EXPECT_EQ(k[i], i % 2 == 0 ? 'a' : 0) << kind << ":" << i;
  }
  EXPECT_EQ(AESKeyBytes(u"", kAESKey256), std::vector<uint8_t>(32, 0));
}

TEST(AESLayout, KnownAnswerOfTheServiceKey) {
  const auto out = AESEncryptBuffer(bytes("abcdefghijklmnopq"), service_key(), kAESKey128);
  // The first 8 bytes are the plain length, 17 or 0x11, lowest byte first; the 17 bytes then fill
  // two blocks, 40 bytes in all.
  EXPECT_EQ(out, hex("1100000000000000"
                     "42e8888d281a7442aed52b7e894cf313"
                     "6dd3ee5bbc117adf4ad553286e79c8fd"));
}

TEST(AESLayout, SizesAndRoundTrips) {
  struct Case {
    size_t plain;
    size_t encrypted;
  };
  // The encrypted size is 8 plus the plain size rounded up to a multiple of 16: 17 gives 8 + 32 =
  // 40. Empty input has no block, only the 8 bytes of its length.
  const Case cases[] = {{0, 8}, {1, 24}, {15, 24}, {16, 24}, {17, 40}, {32, 40}, {1000, 8 + 1008}};
  for (const auto& c : cases) {
    for (int kind : {0, 1, 2}) {
      const auto plain = counting(c.plain);
      const auto enc = AESEncryptBuffer(plain, service_key(), kind);
      ASSERT_EQ(enc.size(), c.encrypted) << c.plain;
      uint64_t stored = 0;
      std::memcpy(&stored, enc.data(), 8);  // little-endian host
      EXPECT_EQ(stored, c.plain);
      EXPECT_EQ(AESDecryptBuffer(enc, service_key(), kind), plain) << c.plain << " kind " << kind;
    }
  }
}

TEST(AESLayout, DamagedInputFailsWithTheRightError) {
  const auto good = AESEncryptBuffer(bytes("abcdefghijklmnopq"), service_key(), kAESKey128);  // 40 bytes
  auto with_length = [&](int64_t length) {
    auto b = good;
    // Only the length is overwritten; the two blocks stay good. Going through uint64_t turns -1
    // into eight bytes of 0xFF.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    const char* message;
  };
  // Its stored length of 17 fits within the 20 bytes left, so it is the broken second block that
  // must be refused.
  std::vector<uint8_t> partial(good.begin(), good.begin() + 8 + 20);
  // The two blocks hold 32 bytes, so 33 is the smallest length refused; with no blocks even the
  // true 17 is too much.
  const Case cases[] = {
      {"8 + 20 bytes", partial, "Invalid buffer size for decryption"},
      {"5 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 5), "Stream read error"},
      {"empty", {}, "Stream read error"},
      {"length above the blocks", with_length(33), "Invalid stored length for decryption"},
      {"huge length", with_length(INT64_MAX), "Invalid stored length for decryption"},
      {"negative length", with_length(-1), "Invalid stored length for decryption"},
      {"length without blocks", std::vector<uint8_t>(good.begin(), good.begin() + 8),
       "Invalid stored length for decryption"},
  };
  for (const auto& c : cases) {
    try {
      AESDecryptBuffer(c.input, service_key(), kAESKey128);
      ADD_FAILURE() << c.name;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  EXPECT_THROW(AESDecryptBuffer(partial, service_key(), 0), EAESError);
  EXPECT_THROW(AESDecryptBuffer({}, service_key(), 0), EReadError);
  // The largest length the blocks hold is accepted.
  EXPECT_EQ(AESDecryptBuffer(with_length(32), service_key(), 0).size(), 32u);
}

TEST(AESLayout, AWrongKeyGivesGarbageOfTheStoredLength) {
  const auto plain = bytes("abcdefghijklmnopq");
  const auto enc = AESEncryptBuffer(plain, service_key(), kAESKey128);
  // The length is read from the unencrypted header, so a wrong key brings no error here, just 17
  // other bytes: a caller has to judge the contents itself.
  const auto out = AESDecryptBuffer(enc, u"another", kAESKey128);
  EXPECT_EQ(out.size(), plain.size());
  EXPECT_NE(out, plain);
}

TEST(AESFile, BufferToFileAndBackLeavesOnlyTheTarget) {
  TempDir dir;
  const auto target = dir / "config.xml";
  const auto plain = bytes("<root>data</root>");
  EncryptBufferToFile(plain, target, service_key(), kAESKey128, 0600);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"config.xml"});
  EXPECT_EQ(read_bytes(target), text(AESEncryptBuffer(plain, service_key(), kAESKey128)));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DecryptFileToBuffer(target, service_key(), kAESKey128), plain);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"config.xml"});
}

TEST(AESFile, FileRoutinesWrapTheBufferOnes) {
  TempDir dir;
  write_bytes(dir / "plain.txt", "abcdefghijklmnopq");
  AESEncryptFile(dir / "plain.txt", dir / "enc.dat", service_key(), kAESKey128);
  // The same bytes as the known answer of the buffer form: the file adds nothing of its own.
  EXPECT_EQ(read_bytes(dir / "enc.dat"), text(hex("1100000000000000"
                                                  "42e8888d281a7442aed52b7e894cf313"
                                                  "6dd3ee5bbc117adf4ad553286e79c8fd")));
  AESDecryptFile(dir / "enc.dat", dir / "back.txt", service_key(), kAESKey128);
  EXPECT_EQ(read_bytes(dir / "back.txt"), "abcdefghijklmnopq");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"back.txt", "enc.dat", "plain.txt"}));
}

TEST(AESFile, FailedDecryptionWritesNothing) {
  TempDir dir;
  const auto good = AESEncryptBuffer(bytes("abcdefghijklmnopq"), service_key(), kAESKey128);
  auto too_long = good;
  too_long[0] = 0x40;  // 64 bytes claimed, 32 held
  auto negative = good;
  // Byte 7 is the highest of the little-endian length, and 0x80 sets its sign bit.
  negative[7] = 0x80;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {{"length above the blocks", too_long},
                        {"negative length", negative},
                        {"5 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
                        {"partial block", std::vector<uint8_t>(good.begin(), good.begin() + 28)}};
  for (const auto& c : cases) {
    write_bytes(dir / "in.dat", text(c.file));
    // The old target must outlive the failure, so the input has to be decrypted in full before the
    // target is touched. The list of names below would also show a helper file left behind.
    write_bytes(dir / "out.txt", "old contents");
    EXPECT_ANY_THROW(AESDecryptFile(dir / "in.dat", dir / "out.txt", service_key(), kAESKey128)) << c.name;
    EXPECT_EQ(read_bytes(dir / "out.txt"), "old contents") << c.name;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.dat", "out.txt"})) << c.name;
  }
}

TEST(AESFile, MissingSourceIsAnOpenError) {
  TempDir dir;
  EXPECT_THROW(DecryptFileToBuffer(dir / "nothing.dat", service_key(), 0), EFOpenError);
  EXPECT_THROW(AESEncryptFile(dir / "nothing.txt", dir / "out.dat", service_key(), 0), EFOpenError);
  // A source that cannot be opened stops the work before any target is made.
  EXPECT_TRUE(dir.names().empty());
}
