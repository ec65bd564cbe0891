#pragma once

// The service's gift catalogue ("GiftList.txt", plain XML), the prices of the
// two fireworks, and the gift roll: the queue that spreads a large gift over
// several chat lines, a few steps per turn.
//
// The catalogue is an immutable snapshot: a load builds a new one and swaps it
// in, and readers on other threads keep the one they hold. The gift pictures
// are not kept here; the client builds them over the catalogue order.
//
// The roll queue has its own lock: the engine's dispatch thread adds, steps,
// deletes and clears, the user-interface and heartbeat threads clear. The line
// formatter is called outside that lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/MemoryRecords.h"

namespace common {

// One catalogue as loaded: gifts in load order (the order is the picture
// index), the lookup by id (the first entry of an id wins) and the firework
// prices.
struct TGiftList {
  static constexpr std::uint32_t kSmallYanHuaID = 413;
  static constexpr std::uint32_t kBigYanHuaID = 401;
  static constexpr std::uint32_t kDefaultSmallYanHuaPrice = 100000;
  static constexpr std::uint32_t kDefaultBigYanHuaPrice = 300000;

  std::vector<TGiftInfo> Gifts;
  std::unordered_map<std::int32_t, std::size_t> ByID;
  std::uint32_t SmallYanHuaPrice = kDefaultSmallYanHuaPrice;
  std::uint32_t BigYanHuaPrice = kDefaultBigYanHuaPrice;

  // The gift of that id, or null.
  const TGiftInfo* Find(std::int32_t AGiftID) const;
};

// How a bad gift element (a required attribute that does not convert) is met.
enum class TGiftLoadMode : std::uint8_t {
  SkipBadItems,   // the client's load: skip it and go on
  StopAtBadItem,  // the engine's load: stop there; the gifts before it stay
};

// A parsed catalogue and whether every element was taken.
struct TGiftListParse {
  std::shared_ptr<const TGiftList> List;
  bool Complete = true;
};

// The arguments of one roll line.
struct TGiveHtmlArgs {
  std::u16string SenderHtml;    // the sender's link as the engine formatted it
  std::u16string ReceiverHtml;  // the receiver's link as the engine formatted it
  std::int32_t GiftID = 0;
  std::int64_t ThisCount = 0;
  std::int64_t ShowCount = 0;  // gifts per line (the rest for a last line)
  std::u16string GiftName;
  std::u16string GiftUnit;
  std::int64_t AllCount = 0;  // the received total shown (the total so far for step lines)
  bool IsHide = false;
  bool bLast = false;
  std::int64_t ALoopCount = 1;  // lines of ShowCount gifts this text stands for
};
// One queued item of the roll.
struct TSendGiftRollItem {
  std::uint32_t SenderID = 0;
  std::uint32_t ReceiverID = 0;
  std::int64_t LeftCount = 0;  // gifts not yet shown
  TGiveHtmlArgs Line;          // the item's own arguments
};

using TFormatGiveHtmlEvent = std::function<std::u16string(const TGiveHtmlArgs&)>;
using TClearGiftView = std::function<void()>;

class TGiftManager {
 public:
  static constexpr std::size_t kDefaultRollLimit = 500;
  static constexpr int kStepsPerTurn = 5;
  static constexpr std::int64_t kClearViewThreshold = 2000;

  // ARollLimit: the most items the roll queue holds; adding to a full queue
  // drops the oldest item.
  explicit TGiftManager(std::size_t ARollLimit = kDefaultRollLimit);
  TGiftManager(const TGiftManager&) = delete;
  TGiftManager& operator=(const TGiftManager&) = delete;

  // ---- catalogue. APath is the folder with its trailing separator.
  // The client's load: clears the roll queue, skips bad items; false when the
  // file is missing or does not parse (the catalogue then stays as it was).
  bool LoadGift(std::u16string_view APath);
  // The engine's load: the roll queue is left alone; the first bad item ends
  // the load with false, the gifts before it are published.
  bool LoadGiftOnly(std::u16string_view APath);
  // Whether APath + "GiftList.txt" exists and parses; nothing is stored.
  static bool TestLoadGiftOnly(std::u16string_view APath);
  // Parses the text of a gift list; nullopt when it is not XML.
  static std::optional<TGiftListParse> ParseGiftList(std::string_view AXml, TGiftLoadMode AMode);

  std::shared_ptr<const TGiftList> GiftInfoList() const;
  // The gift of that id (kept valid by the pointer across reloads), or null.
  std::shared_ptr<const TGiftInfo> GetGiftInfo(std::int32_t AGiftID) const;
  std::uint32_t SmallYanHuaPrice() const;
  std::uint32_t BigYanHuaPrice() const;

  // ---- the gift roll
  std::int32_t ShowCount() const { return FShowCount.load(); }
  // Values below 1 are kept as given and count as 1 in the roll.
  void SetShowCount(std::int32_t ACount) { FShowCount.store(ACount); }
  std::size_t RollLimit() const;
  void SetRollLimit(std::size_t ALimit);
  void SetOnFormatGiveHtml(TFormatGiveHtmlEvent AEvent);
  void SetOnClearGiftView(TClearGiftView AEvent);
  TClearGiftView OnClearGiftView() const;

  void AddSendGiftItem(std::uint32_t ASenderID, std::uint32_t AReceiverID, std::int32_t AGiftID,
                       std::int64_t AThisCount, std::int64_t AAllCount, bool AIsHide,
                       std::u16string_view AGiftName, std::u16string_view AGiftUnit,
                       std::u16string_view SenderHtml, std::u16string_view ReceiverHtml);
  // The next roll text (empty, bClearview untouched, when the queue is empty):
  // up to five step lines of the next item as one text, then its last line
  // when the rest fits. An item leaves the queue when nothing is left of it.
  // bClearview becomes true when more than 2000 gifts were counted since the
  // last clear; every queued item is then cut to at most five lines.
  std::u16string GetMoreSendGiftItem(bool& bClearview);
  // Every item sent by or to AUserID ends at its next turn with one gift.
  void DeleteByUserID(std::uint32_t AUserID);
  // Empties the queue; the position stays.
  void ClearSendGiftList();
  // Empties the queue and restarts the position.
  void Reset();
  std::size_t ItemListCount() const;
  // Copies of the queued items, oldest first.
  std::vector<TSendGiftRollItem> QueuedItems() const;

 private:
  bool Load(std::u16string_view APath, TGiftLoadMode AMode, bool AClearRoll);

  mutable std::mutex FListLock;
  std::shared_ptr<const TGiftList> FList;

  std::atomic<std::int32_t> FShowCount{1};

  mutable std::mutex FRollLock;
  std::deque<TSendGiftRollItem> FItemList;
  std::size_t FRollLimit;
  std::size_t FCurSendItemIndex = 0;  // 1-based position of the item served last
  std::int64_t FViewGiftCount = 0;
  TFormatGiveHtmlEvent FOnFormatGiveHtml;
  TClearGiftView FOnClearGiftView;
};

}  // namespace common
