#include "client/room/admin/DialogRules.h"

#include <algorithm>
#include <string>

#include "client/room/admin/KickChoice.h"
#include "client/room/chat/ChatInput.h"
#include "common/Enums.h"
#include "engine/html/ChatLink.h"

namespace client::room::admin {

namespace {

std::u16string Number(uint32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

uint8_t Kind(bool system_checked, bool system_visible) {
  return system_checked && system_visible ? kSystemNotice : kRoomNotice;
}

}  // namespace

bool SystemNoticeAllowed(uint8_t mng_level) {
  using common::TMngLevel;
  const auto level = static_cast<TMngLevel>(mng_level);
  return level == TMngLevel::mlGaoGuan || level == TMngLevel::mlJingL || level == TMngLevel::mlBoss;
}

int NoticeEditSize(int stored_size) {
  return std::max(stored_size, 14);
}

common::TSysFontStyle NoticeFontAtCreation(const common::TSysFontStyle& stored) {
  return UsableChatFont(stored);
}

NoticeResult SendEdited(std::u16string_view html, bool system_checked, bool system_visible) {
  const std::u16string_view text = Trimmed(html);
  if (text.empty()) return kEmptyNotice;
  return NoticeSend{Kind(system_checked, system_visible), std::u16string(text), false};
}

NoticeResult SendTemplate(const NoticeTemplate* selected, bool system_checked, bool system_visible) {
  if (selected == nullptr) return kNoTemplate;
  return NoticeSend{Kind(system_checked, system_visible), selected->content, false};
}

NoticeResult PreviewTemplate(const NoticeTemplate* selected) {
  if (selected == nullptr) return kNoTemplate;
  const std::u16string_view text = Trimmed(selected->content);
  if (text.empty()) return kEmptyNotice;
  return NoticeSend{kRoomNotice, std::u16string(text), true};
}

ScopedNoticeFont::ScopedNoticeFont(const Get& get, Set set, const common::TSysFontStyle& temporary)
    : set_(std::move(set)), saved_(get()) {
  set_(temporary);
}

ScopedNoticeFont::~ScopedNoticeFont() {
  set_(saved_);
}

std::variant<LockSend, const char*> LockChoice(bool normal_checked, std::u16string_view password) {
  if (normal_checked) return LockSend{false, std::u16string(password)};
  if (Trimmed(password).empty()) return kEmptyPassword;
  return LockSend{true, std::u16string(password)};
}

std::u16string ShownRoomPassword(std::u16string_view stored) {
  return std::u16string(stored.substr(0, kRoomPasswordUnits));
}

std::u16string UnbanPageUrl(std::u16string_view endpoint, uint32_t room_id, uint32_t user_id,
                            std::u16string_view password_hash) {
  std::u16string url(endpoint);
  url += u"RoomID=" + chat_link::EncodeSegment(Number(room_id));
  url += u"&userId=" + chat_link::EncodeSegment(Number(user_id));
  url += u"&userpass=" + chat_link::EncodeSegment(password_hash.substr(0, kPasswordHashUnits));
  return url;
}

}  // namespace client::room::admin
