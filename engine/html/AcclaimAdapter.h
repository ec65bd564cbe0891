#pragma once

// The formatter's acclaim source over the real acclaim list. The list keeps
// its HTML raw (its pictures already point into the folder it was loaded
// from); the formatter sanitises it, allowing pictures from that folder.
//
// The adapter holds a shared_ptr to the list and reads its current snapshot
// at every call, so a reload shows at the next line; the list publishes
// immutable snapshots, so calls from several threads are safe.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/html/HtmlSources.h"

namespace common {
class TAccalimManager;
}  // namespace common

namespace html {

class AcclaimListSource final : public IAcclaimList {
 public:
  // folder: the folder the list was (or will be) loaded from. The list must
  // not be null.
  AcclaimListSource(std::shared_ptr<const common::TAccalimManager> list, std::filesystem::path folder);
  std::u16string AcclaimHtml(int index) const override;
  std::filesystem::path Folder() const override;

 private:
  std::shared_ptr<const common::TAccalimManager> list_;
  std::filesystem::path folder_;
};

}  // namespace html
