#pragma once

// The login window without its widgets: what the account and password boxes
// accept, what the login button checks and in which order, the remember and
// auto-login rules, the account list's delete zone, and the QQ sign-in
// addresses. The window (LoginWindow) mirrors its boxes into a LoginForm and
// does what the answers say.
//
// Passwords never reach the disk: the store keeps "md5:" and the 32-digit
// hash, or "" when the password is not remembered. A remembered hash is sent
// as it is; the box then shows a fixed mask, and any edit of the box replaces
// the mask with what is typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace client {

inline constexpr int kPasswordMaxLength = 15;

// The account as the login sends it: a decimal integer other than 0 that
// fits 32 signed bits; nothing for any other text.
std::optional<int32_t> ParseAccount(std::u16string_view text);

// What the account text is worth.
enum class AccountCheck {
  Empty,
  Invalid,  // not empty and not a non-zero integer
  Valid,
};
AccountCheck CheckAccount(std::u16string_view text);

// Where the login button's checks send the user.
enum class LoginFocus { None, Account, Password };

struct LoginCheck {
  std::u16string message;  // empty: the login starts
  LoginFocus focus = LoginFocus::None;
  bool starts() const { return message.empty(); }
};

// The login button's checks in their order: empty account, empty password,
// an account that is not a non-zero integer.
LoginCheck CheckLogin(std::u16string_view account, bool password_empty);

inline constexpr std::u16string_view kAccountWrong = u"账号有误，请重新输入！";
inline constexpr std::u16string_view kEnterAccount = u"请输入账号！";
inline constexpr std::u16string_view kEnterPassword = u"请输入密码！";

// The password as it is kept in the per-user store and sent at login.
// The stored text of a remembered password: "md5:" + 32 hex digits. An older
// file's plain value is hashed when read.
std::u16string StoredPassword(std::u16string_view hash, bool remember);
// The hash of what the store holds ("" for nothing stored).
std::u16string HashFromStore(std::u16string_view stored);

// The password box: either a remembered hash behind a mask, or typed text.
class PasswordEntry {
 public:
  // The text the box shows for a remembered hash.
  static constexpr std::u16string_view kMask = u"\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf";

  void SetRemembered(std::u16string hash);
  // The box's text after the user edited it (the mask is gone).
  void SetTyped(std::u16string text);
  void Clear();

  bool empty() const { return hash_.empty() && typed_.empty(); }
  bool remembered() const { return !hash_.empty(); }
  // What the box shows.
  std::u16string Shown() const;
  // The 32-digit hash that logs in.
  std::u16string Hash() const;

 private:
  std::u16string hash_;
  std::u16string typed_;
};

// The remember and auto-login boxes: ticking auto-login ticks remember, and
// remember can be changed only while auto-login is off.
struct RememberBoxes {
  bool remember = false;
  bool auto_login = false;
  bool remember_enabled() const { return !auto_login; }
  void SetAutoLogin(bool on) {
    auto_login = on;
    if (on) remember = true;
  }
};

// A click on a row of the account list, `x` from the panel's left edge.
enum class UserListHit { Select, Delete };
// The delete zone lies strictly between width - 30 and width - 14.
UserListHit HitUserList(int x, int panel_width);

// Where a panel slide is after one tick: both panels move 30 pixels. The
// login slide ends when the progress panel's left edge is below 2, the way
// back when the input panel's left edge is 0 or more.
inline constexpr int kSlideStep = 30;
struct SlidePanels {
  int input_left = 0;
  int progress_left = 0;
  // One tick forward; answers whether the slide has ended (nothing moved).
  bool Forward();
  // One tick back; answers whether the slide has ended.
  bool Back();
};

// QQ sign-in: the authorisation page with the implicit grant.
std::u16string QQAuthorizeAddress(std::u16string_view authorize_url, std::u16string_view app_id,
                                  std::u16string_view redirect_url);

struct TUserInfo {
  std::u16string UserNick;
  std::u16string OpenID;
  bool operator==(const TUserInfo&) const = default;
};

// The result page's address (as the browser hands it, percent-encoded or
// not): the nickname between "\"nickname\":\"" and "\",\"gender\":", the
// open id between "openId=" and "&accessToken", both in its query. Nothing
// when the address is not the configured result page `redirect_url` (same
// scheme, host, port and path) or carries no open id.
std::optional<TUserInfo> ParseQQSuccess(std::u16string_view address, std::u16string_view redirect_url);

}  // namespace client
