#include "common/XmlHelper.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <locale>
#include <stdexcept>

#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/HttpGet.h"
#include "common/TextCoding.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

std::string u8(std::u16string_view s) {
  return platform::to_utf8(s);
}
std::u16string u16(std::string_view s) {
  return platform::from_utf8(s);
}

// Element booleans: "true", "yes", "1" after trimming and folding; empty gives the default.
bool element_boolean(std::u16string_view text, bool defValue) {
  const std::u16string v = common::AsciiLower(common::TrimBlanks(text));
  if (v.empty()) return defValue;
  return v == u"true" || v == u"yes" || v == u"1";
}

bool is_text(pugi::xml_node n) {
  return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// The raw (still entity-coded) text value: the text and CDATA children.
std::u16string raw_text(pugi::xml_node node) {
  std::string out;
  for (pugi::xml_node c : node.children()) {
    if (is_text(c)) out += c.value();
  }
  return u16(out);
}

// Visits `first`, its descendants, its following siblings and theirs, in
// document order, until `fn` returns true; never climbs to `boundary`.
// Iterative, so that a deep document cannot exhaust the stack.
template <typename Fn>
pugi::xml_node walk(pugi::xml_node first, pugi::xml_node boundary, Fn&& fn) {
  pugi::xml_node cur = first;
  while (cur) {
    if (fn(cur)) return cur;
    if (pugi::xml_node child = cur.first_child()) {
      cur = child;
      continue;
    }
    while (cur && cur != boundary && !cur.next_sibling()) cur = cur.parent();
    if (!cur || cur == boundary) break;
    cur = cur.next_sibling();
  }
  return {};
}

bool named(pugi::xml_node n, const std::string& name) {
  return n.type() == pugi::node_element && name == n.name();
}

std::atomic<char16_t>& separator_slot() {
  static std::atomic<char16_t> slot{[] {
    try {
      return static_cast<char16_t>(std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point());
    } catch (const std::exception&) {
      return u'.';
    }
  }()};
  return slot;
}

// The service's XML documents are a few kilobytes; anything far larger is a
// broken or hostile server, and the transfer stops instead of filling memory.
constexpr size_t kMaxFetchedDocument = 16u * 1024 * 1024;

std::string fetch_url(const std::string& url) {
  std::string body;
  common::HttpGetOptions options;
  options.max_body = kMaxFetchedDocument;
  if (auto failure = common::http_get_body(url, body, options)) throw std::runtime_error(*failure);
  return body;
}

std::string read_file(const fs::path& p) {
  std::optional<std::string> data = ReadWholeFile(p);
  if (!data) throw std::runtime_error("Cannot read file \"" + p.string() + "\"");
  return std::move(*data);
}

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* o) : out(o) {}
  void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---------------------------------------------------------------- construction

TXmlHelper::TXmlHelper(std::u16string_view Rootname)
    : FIXmlDoc(std::make_shared<pugi::xml_document>()), FRootname(Rootname.empty() ? u"root" : Rootname) {
  EnsureRoot();
}

TXmlHelper::TXmlHelper(std::shared_ptr<pugi::xml_document> xmlDoc, std::u16string_view Rootname)
    : FIXmlDoc(xmlDoc ? std::move(xmlDoc) : std::make_shared<pugi::xml_document>()),
      FRootname(Rootname.empty() ? u"Root" : Rootname) {
  EnsureRoot();
}

TXmlHelper TXmlHelper::FromFile(const fs::path& xmlFile, std::u16string_view Rootname) {
  auto doc = std::make_shared<pugi::xml_document>();
  std::error_code ec;
  if (fs::is_regular_file(xmlFile, ec) && !ParseInto(*doc, read_file(xmlFile))) {
    throw std::runtime_error("Cannot parse \"" + xmlFile.string() + "\"");
  }
  return TXmlHelper(std::move(doc), Rootname);
}

bool TXmlHelper::SetEncoding(std::u16string_view encoding) {
  return common::AsciiLower(encoding) == u"utf-8";
}

// ---------------------------------------------------------------- document

bool TXmlHelper::ParseInto(pugi::xml_document& doc, std::string_view utf8) {
  pugi::xml_document fresh;
  if (!fresh.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_auto)) return false;
  doc = std::move(fresh);
  return true;
}

std::string TXmlHelper::Serialize(const pugi::xml_document& doc) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  StringWriter writer(&out);
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_declaration) continue;
    n.print(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  }
  return out;
}

std::u16string TXmlHelper::GetXmlString() const {
  return u16(Serialize(*FIXmlDoc));
}

