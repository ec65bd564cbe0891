/*
 * Turns file bytes into text, text into lines, and lines into a flat list of entries that the Read
 * methods search. Load and ReadTextLines share the decoding and line splitting, and both treat an
 * unreadable file as empty. Section and key are lower-cased when stored and again when searched,
 * so both sides must use the same folding.
 */
#include "client/base/IniFile.h"

#include <charconv>
#include <optional>
#include <utility>

#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "platform/Text.h"

namespace client {

namespace {

std::u16string_view Trim(std::u16string_view text) {
  // 0x3000 is the ideographic space, the full-width blank of East Asian text.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before it collects the next
      // line.
      line.clear();
      // Skips the LF of a CR LF pair, which would otherwise end a second, empty line.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // Text after the last line end still counts as a line, but a file that ends with a line end gets
  // no extra empty one.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool ReadBytes(const std::filesystem::path& file, std::string& bytes) {
  std::optional<std::string> data = ReadWholeFile(file);
  if (!data) return false;
  bytes = std::move(*data);
  return true;
}

}  // namespace

std::u16string DecodeText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::from_utf8(bytes.substr(3));
  std::u16string text = platform::from_utf8(bytes);
  // Valid UTF-8 comes back unchanged; anything else is the code page's.
  if (platform::to_utf8(text) != bytes) text = platform::from_codepage(bytes);
  return text;
}

std::vector<std::u16string> ReadTextLines(const std::filesystem::path& file) {
  std::string bytes;
  if (!ReadBytes(file, bytes)) return {};
  return SplitLines(DecodeText(bytes));
}

IniFile IniFile::Load(const std::filesystem::path& file) {
  std::string bytes;
  if (!ReadBytes(file, bytes)) return {};
  return Parse(DecodeText(bytes));
}

IniFile IniFile::Parse(std::u16string_view text) {
  IniFile ini;
  std::u16string section;
  for (const std::u16string& raw : SplitLines(text)) {
    const std::u16string_view line = Trim(raw);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const auto end = line.find(u']');
      // Text after the bracket is ignored: "[ Main ] x" opens "main". A header without "]" leaves
      // the previous section in force.
      if (end != std::u16string_view::npos) section = common::AsciiLower(Trim(line.substr(1, end - 1)));
      continue;
    }
    const auto eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    // Only the first "=" splits, so "Url=a=b" stores "url" with the value "a=b". Repeated keys are
    // all stored; Find returns the first.
    ini.entries_.push_back(
        {section, common::AsciiLower(Trim(line.substr(0, eq))), std::u16string(Trim(line.substr(eq + 1)))});
  }
  return ini;
}

const IniFile::Entry* IniFile::Find(std::u16string_view section, std::u16string_view key) const {
  const std::u16string s = common::AsciiLower(section);
  const std::u16string k = common::AsciiLower(key);
  for (const Entry& e : entries_)
    if (e.section == s && e.key == k) return &e;
  return nullptr;
}

std::u16string IniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view fallback) const {
  const Entry* e = Find(section, key);
  return e != nullptr ? e->value : std::u16string(fallback);
}

int32_t IniFile::ReadInteger(std::u16string_view section, std::u16string_view key, int32_t fallback) const {
  const Entry* e = Find(section, key);
  if (e == nullptr) return fallback;
  std::string narrow;
  for (char16_t c : e->value) {
    // Checked before the narrowing, which keeps only the low byte: U+0131 would otherwise turn
    // into 0x31, the digit 1.
    if (c > 0x7f) return fallback;
    narrow.push_back(static_cast<char>(c));
  }
  std::string_view digits = narrow;
  // from_chars accepts a minus sign but no plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return fallback;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Refuses numbers out of range, such as 3000000000, and trailing text, as in "12px".
  if (ec != std::errc() || end != digits.data() + digits.size()) return fallback;
  return value;
}

}  // namespace client
