#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// How LoadXML reads its source.
enum class TXmlLoadType : uint8_t { FromString, FromLocalFile, FromURL };

// One element of a list the helper returns.
struct TXmlNodeObject {
  pugi::xml_node XmlNode;
};

// The one class through which XML files are read and written. It owns (or
// shares) one document and offers typed reads, writes and finds on elements
// and attributes. Texts are UTF-16; the document is UTF-8.
//
// Two habits shape every file it writes:
//  - text values get their own entity coding on top of XML escaping: written
//    texts are encoded (an "&" is stored as "&amp;amp;"), read texts decoded;
//  - finds by name walk the tree in document order and take the first match.
//
// A null pugi::xml_node stands for "no node" everywhere. Not thread-safe: one
// helper belongs to one thread at a time.
class TXmlHelper {
 public:
  // A new document with the root element Rootname ("root" when empty).
  explicit TXmlHelper(std::u16string_view Rootname = {});
  // Wraps `xmlDoc` (a new document when null); the root element, Rootname or
  // "Root" when empty, is added when the document has none.
  TXmlHelper(std::shared_ptr<pugi::xml_document> xmlDoc, std::u16string_view Rootname);
  // A document loaded from `xmlFile` when that file exists; root element as
  // above. Throws std::runtime_error when the file exists but does not parse.
  static TXmlHelper FromFile(const std::filesystem::path& xmlFile, std::u16string_view Rootname = {});

  const std::shared_ptr<pugi::xml_document>& GetDocument() const { return FIXmlDoc; }
  bool GetActive() const { return FIXmlDoc != nullptr; }
  const std::u16string& GetLastErrorMessage() const { return FsLastErrorMessage; }

  // Documents are always written as UTF-8; any other encoding is refused.
  std::u16string GetEncoding() const { return u"utf-8"; }
  bool SetEncoding(std::u16string_view encoding);

  // The document as XML text, as SaveToFile writes it.
  std::u16string GetXmlString() const;
  // FromString parses the text; FromLocalFile loads the file when it exists
  // (a missing file leaves the document as it is and counts as success);
  // FromURL fetches http(s) (see common/HttpGet.h: it fails on silence
  // longer than the read time-out, never on a slow transfer) and parses the
  // answer. The document changes only when parsing succeeds.
  bool LoadXML(std::u16string_view sourceXMLOrFile, TXmlLoadType loadType);
  // Replaces the file atomically; false on any error.
  bool SaveToFile(const std::filesystem::path& sTargetFileName, mode_t mode = 0644);

  // ---- root level
  pugi::xml_node GetRootNode() const;
  pugi::xml_node AddRootNode(std::u16string_view sNodeName);
  // Appends a new child to the root (created as FRootname when missing), even
  // when one of that name exists.
  pugi::xml_node AddNode(std::u16string_view sNodeName);

  // ---- finding: the first match in document order, walking the start node,
  // its descendants, then its following siblings and theirs.
  pugi::xml_node FindNode(pugi::xml_node ParentNode, std::u16string_view sNodeName,
                          std::u16string_view sNodeValue = {}) const;
  pugi::xml_node FindNode(pugi::xml_node ParentNode, std::u16string_view NodeName,
                          std::u16string_view AttrValue, std::u16string_view Attrkey) const;
  pugi::xml_node FindNode(std::u16string_view sNodeName, std::u16string_view sNodeValue) const;
  pugi::xml_node GetNode(std::u16string_view sNodeName) const;
  pugi::xml_node GetNode(std::u16string_view sNodeName, std::u16string_view Attrkey,
                         std::u16string_view AttrValue) const;
  pugi::xml_node GetNode(std::u16string_view sNodeName, std::u16string_view sNodeValue) const;
  // The direct child (a top-level node of the document when parentNode is null).
  pugi::xml_node GetChildNode(pugi::xml_node parentNode, std::u16string_view sNodeName) const;
  pugi::xml_node GetFirstChildNode(pugi::xml_node parentNode, std::u16string_view sNodename) const;
  std::vector<TXmlNodeObject> GetChildNodesFromRoot(std::u16string_view sNodeName) const;
  pugi::xml_node GetFirstChildXmlNodeFromRoot(std::u16string_view sNodeName) const;
  // Every descendant of that name, a node before its own descendants.
  std::vector<TXmlNodeObject> GetRecursiveChildNodes(pugi::xml_node parentNode,
                                                     std::u16string_view sNodeName) const;

  // ---- reading (texts decoded)
  std::u16string GetNodeValue(pugi::xml_node node, std::u16string_view defValue = {}) const;
  int32_t GetNodeInt32(pugi::xml_node node, int32_t defValue = 0) const;
  double GetNodeDouble(pugi::xml_node node, double defValue = 0) const;
  bool GetNodeBoolean(pugi::xml_node node, bool defValue = false) const;
  std::u16string GetNodeValue(std::u16string_view sNodeName, std::u16string_view defValue = {}) const;
  int32_t GetNodeInt32(std::u16string_view sNodeName, int32_t defValue = 0) const;
  double GetNodeDouble(std::u16string_view sNodeName, double defValue = 0) const;
  bool GetNodeBoolean(std::u16string_view sNodeName, bool defValue = false) const;
  std::u16string GetChildNodeValue(pugi::xml_node parentNode, std::u16string_view sNodeName,
                                   std::u16string_view defValue = {}) const;
  int32_t GetChildNodeInt32(pugi::xml_node parentNode, std::u16string_view sNodeName,
                            int32_t defValue = 0) const;
  double GetChildNodeDouble(pugi::xml_node parentNode, std::u16string_view sNodeName,
                            double defValue = 0) const;
  bool GetChildNodeBoolean(pugi::xml_node parentNode, std::u16string_view sNodeName,
                           bool defValue = false) const;
  std::u16string GetAttributeValue(pugi::xml_node node, std::u16string_view sAttributeName) const;
  int32_t GetAttributeInt32(pugi::xml_node node, std::u16string_view sAttributeName) const;
  double GetAttributeDouble(pugi::xml_node node, std::u16string_view sAttributeName) const;
  bool GetAttributeBoolean(pugi::xml_node node, std::u16string_view sAttributeName) const;

