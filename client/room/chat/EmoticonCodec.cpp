#include "client/room/chat/EmoticonCodec.h"

#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace client::room {
namespace {

constexpr char16_t kPictureChar = u'\uFFFC';

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends `chunk` (free of U+FFFC) as text items and breaks.
void AppendText(std::vector<EmoticonItem>& items, std::u16string_view chunk) {
  std::u16string run;
  auto flush = [&] {
    if (run.empty()) return;
    if (!items.empty() && items.back().kind == EmoticonItem::Kind::Text) {
      items.back().text += run;
    } else {
      items.push_back({EmoticonItem::Kind::Text, std::move(run), false});
    }
    run.clear();
  };
  for (size_t i = 0; i < chunk.size(); ++i) {
    const char16_t c = chunk[i];
    if (c == u'\r' || c == u'\n') {
      flush();
      std::u16string end(1, c);
      if (c == u'\r' && i + 1 < chunk.size() && chunk[i + 1] == u'\n') {
        end += u'\n';
        ++i;
      }
      items.push_back({EmoticonItem::Kind::Break, std::move(end), false});
      continue;
    }
    run += c;
  }
  flush();
}

}  // namespace

bool EmoticonCodec::IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  size_t bytes = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'/' || c == u'\\' || IsControl(c) || IsLow(c)) return false;
    if (IsHigh(c)) {
      if (i + 1 >= name.size() || !IsLow(name[i + 1])) return false;
      ++i;
      bytes += 4;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    if (bytes > 255) return false;
  }
  return true;
}

std::u16string EmoticonCodec::JoinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += name;
  return path;
}

bool EmoticonCodec::IsGifName(std::u16string_view name) {
  if (name.size() < 4) return false;
  const std::u16string_view ext = name.substr(name.size() - 4);
  return ext[0] == u'.' && (ext[1] | 0x20) == u'g' && (ext[2] | 0x20) == u'i' &&
         (ext[3] | 0x20) == u'f';
}

bool EmoticonCodec::RegularFileExists(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(platform::to_utf8(path)), ec);
}

std::vector<EmoticonItem> EmoticonCodec::Decode(std::u16string_view text,
                                                std::u16string_view folder,
                                                const Exists& exists) {
  // The picture character is not there at all, for tokens as for text: a
  // name must read the same when the text is written back.
  std::u16string without;
  if (text.find(kPictureChar) != std::u16string_view::npos) {
    without.reserve(text.size());
    for (const char16_t c : text) {
      if (c != kPictureChar) without += c;
    }
    text = without;
  }
  std::vector<EmoticonItem> items;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(u'[', at);
    if (open == std::u16string_view::npos) break;
    const size_t close = text.find(u']', open + 1);
    if (close == std::u16string_view::npos) break;
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const bool found = !folder.empty() && IsPlainName(name) && exists &&
                       exists(JoinPath(folder, name));
    if (found) {
      AppendText(items, text.substr(at, open - at));
      items.push_back({EmoticonItem::Kind::Picture, std::u16string(name), IsGifName(name)});
    } else {
      AppendText(items, text.substr(at, close + 1 - at));
    }
    at = close + 1;
  }
  AppendText(items, text.substr(at));
  return items;
}

std::u16string EmoticonCodec::Encode(const std::vector<EmoticonItem>& items) {
  std::u16string out;
  for (const EmoticonItem& item : items) {
    switch (item.kind) {
      case EmoticonItem::Kind::Text:
        for (const char16_t c : item.text) {
          if (c != kPictureChar) out += c;
        }
        break;
      case EmoticonItem::Kind::Break:
        out += u"\r\n";
        break;
      case EmoticonItem::Kind::Picture:
        if (item.animated) {
          out += u'[';
          out += item.text;
          out += u']';
        }
        break;
    }
  }
  const std::u16string_view trimmed = TrimBlanks(out);
  return std::u16string(trimmed);
}

}  // namespace client::room
