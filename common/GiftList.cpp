#include "common/GiftList.h"

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <utility>

#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace common {

namespace {

constexpr std::string_view kGiftFile = "GiftList.txt";

fs::path gift_file(std::u16string_view APath) {
  return fs::path(platform::to_utf8(APath) + std::string(kGiftFile));
}

std::optional<std::string> read_gift_file(std::u16string_view APath) {
  const fs::path file = gift_file(APath);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return ReadWholeFile(file);
}

std::u16string attr_text(pugi::xml_node n, const char* name) {
  return platform::from_utf8(n.attribute(name).value());
}

std::optional<std::int32_t> attr_int(pugi::xml_node n, const char* name) {
  return TXmlHelper::ParseInt32(attr_text(n, name));
}

// "true"/"false" in any case, or a number (true unless 0).
std::optional<bool> attr_bool(pugi::xml_node n, const char* name) {
  const std::u16string v = common::AsciiLower(attr_text(n, name));
  if (v == u"true") return true;
  if (v == u"false") return false;
  if (const std::optional<std::int32_t> i = TXmlHelper::ParseInt32(v)) return *i != 0;
  return std::nullopt;
}

void take_price(TGiftList& list, std::int32_t id, std::int32_t price) {
  if (id == static_cast<std::int32_t>(TGiftList::kSmallYanHuaID))
    list.SmallYanHuaPrice = static_cast<std::uint32_t>(price);
  if (id == static_cast<std::int32_t>(TGiftList::kBigYanHuaID))
    list.BigYanHuaPrice = static_cast<std::uint32_t>(price);
}

}  // namespace

const TGiftInfo* TGiftList::Find(std::int32_t AGiftID) const {
  const auto it = ByID.find(AGiftID);
  return it == ByID.end() ? nullptr : &Gifts[it->second];
}

TGiftManager::TGiftManager(std::size_t ARollLimit)
    : FList(std::make_shared<const TGiftList>()), FRollLimit(std::max<std::size_t>(ARollLimit, 1)) {}

// ---------------------------------------------------------------- catalogue

std::optional<TGiftListParse> TGiftManager::ParseGiftList(std::string_view AXml, TGiftLoadMode AMode) {
  pugi::xml_document doc;
  if (!TXmlHelper::ParseInto(doc, AXml)) return std::nullopt;
  auto list = std::make_shared<TGiftList>();
  bool complete = true;
  for (pugi::xml_node n : doc.document_element().children()) {
    if (n.type() != pugi::node_element) continue;
    TGiftInfo g;
    g.GiftID = attr_int(n, "GiftID").value_or(0);
    const std::optional<std::int32_t> price = attr_int(n, "GiftPrice");
    // The engine's load takes a firework price as soon as it has the id.
    if (AMode == TGiftLoadMode::StopAtBadItem && price) take_price(*list, g.GiftID, *price);
    const std::optional<std::int32_t> group = attr_int(n, "GroupID");
    const std::optional<bool> notick = attr_bool(n, "Notick");
    const std::optional<bool> canfly = attr_bool(n, "CanFly");
    if (!price || !group || !notick || !canfly) {
      complete = false;
      if (AMode == TGiftLoadMode::StopAtBadItem) break;
      continue;
    }
    g.Price = *price;
    g.GiftName = attr_text(n, "GiftName");
    g.GroupID = *group;
    g.NoTick = *notick;
    g.GiftUnit = attr_text(n, "GiftUnit");
    g.ExchangePercent = attr_int(n, "ExchangePercent").value_or(100);
    g.GiftIntro = attr_text(n, "GiftIntro");
    g.CanFly = *canfly;
    take_price(*list, g.GiftID, *price);
    list->ByID.emplace(g.GiftID, list->Gifts.size());  // an earlier entry of the id stays
    list->Gifts.push_back(std::move(g));
  }
  return TGiftListParse{std::move(list), complete};
}

