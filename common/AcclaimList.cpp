/*
 * Loads acclaims from XML into a list that is not changed once published. LoadAccalimList builds
 * the list without the lock and takes the mutex for the swap alone; readers copy the shared
 * pointer under that mutex and then work on their own snapshot. A parse failure or a standard
 * exception leaves the old list in place.
 */
#include "common/AcclaimList.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <random>

#include "common/AtomicFile.h"
#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace common {

namespace {

// Text and CDATA pieces are joined, so HTML split between them comes out whole; a missing element
// gives an empty string.
std::u16string element_text(pugi::xml_node parent, const char* name) {
  std::string out;
  for (pugi::xml_node c : parent.child(name).children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return platform::from_utf8(out);
}

// The search goes on behind the inserted text, so a folder path that itself contains "images/" is
// not replaced again. `from` must not be empty.
void replace_all(std::u16string& s, std::u16string_view from, std::u16string_view to) {
  for (std::size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

// Starts with an empty list, so readers do not meet a null pointer before the first load.
TAccalimManager::TAccalimManager() : FAccalimList(std::make_shared<const std::vector<TAccalimItem>>()) {}

void TAccalimManager::LoadAccalimList(std::u16string_view APath) {
  try {
    const std::optional<std::string> text =
        ReadWholeFile(std::filesystem::path(platform::to_utf8(APath) + "Accalim.xml"));
    if (!text) return;
    pugi::xml_document doc;
    if (!TXmlHelper::ParseInto(doc, *text)) return;
    auto list = std::make_shared<std::vector<TAccalimItem>>();
    for (pugi::xml_node n : doc.document_element().children()) {
      if (n.type() != pugi::node_element) continue;
      const std::optional<std::int32_t> id = TXmlHelper::ParseInt32(element_text(n, "Index"));
      if (!id) break;
      TAccalimItem item;
      item.AccalimID = *id;
      item.AccalimName = element_text(n, "Name");
      item.AccalimHtml = element_text(n, "Html");
      replace_all(item.AccalimHtml, u"images/", APath);
      list->push_back(std::move(item));
    }
    std::lock_guard lock(FLock);
    FAccalimList = std::move(list);
  } catch (const std::exception&) {
  }
}

std::shared_ptr<const std::vector<TAccalimItem>> TAccalimManager::AccalimList() const {
  std::lock_guard lock(FLock);
  return FAccalimList;
}

std::u16string TAccalimManager::GetAccalimHtml(int AIndex) const {
  const auto list = AccalimList();
  // A position drawn before a reload may lie past the end of a shorter new list; it gives empty
  // text.
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= list->size()) return {};
  return (*list)[static_cast<std::size_t>(AIndex)].AccalimHtml;
}

int TAccalimManager::GetOneAccalim() const {
  const std::size_t n = AccalimList()->size();
  if (n == 0) return 0;
  // One engine per thread, so drawing a number needs no lock.
  thread_local std::mt19937 rng{std::random_device{}()};
  return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
}

}  // namespace common
