#pragma once

// The user's own texts (room notices, welcome texts, broadcasts, reasons,
// automatic and quick replies) in "MsgEditList.xml" of the user's folder:
// plain XML, root "Root", one "MsgEditItem" per template and one
// "MsgEditIDQueue" holding the next id. The file is replaced atomically and
// readable by the user only. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/base/ResourceFiles.h"
#include "common/MemoryRecords.h"

class TXmlHelper;

namespace client {

class TMsgEditManager {
 public:
  // Opens the file, or starts an empty document when there is none. A file
  // that does not read is moved aside (it would be overwritten at the next
  // save) and the templates start empty; when it cannot be moved, the
  // manager stays inactive and every change fails.
  explicit TMsgEditManager(std::filesystem::path file, const ResourceFiles& files = ResourceFiles::Disk(),
                           ResourceLog log = DailyResourceLog());
  // Saves pending changes.
  ~TMsgEditManager();
  TMsgEditManager(const TMsgEditManager&) = delete;
  TMsgEditManager& operator=(const TMsgEditManager&) = delete;

  // Names and ids (as text) of one kind, in file order.
  void LoadMsgEditList(std::vector<std::u16string>& AItems, std::vector<std::u16string>& AIdItems,
                       common::TMsgEditType MsgEditType) const;
  // Zeroes the record and fills it from the template of that id; false
  // when there is none.
  bool GetMsgEditItem(int32_t MsgEditID, common::TMsgEditInfo& item) const;
  // Adds (an id of 0 or less takes the next one) or replaces the template,
  // reads it back into `item`, and saves unless BatchSave.
  bool AddMagEditItem(common::TMsgEditInfo& item);
  // Removes the template (true when there was none), saves unless BatchSave.
  bool DeleteMsgEdit(int32_t MsgEditID);
  // Writes the file when something changed; false when there is no
  // document or the write fails.
  bool Save();

  int32_t ShowCount() const { return 1; }
  bool Active() const;
  bool BatchSave() const { return FBatchSave; }
  void SetBatchSave(bool batch) { FBatchSave = batch; }

 private:
  int32_t NextId();
  bool Changed();

  std::filesystem::path FMsgEditFilename;
  const ResourceFiles& files_;
  ResourceLog log_;
  std::unique_ptr<TXmlHelper> FXmlHelper;  // null: inactive
  bool FModified = false;
  bool FBatchSave = false;
};

}  // namespace client
