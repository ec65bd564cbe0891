/*
 * Reads one integer from an INI text file or sets one key in it, treating the file as a list of
 * lines. Both entry points split the text with the same helper and track whether the current line
 * lies under the wanted section, so they agree on where a key belongs. The reader stops at the
 * first match; the writer replaces or adds one entry and then writes the whole list back. No state
 * is kept between calls.
 */
#include "tools/mixtune/MixtuneIni.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "common/AtomicFile.h"

namespace mixtune {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A final newline adds no empty line, so "a\r\nb\n" gives just "a" and "b". WriteIniString ends
// every line itself and would otherwise grow the file on each write.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "[name]" → name.
std::optional<std::string_view> section_name(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return trim(line.substr(1, line.size() - 2));
}

// "key=value" with the wanted key → the value.
std::optional<std::string_view> key_value(std::string_view line, std::string_view key) {
  // The first '=' splits the line, so "a=b=c" holds "b=c" under key "a".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || !same(trim(line.substr(0, eq)), key)) return std::nullopt;
  return trim(line.substr(eq + 1));
}

}  // namespace

int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int fallback) {
  const auto text = ReadWholeFile(file);
  if (!text) return fallback;
  bool inside = false;
  for (const std::string& line : lines_of(*text)) {
    if (auto name = section_name(line)) {
      inside = same(*name, section);
      continue;
    }
    if (!inside) continue;
    if (auto value = key_value(line, key)) {
      int n = 0;
      const char* begin = value->data();
      // from_chars accepts a minus sign but no plus, so a leading '+' is stepped over. It stops at
      // the first non-digit: "12abc" gives 12, while "abc" or a number too large for int gives the
      // fallback.
      if (!value->empty() && value->front() == '+') ++begin;
      const auto [end, err] = std::from_chars(begin, value->data() + value->size(), n);
      return err == std::errc{} && end != begin ? n : fallback;
    }
  }
  return fallback;
}

bool WriteIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                    std::string_view value, const std::function<void(const std::filesystem::path&)>& before_rename) {
  std::vector<std::string> lines;
  if (auto text = ReadWholeFile(file)) lines = lines_of(*text);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::optional<size_t> section_end;  // where the wanted section's last line ends
  bool inside = false;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (auto name = section_name(lines[i])) {
      inside = same(*name, section);
      if (inside) section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    // Blank lines do not move the end, so a new key lands above the gap before the next section.
    // With "[General]", "A=1", "", "[Other]" the end is 2, and the entry goes in between "A=1" and
    // the blank line.
    if (!trim(lines[i]).empty()) section_end = i + 1;
    if (key_value(lines[i], key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (section_end) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section_end), entry);
    } else {
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  try {
    WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), 0644, before_rename);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace mixtune
