#pragma once

// The formatter's sources over the real lists: the level list, the gift list,
// the car list and the per-user configuration store.
//
// Each adapter holds a shared_ptr to its list, so the list lives as long as any
// formatter snapshot that still refers to the adapter; the owner need not
// outlive the formatter. Every call reads the list's current snapshot through
// the list's own getter (nothing is cached here), so the next line formatted
// after a reload already shows the new entries. The lists publish immutable
// snapshots under a short lock, and the configuration store hands out copies,
// so the adapters may be called from several threads at once.
//
// Replacing a list object (not reloading it) means handing the formatter a new
// adapter over the new object through its setter.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/html/HtmlSources.h"

namespace common {
class TCarManager;
class TGiftManager;
class TUserConfigManager;
class TUserLevelManager;
}  // namespace common

namespace html {

// An adapter without its list would fail at the first line formatted, far
// from the mistake; adapters refuse it where they are made.
template <class T>
std::shared_ptr<const T> Required(std::shared_ptr<const T> list) {
  if (!list) throw std::invalid_argument("list adapter: no list given");
  return list;
}

class THtmlFormat;

// User level names from the level list. The list must not be null.
class LevelListNames final : public ILevelNames {
 public:
  explicit LevelListNames(std::shared_ptr<const common::TUserLevelManager> list);
  std::u16string UserLevelName(int level) const override;

 private:
  std::shared_ptr<const common::TUserLevelManager> list_;
};

// Gift name, unit and price from the gift list. The list must not be null.
class GiftListCatalog final : public IGiftCatalog {
 public:
  explicit GiftListCatalog(std::shared_ptr<const common::TGiftManager> list);
  std::optional<GiftEntry> Gift(int gift_id) const override;

 private:
  std::shared_ptr<const common::TGiftManager> list_;
};

// Car names from the car list; the picture address is the car list's
// (endpoint 6 of the current settings, the id, "_s.gif"). The list must not
// be null.
class CarListCatalog final : public ICarCatalog {
 public:
  explicit CarListCatalog(std::shared_ptr<const common::TCarManager> list);
  std::u16string CarName(int car_id) const override;
  std::u16string CarURL(int car_id) const override;

 private:
  std::shared_ptr<const common::TCarManager> list_;
};

// The show-id flags of the room settings held by the configuration store.
// The store must not be null.
class RoomConfigDisplayOptions final : public IChatDisplayOptions {
 public:
  explicit RoomConfigDisplayOptions(std::shared_ptr<const common::TUserConfigManager> store);
  bool PublicChatShowID() const override;
  bool PrivateChatShowID() const override;

 private:
  std::shared_ptr<const common::TUserConfigManager> store_;
};

// The same two sources over a list the client may replace at any time: each
// call asks `current` for the list of the moment (the client's slot) and
// answers as if nothing were listed while it gives null.
template <class List>
using CurrentList = std::function<std::shared_ptr<const List>()>;

class CurrentLevelNames final : public ILevelNames {
 public:
  explicit CurrentLevelNames(CurrentList<common::TUserLevelManager> current) : current_(std::move(current)) {}
  std::u16string UserLevelName(int level) const override;

 private:
  CurrentList<common::TUserLevelManager> current_;
};

class CurrentDisplayOptions final : public IChatDisplayOptions {
 public:
  explicit CurrentDisplayOptions(CurrentList<common::TUserConfigManager> current) : current_(std::move(current)) {}
  bool PublicChatShowID() const override;
  bool PrivateChatShowID() const override;

 private:
  CurrentList<common::TUserConfigManager> current_;
};

// Sets the formatter's week-star base to endpoint 7 of the endpoint table as
// the settings give it now. The formatter keeps the text it is given, so this
// is read when called: call it at set-up and again after the site settings
// are replaced. An empty room-site host gives an empty base, and the
// week-star banner is then the empty text.
void ApplyWeekStarBase(THtmlFormat& format);

}  // namespace html
