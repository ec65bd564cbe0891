/*
 * Converts text between UTF-16, UTF-8 and 8-bit code pages. The UTF-8 steps are written by hand,
 * while code pages go through iconv with UTF-8 as the middle form, so both directions share one
 * path for bad input. Malformed text is replaced and conversion goes on; an unknown code-page name
 * throws instead. Each code-page call opens its own iconv descriptor, so no shift state passes
 * between calls or threads. The overloads without a name take it from the process settings.
 */
#include "platform/Text.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/Settings.h"

namespace platform {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point, six bits per continuation byte. U+20AC, for example, takes the
// three-byte branch and gives E2 82 AC. Nothing is validated here: callers must already have
// replaced surrogates and values above U+10FFFF.
void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void put_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The 20 bits left after the subtraction are split ten and ten: U+1F600 becomes 0xF600, giving
    // D83D and DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Length of the UTF-8 character that starts with `b` (1 for a stray byte).
size_t utf8_length(unsigned char b) {
  return b < 0xC0 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
}

// Runs iconv over the whole input; an input sequence the target cannot hold is
// replaced by `fallback` (already in the target encoding) and skipped: a whole
// character for UTF-8 input, one byte otherwise.
std::string run_iconv(const std::string& to, const std::string& from, std::string_view in,
                      std::string_view fallback) {
  // An exact match: another spelling of the name would select the one-byte skip below.
  const bool utf8_input = from == "UTF-8";
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("unknown code page: " + to + "/" + from);
  std::string out;
  // A first guess only; the loop doubles the buffer whenever iconv reports E2BIG.
  out.resize(in.size() * 2 + 16);
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  while (inleft > 0) {
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // The resize may move the buffer, so the write position is kept as an offset and the pointer
      // is rebuilt. iconv has already advanced the input past what it converted, so the next round
      // resumes there.
      const size_t used = out.size() - outleft;
      out.resize(out.size() * 2);
      outp = out.data() + used;
      outleft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: an unmappable or incomplete sequence.
    if (outleft < fallback.size() + 8) {
      const size_t used = out.size() - outleft;
      out.resize(out.size() * 2 + fallback.size() + 8);
      outp = out.data() + used;
      outleft = out.size() - used;
    }
    for (char ch : fallback) {
      *outp++ = ch;
      --outleft;
    }
    // iconv stops with the input at the start of the offending sequence. Skipping all of a UTF-8
    // character makes a four-byte one yield one '?' and not four.
    const size_t unit = utf8_input ? utf8_length(static_cast<unsigned char>(*inp)) : 1;
    // A character cut off at the end of the input may claim more bytes than are left; without the
    // limit the unsigned count would wrap.
    const size_t skip = std::min(unit, inleft);
    inp += skip;
    inleft -= skip;
  }
  iconv(cd, nullptr, nullptr, &outp, &outleft);  // flush any shift state
  out.resize(out.size() - outleft);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string to_utf8(std::u16string_view text) {
  std::string out;
  // Enough for the worst case: a single unit takes at most three bytes, and a surrogate pair takes
  // four for its two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Reverses the split in put_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
        // U+1F600.
        const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        put_utf8(out, c);
        ++i;
      } else {
        // Only the high surrogate is consumed; the unit after it is examined on its own in the
        // next round.
        put_utf8(out, kReplacement);
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      put_utf8(out, kReplacement);
    } else {
      put_utf8(out, u);
    }
  }
  return out;
}

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // thereby recognised as overlong.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      put_utf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    // Stops at the first byte that is not a continuation, and that byte is then read as a new
    // start: E2 82 41 gives one U+FFFD followed by 'A'.
    for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    if (k < len) {  // truncated: replace what was read as one character
      put_utf16(out, kReplacement);
      i += k;
      continue;
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      put_utf16(out, kReplacement);
    } else {
      put_utf16(out, c);
    }
    i += len;
  }
  return out;
}

std::string to_codepage(std::u16string_view text, const std::string& codepage) {
  // Through UTF-8, so a lone surrogate is already U+FFFD, which the code page
  // cannot hold and turns into '?'.
  return run_iconv(codepage, "UTF-8", to_utf8(text), "?");
}

std::u16string from_codepage(std::string_view bytes, const std::string& codepage) {
  // The fallback is U+FFFD spelled in UTF-8, since the target of this conversion is UTF-8. It
  // stands for one undecodable byte at a time.
  const std::string utf8 = run_iconv("UTF-8", codepage, bytes, "\xEF\xBF\xBD");
  return from_utf8(utf8);
}

// The setting is looked up at each call, so replaced settings apply from the next conversion on.
std::string to_codepage(std::u16string_view text) { return to_codepage(text, settings()->system_codepage()); }

std::u16string from_codepage(std::string_view bytes) { return from_codepage(bytes, settings()->system_codepage()); }

}  // namespace platform