bool TXmlHelper::LoadXML(std::u16string_view sourceXMLOrFile, TXmlLoadType loadType) {
  try {
    std::string text;
    switch (loadType) {
      case TXmlLoadType::FromString:
        text = u8(sourceXMLOrFile);
        break;
      case TXmlLoadType::FromLocalFile: {
        const fs::path file(u8(sourceXMLOrFile));
        std::error_code ec;
        if (!fs::exists(file, ec)) return true;
        text = read_file(file);
        break;
      }
      case TXmlLoadType::FromURL:
        text = fetch_url(u8(sourceXMLOrFile));
        break;
      default:
        FsLastErrorMessage = u"Unknown load type";
        return false;
    }
    if (!ParseInto(*FIXmlDoc, text)) {
      FsLastErrorMessage = u"The text is not well-formed XML";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    FsLastErrorMessage = u16(e.what());
    return false;
  }
}

bool TXmlHelper::SaveToFile(const fs::path& sTargetFileName, mode_t mode) {
  try {
    const std::string text = Serialize(*FIXmlDoc);
    WriteFileAtomic(sTargetFileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    mode);
    return true;
  } catch (const std::exception& e) {
    FsLastErrorMessage = u16(e.what());
    return false;
  }
}

// ---------------------------------------------------------------- root level

pugi::xml_node TXmlHelper::GetRootNode() const {
  return FIXmlDoc->document_element();
}

pugi::xml_node TXmlHelper::AddRootNode(std::u16string_view sNodeName) {
  if (pugi::xml_node root = GetRootNode()) return root;
  pugi::xml_node root = FIXmlDoc->append_child(u8(sNodeName).c_str());
  if (!root) FsLastErrorMessage = u"Cannot add the root element";
  return root;
}

pugi::xml_node TXmlHelper::EnsureRoot() {
  return AddRootNode(FRootname);
}

pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName) {
  pugi::xml_node root = EnsureRoot();
  if (!root) return {};
  pugi::xml_node node = root.append_child(u8(sNodeName).c_str());
  if (!node) FsLastErrorMessage = u"Cannot add the element";
  return node;
}

// ---------------------------------------------------------------- finding

pugi::xml_node TXmlHelper::FindNode(pugi::xml_node ParentNode, std::u16string_view sNodeName,
                                    std::u16string_view sNodeValue) const {
  const std::string name = u8(sNodeName);
  return walk(ParentNode, ParentNode.parent(), [&](pugi::xml_node n) {
    return named(n, name) && (sNodeValue.empty() || GetNodeValue(n) == sNodeValue);
  });
}

pugi::xml_node TXmlHelper::FindNode(pugi::xml_node ParentNode, std::u16string_view NodeName,
                                    std::u16string_view AttrValue, std::u16string_view Attrkey) const {
  const std::string name = u8(NodeName);
  const std::string key = u8(Attrkey);
  return walk(ParentNode, ParentNode.parent(), [&](pugi::xml_node n) {
    if (!named(n, name)) return false;
    if (key.empty()) return true;
    pugi::xml_attribute a = n.attribute(key.c_str());
    return a && Decode(u16(a.value())) == AttrValue;
  });
}

pugi::xml_node TXmlHelper::FindNode(std::u16string_view sNodeName, std::u16string_view sNodeValue) const {
  return FindNode(GetRootNode(), sNodeName, sNodeValue);
}

pugi::xml_node TXmlHelper::GetNode(std::u16string_view sNodeName) const {
  return FindNode(GetRootNode(), sNodeName, std::u16string_view{});
}

pugi::xml_node TXmlHelper::GetNode(std::u16string_view sNodeName, std::u16string_view Attrkey,
                                   std::u16string_view AttrValue) const {
  return FindNode(GetRootNode(), sNodeName, AttrValue, Attrkey);
}

pugi::xml_node TXmlHelper::GetNode(std::u16string_view sNodeName, std::u16string_view sNodeValue) const {
  return FindNode(GetRootNode(), sNodeName, sNodeValue);
}

pugi::xml_node TXmlHelper::GetChildNode(pugi::xml_node parentNode, std::u16string_view sNodeName) const {
  const std::string name = u8(sNodeName);
  const pugi::xml_node parent = parentNode ? parentNode : static_cast<pugi::xml_node>(*FIXmlDoc);
  for (pugi::xml_node c : parent.children()) {
    if (named(c, name)) return c;
  }
  return {};
}

pugi::xml_node TXmlHelper::GetFirstChildNode(pugi::xml_node parentNode, std::u16string_view sNodename) const {
  if (!parentNode) return {};
  return GetChildNode(parentNode, sNodename);
}

