/*
 * Loads the seal list from XML into memory and answers lookups from that copy. Loading fills two
 * vectors side by side, the ids and the full records, and asks the caller's callback for each
 * picture index. Lookups scan the records in file order, so they find nothing until a load has
 * succeeded.
 */
#include "client/base/SealList.h"

#include <algorithm>
#include <exception>
#include <pugixml.hpp>
#include <string>

#include "common/XmlHelper.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace client {

namespace fs = std::filesystem;

TSealManager::TSealManager(fs::path seal_folder, const ResourceFiles& files, ResourceLog log)
    : FSealPath(std::move(seal_folder)), files_(files), log_(std::move(log)) {}

void TSealManager::LoadSeal(const AddPicture& add_picture) {
  // Cleared before any check, so a missing or unreadable file leaves an empty list, not the
  // previous one.
  FSealInfos.clear();
  items_.clear();
  const auto file = platform::resolve_file(FSealPath, "SealList.xml");
  if (!file || !files_.Exists(*file)) return;
  const auto bytes = files_.Read(*file);
  auto doc = std::make_shared<pugi::xml_document>();
  if (!bytes || !TXmlHelper::ParseInto(*doc, *bytes)) {
    if (log_) log_("seal list: SealList.xml does not read");
    return;
  }
  const TXmlHelper xml(doc, u"config");
  for (const TXmlNodeObject& o : xml.GetRecursiveChildNodes(doc->document_element(), u"SealItem")) {
    const pugi::xml_node n = o.XmlNode;
    const std::u16string id_text = xml.GetAttributeValue(n, u"SealID");
    const auto id = TXmlHelper::ParseInt32(id_text);
    // Zero is accepted; negative ids are skipped like text that is no number.
    if (!id || *id < 0) {
      if (log_) log_("seal list: a seal id that is not a number is skipped: " + platform::to_utf8(id_text));
      continue;
    }
    common::TSealItem item;
    item.SealID = *id;
    item.SealName = xml.GetAttributeValue(n, u"SealName");
    item.SealPrice = xml.GetAttributeInt32(n, u"SealPrice");
    item.ShowTime = xml.GetAttributeInt32(n, u"ShowTime");
    item.GroupID = static_cast<uint8_t>(xml.GetAttributeInt32(n, u"GroupID"));
    item.Notick = xml.GetAttributeValue(n, u"Notick");
    item.ExchangePercent = xml.GetAttributeInt32(n, u"ExchangePercent");
    // A picture that throws costs only its own seal. Both vectors are appended after this block,
    // so they keep the same length and order.
    try {
      item.SealIndex = add_picture ? add_picture(*id) : -1;
    } catch (const std::exception& e) {
      if (log_) log_("seal list: the picture of seal " + std::to_string(*id) + " fails: " + e.what());
      continue;
    }
    FSealInfos.push_back(*id);
    items_.push_back(std::move(item));
  }
}

namespace {

template <class Match>
bool first_item(const std::vector<common::TSealItem>& items, common::TSealItem& item, Match match) {
  // Reset first, so a failed lookup never leaves the caller with an earlier seal's data.
  item = common::TSealItem{};
  const auto it = std::find_if(items.begin(), items.end(), match);
  if (it == items.end()) return false;
  item = *it;
  return true;
}

}  // namespace

bool TSealManager::GetRealItem(int32_t SealID, common::TSealItem& item) const {
  return first_item(items_, item, [&](const common::TSealItem& i) { return i.SealID == SealID; });
}

bool TSealManager::GetRealItemByIndex(int32_t SealIndex, common::TSealItem& item) const {
  // Seals without a picture share index -1, so asking for -1 gives the first of them.
  return first_item(items_, item, [&](const common::TSealItem& i) { return i.SealIndex == SealIndex; });
}

}  // namespace client