  // ---- writing (texts encoded); true when done
  bool SetNodeValue(pugi::xml_node node, std::u16string_view aValue);
  bool SetNodeInt32(pugi::xml_node node, int32_t aValue);
  bool SetNodeDouble(pugi::xml_node node, double aValue);
  bool SetNodeBoolean(pugi::xml_node node, bool aValue);
  // Finds the direct child or appends it (under the root when parentNode is null).
  bool SetChildNodeValue(pugi::xml_node parentNode, std::u16string_view sNodeName, std::u16string_view value);
  bool SetChildNodeInt32(pugi::xml_node parentNode, std::u16string_view sNodeName, int32_t value);
  bool SetChildNodeDouble(pugi::xml_node parentNode, std::u16string_view sNodeName, double value);
  bool SetChildNodeBoolean(pugi::xml_node parentNode, std::u16string_view sNodeName, bool value);
  // Finds the direct child or appends it (parentNode null: under the root,
  // created first when missing) and sets its value; an empty text leaves the
  // value as it is. The const char16_t* forms keep a literal from turning
  // into a bool.
  pugi::xml_node AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, std::u16string_view value);
  pugi::xml_node AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, const char16_t* value);
  pugi::xml_node AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, int32_t value);
  pugi::xml_node AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, double value);
  pugi::xml_node AddNode(pugi::xml_node parentNode, std::u16string_view sNodeName, bool value);
  pugi::xml_node AddNode(std::u16string_view sNodeName, std::u16string_view value);
  pugi::xml_node AddNode(std::u16string_view sNodeName, const char16_t* value);
  pugi::xml_node AddNode(std::u16string_view sNodeName, int32_t value);
  pugi::xml_node AddNode(std::u16string_view sNodeName, double value);
  pugi::xml_node AddNode(std::u16string_view sNodeName, bool value);
  // The node found by FindNode(parentNode, sNodeName, sNodeValue); when none
  // and parentNode is given, a new child of parentNode with that value.
  pugi::xml_node AddItem(pugi::xml_node parentNode, std::u16string_view sNodeName,
                         std::u16string_view sNodeValue);
  // When parentNode (null: the root) has a direct child named like sNode, its
  // attributes are replaced by copies of sNode's and it is returned; otherwise
  // sNode is appended: moved within this document, copied from another one.
  pugi::xml_node AddNode(pugi::xml_node parentNode, pugi::xml_node sNode);
  bool ModifyNodeValue(pugi::xml_node targetNode, std::u16string_view sNewNodeValue);
  bool AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, std::u16string_view value);
  bool AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, const char16_t* value);
  bool AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, int32_t value);
  bool AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, double value);
  bool AddNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName, bool value);
  bool ModifyNodeAttributeValue(pugi::xml_node targetNode, std::u16string_view sAttrName,
                                std::u16string_view value);
  bool DeleteNodeAttribute(pugi::xml_node targetNode, std::u16string_view sAttrName);
  bool DeleteChildNode(pugi::xml_node targetNode);
  bool DeleteNode(pugi::xml_node targetNode);

  // ---- the entity coding. Encode: "&" "<" ">" and the double quote become
  // "&amp;" "&lt;" "&gt;" "&quot;". Decode is its exact inverse in one pass,
  // so that a typed "&lt;" survives a round trip.
  static std::u16string Encode(std::u16string_view text);
  static std::u16string Decode(std::u16string_view text);

  // ---- conversions shared with the other units
  // Signed 32-bit decimal, nothing around it.
  static std::optional<int32_t> ParseInt32(std::u16string_view text);
  // A number in the user's decimal format (see DecimalSeparator).
  static std::optional<double> ParseDouble(std::u16string_view text);
  static std::u16string FormatDouble(double value);
  // The user's decimal separator: from the user's locale at start-up; tests
  // and settings may fix it.
  static char16_t DecimalSeparator();
  static void SetDecimalSeparator(char16_t separator);

  // How every document is parsed and written, for the units that handle
  // documents without a helper.
  static bool ParseInto(pugi::xml_document& doc, std::string_view utf8);
  // UTF-8 with the declaration version "1.0", encoding "utf-8", one tab per level.
  static std::string Serialize(const pugi::xml_document& doc);

 private:
  pugi::xml_node EnsureRoot();
  bool SetText(pugi::xml_node node, std::u16string_view raw);
  pugi::xml_node ChildOrAppend(pugi::xml_node parentNode, std::u16string_view sNodeName, bool createRoot);
  pugi::xml_node AddTyped(pugi::xml_node parentNode, std::u16string_view sNodeName, std::u16string_view raw,
                          bool encode);

  std::shared_ptr<pugi::xml_document> FIXmlDoc;
  std::u16string FsLastErrorMessage;
  std::u16string FRootname;
};
