/*
 * Reads, edits and writes update lists as XML held in a pugixml document. Text becomes a list
 * through Parse, or through LoadConfig, which falls back to the empty list of NewConfig. The list
 * hands out items, which are thin handles on nodes, so a setter changes the shared document at
 * once and Save writes what it then holds. Getters of missing elements yield empty text, while
 * setters create what they need. A handle must not be used after its item is removed or the last
 * list sharing the document is gone.
 */
#include "updater/core/UpdateList.h"

#include <charconv>
#include <ctime>
#include <sstream>

#include "common/AtomicFile.h"
#include "updater/core/UpdaterLimits.h"

namespace updater {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts blanks around the number and a leading plus, which from_chars itself refuses: " +12 "
// gives 12.
std::optional<int64_t> parse_integer(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text such as "12a", and ec reports a value too large for 64
  // bits; both give nullopt, not a partial number.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The text of a child element, created on first write.
pugi::xml_node element(pugi::xml_node parent, const char* name) {
  pugi::xml_node n = parent.child(name);
  return n ? n : parent.append_child(name);
}

void set_text(pugi::xml_node parent, const char* name, std::string_view v) {
  // The copy supplies the terminating zero that pugixml needs and a string_view does not promise.
  element(parent, name).text().set(std::string(v).c_str());
}

void set_mark(pugi::xml_node node, const char* name, bool v) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(v ? "true" : "false");
}

}  // namespace

bool UpdateItem::FileDown() const { return std::string_view(node_.attribute("FileDown").value()) == "true"; }
bool UpdateItem::FinishDown() const { return std::string_view(node_.attribute("FinishDown").value()) == "true"; }
std::string UpdateItem::DolwnLoadUrl() const { return node_.child_value("DolwnLoadUrl"); }
std::string UpdateItem::FileName() const { return node_.child_value("FileName"); }
std::string UpdateItem::FileMd5Value() const { return node_.child_value("FileMd5Value"); }
std::string UpdateItem::LocalRelavivePath() const { return node_.child_value("LocalRelavivePath"); }
int64_t UpdateItem::FileSize() const { return TryFileSize().value_or(0); }
std::optional<int64_t> UpdateItem::TryFileSize() const {
  // An absent element counts as size 0, but one that is present and empty goes on to the parser
  // and gives nullopt. FileSize() turns both into 0, so a caller that must tell them apart uses
  // TryFileSize().
  if (!node_.child("FileSize")) return int64_t(0);
  return parse_integer(node_.child_value("FileSize"));
}

void UpdateItem::SetFileDown(bool v) { set_mark(node_, "FileDown", v); }
void UpdateItem::SetFinishDown(bool v) { set_mark(node_, "FinishDown", v); }
void UpdateItem::SetDolwnLoadUrl(std::string_view v) { set_text(node_, "DolwnLoadUrl", v); }
void UpdateItem::SetFileName(std::string_view v) { set_text(node_, "FileName", v); }
void UpdateItem::SetFileMd5Value(std::string_view v) { set_text(node_, "FileMd5Value", v); }
void UpdateItem::SetLocalRelavivePath(std::string_view v) { set_text(node_, "LocalRelavivePath", v); }
void UpdateItem::SetFileSize(int64_t v) { set_text(node_, "FileSize", std::to_string(v)); }

size_t UpdateItems::Count() const {
  size_t n = 0;
  for (pugi::xml_node i = node_.child("item"); i; i = i.next_sibling("item")) ++n;
  return n;
}

UpdateItem UpdateItems::Get(size_t index) const {
  for (pugi::xml_node i = node_.child("item"); i; i = i.next_sibling("item")) {
    // Counts down to the wanted item: index 2 passes two items and returns the third. Each call
    // walks from the start of the container.
    if (index-- == 0) return UpdateItem(i);
  }
  return {};
}

UpdateItem UpdateItems::Add() { return UpdateItem(node_.append_child("item")); }

UpdateItem UpdateItems::Insert(size_t index) {
  const UpdateItem at = Get(index);
  // An index at or past the end appends, so inserting into an empty container works too.
  if (!at) return Add();
  return UpdateItem(node_.insert_child_before("item", at.node()));
}

void UpdateItems::Clear() {
  while (pugi::xml_node i = node_.child("item")) node_.remove_child(i);
}

