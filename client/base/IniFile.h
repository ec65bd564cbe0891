#pragma once

// Small text files the service ships: the decoding every reader shares
// (UTF-8, with or without its mark, else the system code page) and a reader
// of INI files (sections in brackets, "name=value" lines, names compared
// ignoring ASCII case, values trimmed, lines starting with ';' ignored).
// Read-only: the program never writes these files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// The text of a file's bytes: UTF-8 when they are (a leading byte-order mark
// dropped), else the system code page's.
std::u16string DecodeText(std::string_view bytes);

// The lines of a text file (CR, LF or CR LF ends a line); none when the file
// cannot be read.
std::vector<std::u16string> ReadTextLines(const std::filesystem::path& file);

class IniFile {
 public:
  IniFile() = default;
  // A missing or unreadable file reads as an empty one (every value its default).
  static IniFile Load(const std::filesystem::path& file);
  static IniFile Parse(std::u16string_view text);

  // The first value of `key` in the first `section` of that name.
  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view fallback) const;
  // A decimal 32-bit number (optional sign, blanks around it); anything
  // else, a missing key included, gives `fallback`.
  int32_t ReadInteger(std::u16string_view section, std::u16string_view key, int32_t fallback) const;

 private:
  struct Entry {
    std::u16string section;  // lower-cased
    std::u16string key;      // lower-cased
    std::u16string value;
  };
  const Entry* Find(std::u16string_view section, std::u16string_view key) const;
  std::vector<Entry> entries_;
};

}  // namespace client
