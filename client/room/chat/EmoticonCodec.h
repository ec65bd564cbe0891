#pragma once

// Text with picture tokens, both ways. A token is "[" + file name + "]"; only
// the file name travels, and every receiver resolves it against its own
// emoticon folder. No Qt: the rich edit and the fuzz target share this.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AsciiText.h"

namespace client::room {

struct EmoticonItem {
  enum class Kind { Text, Break, Picture };
  Kind kind = Kind::Text;
  // Text: the characters; Break: the line end as it stood ("\r\n", "\r" or
  // "\n"); Picture: the file name (no folder).
  std::u16string text;
  // Picture only: a GIF, shown moving and written back as a token. Any other
  // picture is static and gives no token.
  bool animated = false;
  bool operator==(const EmoticonItem&) const = default;
};

class EmoticonCodec {
 public:
  // Whether a file exists at the full path (folder + name); asked only for
  // plain names.
  using Exists = std::function<bool(const std::u16string& path)>;

  // One linear pass: the first "[" opens a token, the first "]" after it
  // closes it. A token whose name is plain and names a file in `folder`
  // becomes a picture; any other token stays as literal text, and so does an
  // unclosed "[" or a lone "]". CRLF, CR and LF each give one break. U+FFFC
  // (the editor's picture character) is never text and is left out. An empty
  // folder looks nothing up: the owner has to say where emoticons live.
  static std::vector<EmoticonItem> Decode(std::u16string_view text, std::u16string_view folder,
                                          const Exists& exists);

  // The text to send or store: text as it is (without U+FFFC), "[name]" for
  // an animated picture, nothing for a static one, CRLF per break; then units
  // up to 32 are trimmed at both ends.
  static std::u16string Encode(const std::vector<EmoticonItem>& items);

  // A token name may be looked up only when it cannot leave the folder: no
  // "/" or "\", not "." or "..", no control character or lone surrogate,
  // 1 to 255 bytes in UTF-8.
  static bool IsPlainName(std::u16string_view name);

  // folder + name, with one "/" between them when the folder has no
  // separator at its end.
  static std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

  // ".gif", in any case, at the end of the name.
  static bool IsGifName(std::u16string_view name);

  // The production predicate: a regular file at the path.
  static bool RegularFileExists(const std::u16string& path);
};

// Units up to 32 off both ends, as the senders trim their text.
using common::TrimBlanks;

}  // namespace client::room
