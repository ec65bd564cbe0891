#include "engine/html/AcclaimAdapter.h"

#include <utility>

#include "common/AcclaimList.h"
#include "engine/html/ListAdapters.h"

namespace html {

AcclaimListSource::AcclaimListSource(std::shared_ptr<const common::TAccalimManager> list,
                                     std::filesystem::path folder)
    : list_(Required(std::move(list))), folder_(std::move(folder)) {}

std::u16string AcclaimListSource::AcclaimHtml(int index) const {
  return list_->GetAccalimHtml(index);
}

std::filesystem::path AcclaimListSource::Folder() const {
  return folder_;
}

}  // namespace html
