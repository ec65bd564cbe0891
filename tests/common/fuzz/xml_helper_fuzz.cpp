// XML from the network (FromURL) and from files other tools wrote: parse it,
// then run the helper's readers and finders over its elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/XmlHelper.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_shared<pugi::xml_document>();
  if (!TXmlHelper::ParseInto(*doc, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  TXmlHelper h(doc, u"");
  const pugi::xml_node root = h.GetRootNode();
  size_t visited = 0;
  for (pugi::xml_node n = root; n && visited < 2000;) {
    if (n.type() == pugi::node_element) {
      ++visited;
      const std::u16string name = platform::from_utf8(n.name());
      // Names that are not valid UTF-8 cannot be asked for by a UTF-16 name.
      const bool name_round_trips = platform::to_utf8(name) == n.name();
      const std::u16string value = h.GetNodeValue(n);
      // Decoding is the exact inverse of encoding.
      if (TXmlHelper::Decode(TXmlHelper::Encode(value)) != value) std::abort();
      // An element is found again by its name and decoded value.
      if (name_round_trips && !value.empty() && !h.FindNode(root, name, value)) std::abort();
      h.GetNodeInt32(n, 0);
      h.GetNodeDouble(n, 0);
      h.GetNodeBoolean(n, false);
      h.GetChildNodeInt32(n, name, 0);
      h.GetChildNodeBoolean(n, name, false);
      for (pugi::xml_attribute a : n.attributes()) {
        const std::u16string attr = platform::from_utf8(a.name());
        h.GetAttributeInt32(n, attr);
        h.GetAttributeDouble(n, attr);
        h.GetAttributeBoolean(n, attr);
        if (name_round_trips && platform::to_utf8(attr) == a.name() &&
            !h.FindNode(root, name, h.GetAttributeValue(n, attr), attr)) {
          std::abort();
        }
      }
      if (visited < 50) h.GetRecursiveChildNodes(n, name);
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  (void)TXmlHelper::Serialize(*doc);
  return 0;
}
