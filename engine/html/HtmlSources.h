#pragma once

// What the chat formatter reads from the rest of the engine: small read-only
// views of the level, gift and car lists and of the room display options.
// Adapters over the real lists read the list's current snapshot at each call,
// so implementations must be safe to call from several threads at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace html {

class ILevelNames {
 public:
  virtual ~ILevelNames() = default;
  // The name of a user level; empty for a level the list does not name.
  virtual std::u16string UserLevelName(int level) const = 0;
};

struct GiftEntry {
  std::u16string name;
  std::u16string unit;
  std::int64_t price = 0;
};

class IGiftCatalog {
 public:
  virtual ~IGiftCatalog() = default;
  // The listed gift, or nothing when the list has no entry for the id.
  virtual std::optional<GiftEntry> Gift(int gift_id) const = 0;
};

class ICarCatalog {
 public:
  virtual ~ICarCatalog() = default;
  // The car's name; empty when the car is not listed.
  virtual std::u16string CarName(int car_id) const = 0;
  // The address of the car's picture, listed or not.
  virtual std::u16string CarURL(int car_id) const = 0;
};

class IChatDisplayOptions {
 public:
  virtual ~IChatDisplayOptions() = default;
  virtual bool PublicChatShowID() const = 0;
  virtual bool PrivateChatShowID() const = 0;
};

class IAcclaimList {
 public:
  virtual ~IAcclaimList() = default;
  // The raw HTML of the acclaim at that list position; empty outside the list.
  virtual std::u16string AcclaimHtml(int index) const = 0;
  // The folder the list was loaded from; its pictures live there.
  virtual std::filesystem::path Folder() const = 0;
};

// The picture folders, absolute paths, filled by meaning.
struct ImageFolders {
  std::filesystem::path level;
  std::filesystem::path tip;
  std::filesystem::path gift;
  std::filesystem::path seal;
  std::filesystem::path emotion;
};

}  // namespace html
