#pragma once

// The car catalogue ("CarList.xml", plain XML): names and pictures of the cars
// shown when a user with a car enters. A load builds a new list and swaps it
// in; readers on other threads keep the one they hold.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/MemoryRecords.h"

namespace common {

struct TCarList {
  std::vector<TCarInfo> Cars;                          // load order
  std::unordered_map<std::int32_t, std::size_t> ByID;  // the first car of an id
};

class TCarManager {
 public:
  TCarManager();
  TCarManager(const TCarManager&) = delete;
  TCarManager& operator=(const TCarManager&) = delete;

  // Reads AXMLFile (a folder, with its trailing separator) + "CarList.xml".
  // A missing or unparsable file changes nothing; the first car whose numbers
  // do not convert ends the list.
  void LoadCarList(std::u16string_view AXMLFile);
  std::shared_ptr<const TCarList> CarList() const;
  // The name of the car, or "".
  std::u16string GetCarName(std::int32_t ACarID) const;
  // The car picture address (endpoint 6, the id, "_s.gif"), listed or not.
  static std::u16string GetCarURL(std::int32_t ACarID);

 private:
  mutable std::mutex FLock;
  std::shared_ptr<const TCarList> FCarList;
};

}  // namespace common
