// Tokens in peer, stored or typed text. The input's first line is a list of
// file names (separated by "|") that exist in the folder; the rest is the
// text. Only plain names may be asked about, the items must rebuild the text
// (less U+FFFC), writing and reading again must settle, and the written text
// never holds U+FFFC.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "client/room/chat/EmoticonCodec.h"
#include "platform/Text.h"

using client::room::EmoticonCodec;
using client::room::EmoticonItem;

namespace {
const std::u16string kFolder = u"emo/";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string all =
      platform::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const size_t line = all.find(u'\n');
  const std::u16string names = line == std::u16string::npos ? u"" : all.substr(0, line);
  const std::u16string text = line == std::u16string::npos ? all : all.substr(line + 1);
  std::set<std::u16string> files;
  for (size_t at = 0; at <= names.size();) {
    size_t bar = names.find(u'|', at);
    if (bar == std::u16string::npos) bar = names.size();
    files.insert(kFolder + names.substr(at, bar - at));
    at = bar + 1;
  }
  const EmoticonCodec::Exists exists = [&](const std::u16string& path) {
    if (!path.starts_with(kFolder) || !EmoticonCodec::IsPlainName(path.substr(kFolder.size()))) {
      std::abort();
    }
    return files.contains(path);
  };

  const auto items = EmoticonCodec::Decode(text, kFolder, exists);
  std::u16string rebuilt;
  for (const EmoticonItem& item : items) {
    if (item.kind == EmoticonItem::Kind::Picture) {
      rebuilt += u'[' + item.text + u']';
    } else {
      if (item.text.empty()) std::abort();
      rebuilt += item.text;
    }
  }
  std::u16string expected;
  for (const char16_t c : text) {
    if (c != u'\uFFFC') expected += c;
  }
  if (rebuilt != expected) std::abort();

  const std::u16string once = EmoticonCodec::Encode(items);
  if (once.find(u'\uFFFC') != std::u16string::npos) std::abort();
  const std::u16string twice = EmoticonCodec::Encode(EmoticonCodec::Decode(once, kFolder, exists));
  if (twice != once) std::abort();
  return 0;
}