bool TGiftManager::Load(std::u16string_view APath, TGiftLoadMode AMode, bool AClearRoll) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(gift_file(APath), ec)) return false;
    if (AClearRoll) ClearSendGiftList();
    const std::optional<std::string> text = read_gift_file(APath);
    if (!text) return false;
    std::optional<TGiftListParse> parsed = ParseGiftList(*text, AMode);
    if (!parsed) return false;
    {
      std::lock_guard lock(FListLock);
      FList = std::move(parsed->List);
    }
    return AMode == TGiftLoadMode::SkipBadItems || parsed->Complete;
  } catch (const std::exception&) {
    return false;
  }
}

bool TGiftManager::LoadGift(std::u16string_view APath) {
  return Load(APath, TGiftLoadMode::SkipBadItems, true);
}

bool TGiftManager::LoadGiftOnly(std::u16string_view APath) {
  return Load(APath, TGiftLoadMode::StopAtBadItem, false);
}

bool TGiftManager::TestLoadGiftOnly(std::u16string_view APath) {
  try {
    const std::optional<std::string> text = read_gift_file(APath);
    if (!text) return false;
    pugi::xml_document doc;
    return TXmlHelper::ParseInto(doc, *text);
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<const TGiftList> TGiftManager::GiftInfoList() const {
  std::lock_guard lock(FListLock);
  return FList;
}

std::shared_ptr<const TGiftInfo> TGiftManager::GetGiftInfo(std::int32_t AGiftID) const {
  std::shared_ptr<const TGiftList> list = GiftInfoList();
  const TGiftInfo* g = list->Find(AGiftID);
  if (!g) return nullptr;
  return std::shared_ptr<const TGiftInfo>(std::move(list), g);  // keeps its catalogue alive
}

std::uint32_t TGiftManager::SmallYanHuaPrice() const {
  return GiftInfoList()->SmallYanHuaPrice;
}

std::uint32_t TGiftManager::BigYanHuaPrice() const {
  return GiftInfoList()->BigYanHuaPrice;
}

// ---------------------------------------------------------------- the gift roll

std::size_t TGiftManager::RollLimit() const {
  std::lock_guard lock(FRollLock);
  return FRollLimit;
}

void TGiftManager::SetRollLimit(std::size_t ALimit) {
  std::lock_guard lock(FRollLock);
  FRollLimit = std::max<std::size_t>(ALimit, 1);
  while (FItemList.size() > FRollLimit) {
    FItemList.pop_front();
    if (FCurSendItemIndex > 0) --FCurSendItemIndex;
  }
}

void TGiftManager::SetOnFormatGiveHtml(TFormatGiveHtmlEvent AEvent) {
  std::lock_guard lock(FRollLock);
  FOnFormatGiveHtml = std::move(AEvent);
}

void TGiftManager::SetOnClearGiftView(TClearGiftView AEvent) {
  std::lock_guard lock(FRollLock);
  FOnClearGiftView = std::move(AEvent);
}

TClearGiftView TGiftManager::OnClearGiftView() const {
  std::lock_guard lock(FRollLock);
  return FOnClearGiftView;
}

void TGiftManager::AddSendGiftItem(std::uint32_t ASenderID, std::uint32_t AReceiverID, std::int32_t AGiftID,
                                   std::int64_t AThisCount, std::int64_t AAllCount, bool AIsHide,
                                   std::u16string_view AGiftName, std::u16string_view AGiftUnit,
                                   std::u16string_view SenderHtml, std::u16string_view ReceiverHtml) {
  TSendGiftRollItem item;
  item.SenderID = ASenderID;
  item.ReceiverID = AReceiverID;
  item.LeftCount = AThisCount;
  item.Line.SenderHtml = SenderHtml;
  item.Line.ReceiverHtml = ReceiverHtml;
  item.Line.GiftID = AGiftID;
  item.Line.ThisCount = AThisCount;
  item.Line.GiftName = AGiftName;
  item.Line.GiftUnit = AGiftUnit;
  item.Line.AllCount = AAllCount;
  item.Line.IsHide = AIsHide;
  std::lock_guard lock(FRollLock);
  if (FItemList.size() >= FRollLimit) {
    // A full queue drops its oldest item; the position keeps to the same item.
    FItemList.pop_front();
    if (FCurSendItemIndex > 0) --FCurSendItemIndex;
  }
  FItemList.push_back(std::move(item));
  FViewGiftCount += AThisCount;
}

std::u16string TGiftManager::GetMoreSendGiftItem(bool& bClearview) {
  std::optional<TGiveHtmlArgs> step_line;
  std::optional<TGiveHtmlArgs> last_line;
  TFormatGiveHtmlEvent format;
  {
    std::lock_guard lock(FRollLock);
    if (FItemList.empty()) return {};
    ++FCurSendItemIndex;
    if (FCurSendItemIndex > FItemList.size()) FCurSendItemIndex = 1;
    TSendGiftRollItem& item = FItemList[FCurSendItemIndex - 1];
    const std::int64_t show = std::max<std::int64_t>(FShowCount.load(), 1);

    std::int64_t steps = 0;
    std::int64_t shown_before_last = 0;
    for (int i = 0; i < kStepsPerTurn; ++i) {
      if (show >= item.LeftCount) {
        shown_before_last = item.Line.AllCount - item.LeftCount;
        FViewGiftCount += item.LeftCount;
        last_line = item.Line;
        last_line->ShowCount = item.LeftCount;
        last_line->bLast = true;
        last_line->ALoopCount = 1;
        item.LeftCount = 0;
        break;
      }
      FViewGiftCount += show;
      item.LeftCount -= show;
      ++steps;
    }
    if (steps > 0) {
      step_line = item.Line;
      step_line->ShowCount = show;
      // The total shown by the step lines: before a last line took the rest.
      step_line->AllCount = last_line ? shown_before_last : item.Line.AllCount - item.LeftCount;
      step_line->bLast = false;
      step_line->ALoopCount = steps;
    }
    if (item.LeftCount <= 0) {
      FItemList.erase(FItemList.begin() + static_cast<std::ptrdiff_t>(FCurSendItemIndex - 1));
      // The item that followed now stands at this position: the next step
      // serves it rather than skipping it.
      --FCurSendItemIndex;
    }

    bClearview = false;
    if (FViewGiftCount > kClearViewThreshold) {
      bClearview = true;
      for (TSendGiftRollItem& queued : FItemList) {
        queued.LeftCount = std::min(queued.LeftCount, kStepsPerTurn * show);
      }
      FViewGiftCount = 0;
    }
    format = FOnFormatGiveHtml;
  }
  std::u16string out;
  if (format) {
    if (step_line) out += format(*step_line);
    if (last_line) out += format(*last_line);
  }
  return out;
}

void TGiftManager::DeleteByUserID(std::uint32_t AUserID) {
  std::lock_guard lock(FRollLock);
  for (TSendGiftRollItem& item : FItemList) {
    if (item.SenderID == AUserID || item.ReceiverID == AUserID) item.LeftCount = 1;
  }
}

void TGiftManager::ClearSendGiftList() {
  std::lock_guard lock(FRollLock);
  FItemList.clear();
}

void TGiftManager::Reset() {
  std::lock_guard lock(FRollLock);
  FItemList.clear();
  FCurSendItemIndex = 0;
}

std::size_t TGiftManager::ItemListCount() const {
  std::lock_guard lock(FRollLock);
  return FItemList.size();
}

std::vector<TSendGiftRollItem> TGiftManager::QueuedItems() const {
  std::lock_guard lock(FRollLock);
  return {FItemList.begin(), FItemList.end()};
}

}  // namespace common
