/*
 * Keeps message templates as attributes of XML nodes in a document held in memory, and writes the
 * whole document back after changes. The constructor loads it into FXmlHelper; adding and deleting
 * edit its nodes and end in Changed, which marks the document and saves it unless saving is
 * batched. The destructor saves what is still unsaved. FXmlHelper stays null when a damaged file
 * cannot be moved aside, and the methods that check Active then fail or give empty lists.
 */
#include "client/base/MessageTemplates.h"

#include <algorithm>
#include <exception>
#include <pugixml.hpp>
#include <span>

#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace client {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kItem[] = u"MsgEditItem";
constexpr char16_t kQueue[] = u"MsgEditIDQueue";
// Counted in UTF-16 units; AddMagEditItem cuts a longer font name to this length.
constexpr size_t kFontNameUnits = 21;

std::u16string decimal(int32_t v) { return platform::from_utf8(std::to_string(v)); }

}  // namespace

TMsgEditManager::TMsgEditManager(fs::path file, const ResourceFiles& files, ResourceLog log)
    : FMsgEditFilename(std::move(file)), files_(files), log_(std::move(log)) {
  auto doc = std::make_shared<pugi::xml_document>();
  if (files_.Exists(FMsgEditFilename)) {
    const auto bytes = files_.Read(FMsgEditFilename);
    if (!bytes || !TXmlHelper::ParseInto(*doc, *bytes) || !doc->document_element()) {
      // A failed parse may leave nodes behind; after the reset the document is as empty as for a
      // missing file.
      doc->reset();
      // Saving over it would lose every template it still holds.
      if (!files_.MoveAside(FMsgEditFilename)) {
        if (log_) log_("message templates: the file does not read and cannot be moved aside; no template is kept");
        // With FXmlHelper null, Save returns before it can write over the file, even from the
        // destructor.
        return;
      }
      if (log_) log_("message templates: the file does not read; moved aside, starting empty");
    }
  }
  FXmlHelper = std::make_unique<TXmlHelper>(doc, u"Root");
}

TMsgEditManager::~TMsgEditManager() {
  try {
    Save();
  } catch (...) {
    // A destructor never throws; the log says why when it can.
  }
}

bool TMsgEditManager::Active() const { return FXmlHelper && FXmlHelper->GetActive(); }

// Needs a non-null FXmlHelper, which the caller checks with Active. Takes the larger of the stored
// queue number and the highest id plus one: with queue 5 and ids 3 and 9 it returns 10 and stores
// 11. The stored number keeps the id of a deleted template from being handed out again.
int32_t TMsgEditManager::NextId() {
  TXmlHelper& x = *FXmlHelper;
  const pugi::xml_node root = x.GetRootNode();
  pugi::xml_node queue = x.GetChildNode(root, kQueue);
  if (!queue) queue = x.AddNode(pugi::xml_node(), kQueue, int32_t{1});
  int32_t next = x.GetNodeInt32(queue, 1);
  // The queue may lag behind the ids in the file (edited by hand, or
  // written by another client): never hand out one that is taken.
  for (const TXmlNodeObject& o : x.GetChildNodesFromRoot(kItem))
    next = std::max(next, x.GetAttributeInt32(o.XmlNode, u"MsgEditID") + 1);
  x.SetNodeInt32(queue, next + 1);
  return next;
}

// While FBatchSave is set, true means only that the change is noted; a later Save writes it, at
// the latest the destructor's.
bool TMsgEditManager::Changed() {
  FModified = true;
  return FBatchSave || Save();
}

