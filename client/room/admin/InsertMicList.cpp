#include "client/room/admin/InsertMicList.h"

#include <algorithm>
#include <string>

#include "client/room/admin/KickChoice.h"
#include "client/room/admin/UserMenuRules.h"

namespace client::room::admin {

void InsertMicList::Clear(InsertMode mode) {
  mode_ = mode;
  entries_.clear();
}

void InsertMicList::AddUser(std::u16string_view nick, uint32_t user_id, int order) {
  InsertMicEntry e;
  e.text = ViewInfoCaption(MenuTarget{user_id, std::u16string(nick)});
  e.user_id = user_id;
  e.order = order;
  auto at = std::find_if(entries_.begin(), entries_.end(), [&](const InsertMicEntry& x) { return x.order > order; });
  entries_.insert(at, std::move(e));
}

InsertMicList::DoubleClick InsertMicList::OnDoubleClick(int selected) const {
  DoubleClick out;
  if (entries_.empty()) {
    out.close = true;
    return out;
  }
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return out;
  const InsertMicEntry& e = entries_[static_cast<std::size_t>(selected)];
  const int32_t position = kMicPositionIsUserId ? static_cast<int32_t>(e.user_id) : e.order;
  out.pick = MicPick{mode_, position};
  out.close = true;
  return out;
}

std::optional<std::u16string> MicLabel(int mic_id) {
  switch (mic_id) {
    case 1:
      return u"一麦";
    case 2:
      return u"二麦";
    case 3:
      return u"三麦";
    default:
      return std::nullopt;
  }
}

std::optional<uint32_t> AddMinutes(std::u16string_view text) {
  auto value = ParseDigits(Trimmed(text), 9);
  if (!value || *value == 0) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

}  // namespace client::room::admin
