#pragma once

// The rules of the room's broadcast, lock and unban dialogs, apart from
// their widgets.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/Records.h"

namespace client::room::admin {

// ---- room broadcast ----

inline constexpr const char* kEmptyNotice = "发送内容不能为空！";
inline constexpr const char* kNoTemplate = "没有常用广播，请选择！";
inline constexpr uint8_t kRoomNotice = 4;
inline constexpr uint8_t kSystemNotice = 5;

// The system broadcast box shows for the three top manager levels only.
bool SystemNoticeAllowed(uint8_t mng_level);

// The edit shows the notice font at 14 points at least; the stored size is
// kept as it is.
int NoticeEditSize(int stored_size);

// The notice font the dialog starts from: a stored font never chosen (size 0)
// would send notices in size 0, so it becomes the usable chat font, which the
// caller stores.
common::TSysFontStyle NoticeFontAtCreation(const common::TSysFontStyle& stored);

struct NoticeSend {
  uint8_t kind = kRoomNotice;
  std::u16string html;
  bool test = false;
  bool operator==(const NoticeSend&) const = default;
};
using NoticeResult = std::variant<NoticeSend, const char*>;

// "发布" beside the edit (the edit is cleared either way). A system box that
// is hidden counts as unchecked.
NoticeResult SendEdited(std::u16string_view html, bool system_checked, bool system_visible);

struct NoticeTemplate {
  std::u16string content;
  common::TSysFontStyle font;
};
// "发布" beside the templates: the content as it stands, even empty.
NoticeResult SendTemplate(const NoticeTemplate* selected, bool system_checked, bool system_visible);
// "预览": trimmed, refused when empty, always a room notice shown locally.
NoticeResult PreviewTemplate(const NoticeTemplate* selected);

// Swaps the stored notice font for a template's during one send and puts the
// old one back on every way out, a throwing send included.
class ScopedNoticeFont {
 public:
  using Get = std::function<common::TSysFontStyle()>;
  using Set = std::function<void(const common::TSysFontStyle&)>;
  ScopedNoticeFont(const Get& get, Set set, const common::TSysFontStyle& temporary);
  ~ScopedNoticeFont();
  ScopedNoticeFont(const ScopedNoticeFont&) = delete;
  ScopedNoticeFont& operator=(const ScopedNoticeFont&) = delete;

 private:
  Set set_;
  common::TSysFontStyle saved_;
};

// ---- room lock ----

inline constexpr const char* kEmptyPassword = "密码不能为空！";
inline constexpr std::size_t kLockPasswordUnits = 15;
inline constexpr std::size_t kRoomPasswordUnits = 32;

struct LockSend {
  bool lock = false;
  std::u16string password;  // as typed
  bool operator==(const LockSend&) const = default;
};
// "确定": "正常" unlocks with the field as it stands; locking needs a password
// that is not blank.
std::variant<LockSend, const char*> LockChoice(bool normal_checked, std::u16string_view password);

// The room's password as the dialog shows it: at most 32 units.
std::u16string ShownRoomPassword(std::u16string_view stored);

// ---- unban page ----

inline constexpr std::size_t kPasswordHashUnits = 33;

// The page's address: the service's unban endpoint followed by the room, the
// user and the password hash, each value percent-encoded. It carries the
// hash: never log it.
std::u16string UnbanPageUrl(std::u16string_view endpoint, uint32_t room_id, uint32_t user_id,
                            std::u16string_view password_hash);

}  // namespace client::room::admin
