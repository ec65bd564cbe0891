/*
 * Fills a code-to-value map from an XML file in the constructor; lookups then use the map alone,
 * so later changes to the file are not seen. Values are converted from UTF-8 to the code page and
 * cut when stored, and converted back on each lookup.
 */
#include "client/base/ClientConfig.h"

#include <charconv>
#include <pugixml.hpp>

#include "common/XmlHelper.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace client {

namespace {

// The value in the 8-bit code page, cut to `limit` bytes at a whole
// character (a double-byte character is never split).
std::string Cut(std::u16string_view value, size_t limit) {
  // The size is measured by encoding again after each removed unit: one single-byte and 60
  // double-byte characters make 121 bytes, and with a limit of 100 the loop stops at 99.
  std::string bytes = platform::to_codepage(value);
  while (bytes.size() > limit && !value.empty()) {
    value.remove_suffix(1);
    bytes = platform::to_codepage(value);
  }
  return bytes;
}

}  // namespace

ClientConfig::ClientConfig(const std::filesystem::path& program_folder, const ResourceFiles& files,
                           ResourceLog log) {
  const auto found = platform::resolve_file(program_folder, "system/PCC.xml");
  if (!found || !files.Exists(*found)) return;
  const std::optional<std::string> bytes = files.Read(*found);
  pugi::xml_document doc;
  if (!bytes || !TXmlHelper::ParseInto(doc, *bytes)) {
    if (log) log("client parameters: cannot be read");
    return;
  }
  int index = 0;
  for (pugi::xml_node child : doc.document_element().children()) {
    if (child.type() != pugi::node_element) continue;
    ++index;
    const std::string_view code_text = child.child("ParamCode").child_value();
    int32_t code = 0;
    const auto [end, ec] = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
    // from_chars skips no blanks and takes no plus sign, so " 12" and "+12" end the load as "12a"
    // does.
    if (code_text.empty() || ec != std::errc() || end != code_text.data() + code_text.size()) {
      if (log) log("client parameters: entry " + std::to_string(index) + " has no code; the rest is not read");
      return;
    }
    // emplace keeps the first value when a code is repeated.
    values_.emplace(code, Cut(platform::from_utf8(child.child("ParamValue").child_value()), kMaxValueBytes));
  }
}

std::u16string ClientConfig::GetConfig(int32_t code) const {
  const auto it = values_.find(code);
  return it == values_.end() ? std::u16string() : platform::from_codepage(it->second);
}

}  // namespace client