std::vector<TXmlNodeObject> TXmlHelper::GetChildNodesFromRoot(std::u16string_view sNodeName) const {
  std::vector<TXmlNodeObject> out;
  const std::string name = u8(sNodeName);
  for (pugi::xml_node c : GetRootNode().children()) {
    if (named(c, name)) out.push_back({c});
  }
  return out;
}

pugi::xml_node TXmlHelper::GetFirstChildXmlNodeFromRoot(std::u16string_view sNodeName) const {
  return GetFirstChildNode(GetRootNode(), sNodeName);
}

std::vector<TXmlNodeObject> TXmlHelper::GetRecursiveChildNodes(pugi::xml_node parentNode,
                                                               std::u16string_view sNodeName) const {
  std::vector<TXmlNodeObject> out;
  if (!parentNode) return out;
  const std::string name = u8(sNodeName);
  walk(parentNode.first_child(), parentNode, [&](pugi::xml_node n) {
    if (named(n, name)) out.push_back({n});
    return false;
  });
  return out;
}

// ---------------------------------------------------------------- reading

std::u16string TXmlHelper::GetNodeValue(pugi::xml_node node, std::u16string_view /*defValue*/) const {
  if (!node) return {};
  return Decode(raw_text(node));
}

int32_t TXmlHelper::GetNodeInt32(pugi::xml_node node, int32_t defValue) const {
  return ParseInt32(GetNodeValue(node)).value_or(defValue);
}

double TXmlHelper::GetNodeDouble(pugi::xml_node node, double defValue) const {
  return ParseDouble(GetNodeValue(node)).value_or(defValue);
}

bool TXmlHelper::GetNodeBoolean(pugi::xml_node node, bool defValue) const {
  return element_boolean(GetNodeValue(node), defValue);
}

std::u16string TXmlHelper::GetNodeValue(std::u16string_view sNodeName, std::u16string_view defValue) const {
  const pugi::xml_node node = GetNode(sNodeName);
  return node ? GetNodeValue(node) : std::u16string(defValue);
}

int32_t TXmlHelper::GetNodeInt32(std::u16string_view sNodeName, int32_t defValue) const {
  const pugi::xml_node node = GetNode(sNodeName);
  return node ? GetNodeInt32(node, defValue) : defValue;
}

double TXmlHelper::GetNodeDouble(std::u16string_view sNodeName, double defValue) const {
  const pugi::xml_node node = GetNode(sNodeName);
  return node ? GetNodeDouble(node, defValue) : defValue;
}

bool TXmlHelper::GetNodeBoolean(std::u16string_view sNodeName, bool defValue) const {
  const pugi::xml_node node = GetNode(sNodeName);
  return node ? GetNodeBoolean(node, defValue) : defValue;
}

std::u16string TXmlHelper::GetChildNodeValue(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                             std::u16string_view defValue) const {
  const pugi::xml_node child = GetChildNode(parentNode, sNodeName);
  return child ? GetNodeValue(child) : std::u16string(defValue);
}

int32_t TXmlHelper::GetChildNodeInt32(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                      int32_t defValue) const {
  const pugi::xml_node child = GetChildNode(parentNode, sNodeName);
  if (!child) return defValue;
  return ParseInt32(common::TrimBlanks(GetNodeValue(child))).value_or(defValue);
}

double TXmlHelper::GetChildNodeDouble(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                      double defValue) const {
  const pugi::xml_node child = GetChildNode(parentNode, sNodeName);
  if (!child) return defValue;
  return ParseDouble(common::TrimBlanks(GetNodeValue(child))).value_or(defValue);
}

bool TXmlHelper::GetChildNodeBoolean(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                     bool defValue) const {
  const pugi::xml_node child = GetChildNode(parentNode, sNodeName);
  if (!child) return defValue;
  return element_boolean(GetNodeValue(child), defValue);
}

std::u16string TXmlHelper::GetAttributeValue(pugi::xml_node node, std::u16string_view sAttributeName) const {
  const pugi::xml_attribute a = node.attribute(u8(sAttributeName).c_str());
  return a ? Decode(u16(a.value())) : std::u16string();
}

int32_t TXmlHelper::GetAttributeInt32(pugi::xml_node node, std::u16string_view sAttributeName) const {
  return ParseInt32(GetAttributeValue(node, sAttributeName)).value_or(0);
}

double TXmlHelper::GetAttributeDouble(pugi::xml_node node, std::u16string_view sAttributeName) const {
  return ParseDouble(GetAttributeValue(node, sAttributeName)).value_or(0.0);
}