void UpdateItems::Delete(size_t index) {
  if (const UpdateItem at = Get(index)) node_.remove_child(at.node());
}

int64_t UpdateItems::Remove(const UpdateItem& item) {
  int64_t index = 0;
  for (pugi::xml_node i = node_.child("item"); i; i = i.next_sibling("item"), ++index) {
    // Compares node identity, not texts: an item with equal fields from another document is not
    // found. Returning right after the removal keeps the loop from stepping on from a freed node.
    if (i == item.node()) {
      node_.remove_child(i);
      return index;
    }
  }
  return -1;
}

UpdateList::UpdateList(std::shared_ptr<pugi::xml_document> doc) : doc_(std::move(doc)) {}

// Creates the element when it is absent, so even the const items() can add an empty `items` to the
// shared document.
pugi::xml_node UpdateList::child(const char* name) const { return element(root(), name); }

std::optional<int64_t> UpdateList::ReadVersion() const {
  const pugi::xml_node v = root().child("version");
  if (!v) return std::nullopt;
  return parse_integer(v.child_value());
}
std::string UpdateList::createtime() const { return root().child_value("createtime"); }
std::string UpdateList::vertype() const { return root().child_value("vertype"); }
UpdateItems UpdateList::items() const { return UpdateItems(child("items")); }
void UpdateList::SetVersion(int64_t v) { set_text(root(), "version", std::to_string(v)); }
void UpdateList::SetCreatetime(std::string_view v) { set_text(root(), "createtime", v); }
void UpdateList::SetVertype(std::string_view v) { set_text(root(), "vertype", v); }

std::string UpdateList::Text() const {
  // The declaration always names utf-8: that is what pugixml writes.
  pugi::xml_node decl = doc_->first_child();
  if (decl.type() != pugi::node_declaration) {
    // An XML declaration must come before everything else, hence prepend. Although Text() is
    // const, this changes the document that all copies share.
    decl = doc_->prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
  }
  // A list parsed from another encoding may still name it here. The output is UTF-8, so the old
  // name would make readers decode it wrongly.
  pugi::xml_attribute enc = decl.attribute("encoding");
  if (!enc) enc = decl.append_attribute("encoding");
  enc.set_value("utf-8");
  std::ostringstream out;
  doc_->save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

bool UpdateList::Save(const std::filesystem::path& file) const {
  const std::string text = Text();
  try {
    // The writer reports failure by throwing; the catch turns that into false, so callers have to
    // look at the result.
    WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0644);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<UpdateList> UpdateList::Parse(std::string_view text) {
  auto doc = std::make_shared<pugi::xml_document>();
  // parse_default drops the declaration, so the extra flag keeps it as a node for Text() to find.
  // load_buffer copies the input, so `text` need not outlive the call.
  const auto result = doc->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                                       pugi::encoding_auto);
  // With NewConfig() adding `config` itself, this check ensures that root() finds a node in every
  // newly made list.
  if (!result || !doc->child("config")) return std::nullopt;
  return UpdateList(std::move(doc));
}

UpdateList NewConfig() {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node decl = doc->append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  doc->append_child("config");
  UpdateList list(std::move(doc));
  list.SetVersion(0);
  list.SetCreatetime(LocalTimeText("%Y-%m-%dT%H:%M:%S"));
  list.SetVertype("1.0");
  // Called for its side effect: it creates the empty `items` element, so a saved new list already
  // has it.
  list.items();
  return list;
}

// Missing, unreadable and malformed files all look like version 0 with no items; the caller cannot
// tell them apart.
UpdateList LoadConfig(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return NewConfig();
  const auto text = ReadWholeFile(file);
  if (!text) return NewConfig();
  auto list = UpdateList::Parse(*text);
  return list ? *list : NewConfig();
}

UpdateItem FindConfigItem(const UpdateItems& items, const UpdateItem& item) {
  const std::string name = item.FileName();
  const std::string folder = item.LocalRelavivePath();
  // Steps from sibling to sibling, since Get(i) in a loop would walk from the first item each
  // time. Both name and folder must match, as two folders may hold files of the same name.
  for (UpdateItem candidate = items.Get(0); candidate;
       candidate = UpdateItem(candidate.node().next_sibling("item"))) {
    if (candidate.FileName() == name && candidate.LocalRelavivePath() == folder) return candidate;
  }
  return {};
}

}  // namespace updater
