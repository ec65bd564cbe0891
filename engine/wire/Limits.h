#pragma once

#include <cstddef>

namespace wire {

inline constexpr std::size_t kHeaderSize = 28;
// The largest body either side sends or accepts.
inline constexpr std::size_t kMaxBodySize = 1024;
inline constexpr std::size_t kMaxPacketSize = kHeaderSize + kMaxBodySize;
// The longest variable text a sender puts in a body (375 UTF-16 units).
inline constexpr std::size_t kMaxTextBytes = 750;
// The longest text a one-byte length can describe.
inline constexpr std::size_t kMaxText8Bytes = 255;

// How a body carries a variable text. Each body uses one form; the offset
// given to the reader and writer is that of the length field (of the text
// itself for the zero-terminated form).
enum class TextForm {
  Len16,           // Word byte length, then the UTF-16LE bytes
  Len32,           // Integer (signed) byte length, then the bytes
  Len8,            // Byte byte length, then the bytes
  ZeroTerminated,  // UTF-16LE up to the first zero unit or the end of the body
};

// Bytes of the length field in front of a text of the given form.
constexpr std::size_t length_field_size(TextForm form) {
  switch (form) {
    case TextForm::Len16:
      return 2;
    case TextForm::Len32:
      return 4;
    case TextForm::Len8:
      return 1;
    case TextForm::ZeroTerminated:
      return 0;
  }
  return 0;
}

}  // namespace wire