bool TXmlHelper::GetAttributeBoolean(pugi::xml_node node, std::u16string_view sAttributeName) const {
  const std::u16string v = common::AsciiLower(GetAttributeValue(node, sAttributeName));
  return v == u"true" || v == u"yes";
}

// ---------------------------------------------------------------- writing

// Replaces the element's text and CDATA children by one text child holding
// `raw` (already entity-coded); XML escaping is pugixml's.
bool TXmlHelper::SetText(pugi::xml_node node, std::u16string_view raw) {
  if (node.type() != pugi::node_element) return false;
  for (pugi::xml_node c = node.first_child(); c;) {
    const pugi::xml_node next = c.next_sibling();
    if (is_text(c)) node.remove_child(c);
    c = next;
  }
  if (raw.empty()) return true;
  return node.prepend_child(pugi::node_pcdata).set_value(u8(raw).c_str());
}

bool TXmlHelper::SetNodeValue(pugi::xml_node node, std::u16string_view aValue) {
  return SetText(node, Encode(aValue));
}
bool TXmlHelper::SetNodeInt32(pugi::xml_node node, int32_t aValue) {
  return SetText(node, u16(std::to_string(aValue)));
}
bool TXmlHelper::SetNodeDouble(pugi::xml_node node, double aValue) {
  return SetText(node, FormatDouble(aValue));
}
bool TXmlHelper::SetNodeBoolean(pugi::xml_node node, bool aValue) {
  return SetText(node, aValue ? u"true" : u"false");
}

pugi::xml_node TXmlHelper::ChildOrAppend(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                         bool createRoot) {
  pugi::xml_node parent = parentNode ? parentNode : (createRoot ? EnsureRoot() : GetRootNode());
  if (!parent) return {};
  if (pugi::xml_node child = GetChildNode(parent, sNodeName)) return child;
  return parent.append_child(u8(sNodeName).c_str());
}

bool TXmlHelper::SetChildNodeValue(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                   std::u16string_view value) {
  return SetNodeValue(ChildOrAppend(parentNode, sNodeName, false), value);
}
bool TXmlHelper::SetChildNodeInt32(pugi::xml_node parentNode, std::u16string_view sNodeName, int32_t value) {
  return SetNodeInt32(ChildOrAppend(parentNode, sNodeName, false), value);
}
bool TXmlHelper::SetChildNodeDouble(pugi::xml_node parentNode, std::u16string_view sNodeName, double value) {
  return SetNodeDouble(ChildOrAppend(parentNode, sNodeName, false), value);
}
bool TXmlHelper::SetChildNodeBoolean(pugi::xml_node parentNode, std::u16string_view sNodeName, bool value) {
  return SetNodeBoolean(ChildOrAppend(parentNode, sNodeName, false), value);
}

pugi::xml_node TXmlHelper::AddTyped(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                    std::u16string_view raw, bool encode) {
  pugi::xml_node node = ChildOrAppend(parentNode, sNodeName, true);
  if (node) SetText(node, encode ? Encode(raw) : std::u16string(raw));
  return node;
}

pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                   std::u16string_view value) {
  if (value.empty()) return ChildOrAppend(parentNode, sNodeName, true);
  return AddTyped(parentNode, sNodeName, value, true);
}
pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                   const char16_t* value) {
  return AddNode(parentNode, sNodeName, std::u16string_view(value ? value : u""));
}
pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, int32_t value) {
  return AddTyped(parentNode, sNodeName, u16(std::to_string(value)), false);
}
pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, double value) {
  return AddTyped(parentNode, sNodeName, FormatDouble(value), false);
}
pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, bool value) {
  return AddTyped(parentNode, sNodeName, value ? u"true" : u"false", false);
}
pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName, std::u16string_view value) {
  return AddNode(pugi::xml_node(), sNodeName, value);
}
pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName, const char16_t* value) {
  return AddNode(pugi::xml_node(), sNodeName, value);
}
pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName, int32_t value) {
  return AddNode(pugi::xml_node(), sNodeName, value);
}
pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName, double value) {
  return AddNode(pugi::xml_node(), sNodeName, value);
}
pugi::xml_node TXmlHelper::AddNode(std::u16string_view sNodeName, bool value) {
  return AddNode(pugi::xml_node(), sNodeName, value);
}

pugi::xml_node TXmlHelper::AddItem(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                   std::u16string_view sNodeValue) {
  if (pugi::xml_node found = FindNode(parentNode, sNodeName, sNodeValue)) return found;
  if (!parentNode) return {};
  pugi::xml_node child = parentNode.append_child(u8(sNodeName).c_str());
  SetNodeValue(child, sNodeValue);
  return child;
}

