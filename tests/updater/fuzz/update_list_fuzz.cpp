// Update lists come from the network: bind the bytes as a list, validate it
// and place every item under a temporary install folder. Whatever the list
// says, an accepted path must lie inside that folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/core/ItemPath.h"
#include "updater/core/UpdateList.h"

namespace {

namespace fs = std::filesystem;

const fs::path& base() {
  static const fs::path folder = [] {
    std::string templ = (fs::temp_directory_path() / "update-list-fuzz-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    const fs::path p = fs::canonical(templ);
    fs::create_directories(p / "Skin" / "Default");
    return p;
  }();
  return folder;
}

bool under(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i)
    if (i == inner.end() || *o != *i) return false;
  for (; i != inner.end(); ++i)
    if (*i == ".." || *i == ".") return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = updater::UpdateList::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!list) return 0;
  list->ReadVersion();
  updater::ValidateList(*list, base(), base() / "Update", int64_t(1) << 30);
  const updater::UpdateItems items = list->items();
  size_t n = 0;
  for (updater::UpdateItem i = items.Get(0); i && n < 200; i = updater::UpdateItem(i.node().next_sibling("item")), ++n) {
    const auto p = updater::ItemPath(base(), i.LocalRelavivePath(), i.FileName());
    if (!p) continue;
    if (!under(base(), *p)) std::abort();
    if (!under(base(), fs::weakly_canonical(p->parent_path()))) std::abort();
  }
  return 0;
}