bool TMsgEditManager::AddMagEditItem(common::TMsgEditInfo& item) {
  if (!Active()) return false;
  try {
    TXmlHelper& x = *FXmlHelper;
    // A positive id is kept even when no node has it: a node is then added under that id without
    // touching the queue, which is why NextId also scans the ids.
    if (item.MsgEditID <= 0) item.MsgEditID = NextId();
    pugi::xml_node n = x.FindNode(x.GetRootNode(), kItem, decimal(item.MsgEditID), u"MsgEditID");
    if (!n) n = x.AddNode(kItem);
    const common::TSysFontStyle& f = item.MsgEditFontStyle;
    std::u16string font = f.FontName.str();
    if (font.size() > kFontNameUnits) font.resize(kFontNameUnits);
    x.AddNodeAttribute(n, u"MsgEditType", static_cast<int32_t>(item.MsgEditType));
    x.AddNodeAttribute(n, u"MsgEditID", item.MsgEditID);
    x.AddNodeAttribute(n, u"MsgEditName", std::u16string_view(item.MsgEditName));
    x.AddNodeAttribute(n, u"MsgEditContent", std::u16string_view(item.MsgEditContent));
    x.AddNodeAttribute(n, u"FontName", std::u16string_view(font));
    x.AddNodeAttribute(n, u"FontSize", static_cast<int32_t>(f.FontSize));
    x.AddNodeAttribute(n, u"FontColor", static_cast<int32_t>(f.FontColor));
    x.AddNodeAttribute(n, u"fsBold", f.fsBold.get());
    x.AddNodeAttribute(n, u"fsItalic", f.fsItalic.get());
    x.AddNodeAttribute(n, u"fsUnderline", f.fsUnderline.get());
    // Reads the stored node back, so the caller sees the values as kept, a cut font name included.
    // The id is passed by value and so survives the clearing of item inside the call.
    GetMsgEditItem(item.MsgEditID, item);
    return Changed();
  } catch (const std::exception& e) {
    if (log_) log_(std::string("message templates: ") + e.what());
    return false;
  }
}

bool TMsgEditManager::DeleteMsgEdit(int32_t MsgEditID) {
  if (!Active()) return false;
  TXmlHelper& x = *FXmlHelper;
  if (const pugi::xml_node n = x.FindNode(x.GetRootNode(), kItem, decimal(MsgEditID), u"MsgEditID"))
    x.DeleteNode(n);
  // An id that is not found still marks the document changed, and the result is that of the save.
  return Changed();
}

bool TMsgEditManager::GetMsgEditItem(int32_t MsgEditID, common::TMsgEditInfo& item) const {
  // Cleared first, so a failed lookup leaves no values of an earlier item.
  item = common::TMsgEditInfo{};
  if (!Active()) return false;
  const TXmlHelper& x = *FXmlHelper;
  const pugi::xml_node n = x.FindNode(x.GetRootNode(), kItem, decimal(MsgEditID), u"MsgEditID");
  if (!n) return false;
  item.MsgEditType = static_cast<common::TMsgEditType>(x.GetAttributeInt32(n, u"MsgEditType"));
  item.MsgEditID = x.GetAttributeInt32(n, u"MsgEditID");
  item.MsgEditName = x.GetAttributeValue(n, u"MsgEditName");
  item.MsgEditContent = x.GetAttributeValue(n, u"MsgEditContent");
  common::TSysFontStyle& f = item.MsgEditFontStyle;
  f.FontName = x.GetAttributeValue(n, u"FontName");
  f.FontSize = static_cast<uint8_t>(x.GetAttributeInt32(n, u"FontSize"));
  f.FontColor = x.GetAttributeInt32(n, u"FontColor");
  f.fsBold = x.GetAttributeBoolean(n, u"fsBold");
  f.fsItalic = x.GetAttributeBoolean(n, u"fsItalic");
  f.fsUnderline = x.GetAttributeBoolean(n, u"fsUnderline");
  return true;
}

void TMsgEditManager::LoadMsgEditList(std::vector<std::u16string>& AItems, std::vector<std::u16string>& AIdItems,
                                      common::TMsgEditType MsgEditType) const {
  AItems.clear();
  AIdItems.clear();
  if (!Active()) return;
  const TXmlHelper& x = *FXmlHelper;
  const int32_t kind = static_cast<int32_t>(MsgEditType);
  for (const TXmlNodeObject& o : x.GetChildNodesFromRoot(kItem)) {
    if (x.GetAttributeInt32(o.XmlNode, u"MsgEditType") != kind) continue;
    // The lists run in parallel: an id and its name share the same index.
    AIdItems.push_back(x.GetAttributeValue(o.XmlNode, u"MsgEditID"));
    AItems.push_back(x.GetAttributeValue(o.XmlNode, u"MsgEditName"));
  }
}

bool TMsgEditManager::Save() {
  if (!Active()) return false;
  if (!FModified) return true;
  const std::string text = TXmlHelper::Serialize(*FXmlHelper->GetDocument());
  if (!files_.Write(FMsgEditFilename, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0600)) {
    if (log_) log_("message templates: the file cannot be written");
    return false;
  }
  // After a failed write the flag stays set, so the next Save tries again.
  FModified = false;
  return true;
}

}  // namespace client