pugi::xml_node TXmlHelper::AddNode(pugi::xml_node parentNode, pugi::xml_node sNode) {
  if (!sNode) return {};
  pugi::xml_node parent = parentNode ? parentNode : EnsureRoot();
  if (!parent) return {};
  for (pugi::xml_node c : parent.children()) {
    if (c.type() != pugi::node_element || std::string_view(c.name()) != sNode.name()) continue;
    if (c == sNode) return c;
    while (c.first_attribute()) c.remove_attribute(c.first_attribute());
    for (pugi::xml_attribute a : sNode.attributes()) c.append_copy(a);
    return c;
  }
  // Within one document the node moves; from another document it is copied.
  if (sNode.root() == parent.root()) return parent.append_move(sNode);
  return parent.append_copy(sNode);
}

bool TXmlHelper::ModifyNodeValue(pugi::xml_node targetNode, std::u16string_view sNewNodeValue) {
  return SetNodeValue(targetNode, sNewNodeValue);
}

bool TXmlHelper::AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName,
                                  std::u16string_view value) {
  return ModifyNodeAttributeValue(targetNode, sAttrName, value);
}
bool TXmlHelper::AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName,
                                  const char16_t* value) {
  return ModifyNodeAttributeValue(targetNode, sAttrName, value ? value : u"");
}
bool TXmlHelper::AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, int32_t value) {
  return ModifyNodeAttributeValue(targetNode, sAttrName, u16(std::to_string(value)));
}
bool TXmlHelper::AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, double value) {
  return ModifyNodeAttributeValue(targetNode, sAttrName, FormatDouble(value));
}
bool TXmlHelper::AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, bool value) {
  return ModifyNodeAttributeValue(targetNode, sAttrName, value ? u"true" : u"false");
}

bool TXmlHelper::ModifyNodeAttributeValue(pugi::xml_node targetNode, std::u16string_view sAttrName,
                                          std::u16string_view value) {
  if (targetNode.type() != pugi::node_element) return false;
  const std::string name = u8(sAttrName);
  pugi::xml_attribute a = targetNode.attribute(name.c_str());
  if (!a) a = targetNode.append_attribute(name.c_str());
  return a && a.set_value(u8(Encode(value)).c_str());
}

bool TXmlHelper::DeleteNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName) {
  return targetNode.remove_attribute(u8(sAttrName).c_str());
}

bool TXmlHelper::DeleteChildNode(pugi::xml_node targetNode) {
  if (!targetNode) return false;
  return targetNode.remove_children();
}

bool TXmlHelper::DeleteNode(pugi::xml_node targetNode) {
  if (!targetNode) return false;
  return targetNode.parent().remove_child(targetNode);
}

// ---------------------------------------------------------------- coding and conversions

std::u16string TXmlHelper::Encode(std::u16string_view text) {
  return common::EscapeEntities(text, common::EntityRule::Xml);
}

std::u16string TXmlHelper::Decode(std::u16string_view text) {
  static constexpr struct {
    std::u16string_view entity;
    char16_t c;
  } kEntities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}};
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&') {
      for (const auto& e : kEntities) {
        if (text.substr(i).starts_with(e.entity)) {
          out += e.c;
          i += e.entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<int32_t> TXmlHelper::ParseInt32(std::u16string_view text) {
  if (!text.empty() && text.front() == u'+') text.remove_prefix(1);
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, 10);
  if (ec != std::errc{} || end != ascii.data() + ascii.size()) return std::nullopt;
  return v;
}

std::optional<double> TXmlHelper::ParseDouble(std::u16string_view text) {
  const char16_t sep = DecimalSeparator();
  if (!text.empty() && text.front() == u'+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::string ascii;
  for (char16_t c : text) {
    if (c == sep) {
      ascii += '.';
    } else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'e' || c == u'E') {
      ascii += static_cast<char>(c);
    } else {
      return std::nullopt;
    }
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (ec != std::errc{} || end != ascii.data() + ascii.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::u16string TXmlHelper::FormatDouble(double value) {
  // Fifteen significant digits, shortest form; to_chars ignores the C locale.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::u16string out;
  if (ec != std::errc{}) return out;
  for (const char* p = buf; p != end; ++p) out += *p == '.' ? DecimalSeparator() : static_cast<char16_t>(*p);
  return out;
}

char16_t TXmlHelper::DecimalSeparator() {
  return separator_slot().load();
}
void TXmlHelper::SetDecimalSeparator(char16_t separator) {
  separator_slot().store(separator);
}
