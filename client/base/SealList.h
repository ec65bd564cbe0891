#pragma once

// The seal list: the seals the service ships in "SealList.xml" of the seal
// folder (plain XML, never written back), in file order, each with the index
// of its picture. Seal ids name picture files, so only decimal integers are
// taken; any other id is skipped with a log line. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "client/base/ResourceFiles.h"
#include "common/MemoryRecords.h"

namespace client {

class TSealManager {
 public:
  explicit TSealManager(std::filesystem::path seal_folder, const ResourceFiles& files = ResourceFiles::Disk(),
                        ResourceLog log = DailyResourceLog());

  // Adds the picture of a seal and answers its index (-1 when none).
  using AddPicture = std::function<int32_t(int32_t seal_id)>;

  // Reads the list again; each seal's picture index comes from
  // `add_picture` (none given: -1).
  void LoadSeal(const AddPicture& add_picture = {});

  const std::vector<int32_t>& SealInfoList() const { return FSealInfos; }
  // Zero the record, then fill it from the first seal of that id (or
  // picture index); false when there is none.
  bool GetRealItem(int32_t SealID, common::TSealItem& item) const;
  bool GetRealItemByIndex(int32_t SealIndex, common::TSealItem& item) const;

  const std::filesystem::path& SealPath() const { return FSealPath; }
  int32_t ShowCount() const { return 1; }

 private:
  std::filesystem::path FSealPath;
  const ResourceFiles& files_;
  ResourceLog log_;
  std::vector<int32_t> FSealInfos;
  std::vector<common::TSealItem> items_;
};

}  // namespace client
