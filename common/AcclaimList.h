#pragma once

// The acclaims ("Accalim.xml", plain XML): ready-made HTML cheers a user can
// send into the room. Their HTML is kept raw here; the chat formatter makes
// it safe. A load builds a new list and swaps it in; readers on other
// threads keep the one they hold.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/MemoryRecords.h"

namespace common {

class TAccalimManager {
 public:
  TAccalimManager();
  TAccalimManager(const TAccalimManager&) = delete;
  TAccalimManager& operator=(const TAccalimManager&) = delete;

  // Reads APath (a folder, with its trailing separator) + "Accalim.xml";
  // every "images/" in the HTML becomes APath, so the pictures resolve to
  // the acclaim folder. A missing or unparsable file changes nothing; the
  // first acclaim whose index does not convert ends the list.
  void LoadAccalimList(std::u16string_view APath);
  std::shared_ptr<const std::vector<TAccalimItem>> AccalimList() const;
  // The HTML of the acclaim at that position in load order, or "".
  std::u16string GetAccalimHtml(int AIndex) const;
  // A random position in the list (0 for an empty list).
  int GetOneAccalim() const;

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const std::vector<TAccalimItem>> FAccalimList;
};

}  // namespace common
