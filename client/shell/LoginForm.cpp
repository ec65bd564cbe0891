#include "client/shell/LoginForm.h"

#include <charconv>
#include <string>

#include "client/base/PasswordHash.h"
#include "client/shell/ClientConstants.h"
#include "engine/html/ChatLink.h"
#include "platform/Text.h"

namespace client {

namespace {

constexpr std::u16string_view kStorePrefix = u"md5:";

bool IsHash(std::u16string_view text) {
  if (text.size() != 32) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

std::u16string_view Between(std::u16string_view text, std::u16string_view start, std::u16string_view end) {
  const size_t a = text.find(start);
  if (a == std::u16string_view::npos) return {};
  const size_t from = a + start.size();
  const size_t b = text.find(end, from);
  if (b == std::u16string_view::npos) return {};
  return text.substr(from, b - from);
}

}  // namespace

std::optional<int32_t> ParseAccount(std::u16string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  int32_t value = 0;
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  if (*first == '+') ++first;  // an explicit sign, as the integer conversion takes it
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || value == 0) return std::nullopt;
  return value;
}

AccountCheck CheckAccount(std::u16string_view text) {
  if (text.empty()) return AccountCheck::Empty;
  return ParseAccount(text) ? AccountCheck::Valid : AccountCheck::Invalid;
}

LoginCheck CheckLogin(std::u16string_view account, bool password_empty) {
  if (account.empty()) return {std::u16string(kEnterAccount), LoginFocus::Account};
  if (password_empty) return {std::u16string(kEnterPassword), LoginFocus::Password};
  if (!ParseAccount(account)) return {std::u16string(kAccountWrong), LoginFocus::Account};
  return {};
}

std::u16string StoredPassword(std::u16string_view hash, bool remember) {
  if (!remember || hash.empty()) return {};
  return std::u16string(kStorePrefix) + std::u16string(hash);
}

std::u16string HashFromStore(std::u16string_view stored) {
  if (stored.empty()) return {};
  if (stored.starts_with(kStorePrefix) && IsHash(stored.substr(kStorePrefix.size())))
    return std::u16string(stored.substr(kStorePrefix.size()));
  // An older file kept the typed text: it logs in by its hash, and the next
  // save replaces it.
  return PasswordMD5Hex(stored);
}

void PasswordEntry::SetRemembered(std::u16string hash) {
  hash_ = std::move(hash);
  typed_.clear();
}

void PasswordEntry::SetTyped(std::u16string text) {
  hash_.clear();
  typed_ = std::move(text);
  if (typed_.size() > static_cast<size_t>(kPasswordMaxLength)) typed_.resize(kPasswordMaxLength);
}

void PasswordEntry::Clear() {
  hash_.clear();
  typed_.clear();
}

std::u16string PasswordEntry::Shown() const { return remembered() ? std::u16string(kMask) : typed_; }

std::u16string PasswordEntry::Hash() const { return remembered() ? hash_ : PasswordMD5Hex(typed_); }

UserListHit HitUserList(int x, int panel_width) {
  return (x > panel_width - 30 && x < panel_width - 14) ? UserListHit::Delete : UserListHit::Select;
}

bool SlidePanels::Forward() {
  if (progress_left < 2) return true;
  input_left -= kSlideStep;
  progress_left -= kSlideStep;
  return false;
}

bool SlidePanels::Back() {
  if (input_left >= 0) return true;
  input_left += kSlideStep;
  progress_left += kSlideStep;
  return false;
}

std::u16string QQAuthorizeAddress(std::u16string_view authorize_url, std::u16string_view app_id,
                                  std::u16string_view redirect_url) {
  if (authorize_url.empty()) return {};
  std::u16string out(authorize_url);
  out += out.find(u'?') == std::u16string::npos ? u'?' : u'&';
  out += u"response_type=token&client_id=";
  out += URLEncodeUTF8(app_id);
  out += u"&redirect_uri=";
  out += URLEncodeUTF8(redirect_url);
  out += u"&scope=all";
  return out;
}

std::optional<TUserInfo> ParseQQSuccess(std::u16string_view address) {
  const std::u16string decoded = chat_link::DecodeSegment(address);
  if (decoded.find(u"success.aspx") == std::u16string::npos) return std::nullopt;
  TUserInfo info;
  info.UserNick = std::u16string(Between(decoded, u"\"nickname\":\"", u"\",\"gender\":"));
  info.OpenID = std::u16string(Between(decoded, u"openId=", u"&accessToken"));
  if (info.OpenID.empty()) return std::nullopt;
  return info;
}

}  // namespace client
