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

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string LowerText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

// An http(s) address cut into what decides which page it names. Addresses
// with user info are not taken apart (they are not ours to follow).
struct PageAddress {
  std::u16string scheme;
  std::u16string host;
  int port = 0;
  std::u16string path;
  std::u16string query;
};

std::optional<PageAddress> SplitPageAddress(std::u16string_view address) {
  const size_t colon = address.find(u"://");
  if (colon == std::u16string_view::npos) return std::nullopt;
  PageAddress out;
  out.scheme = LowerText(address.substr(0, colon));
  if (out.scheme != u"http" && out.scheme != u"https") return std::nullopt;
  std::u16string_view rest = address.substr(colon + 3);
  const size_t authority_end = rest.find_first_of(u"/?#");
  const std::u16string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::u16string_view::npos ? std::u16string_view{} : rest.substr(authority_end);
  if (authority.empty() || authority.find(u'@') != std::u16string_view::npos) return std::nullopt;
  const size_t port_colon = authority.rfind(u':');
  out.host = LowerText(authority.substr(0, port_colon));
  out.port = out.scheme == u"https" ? 443 : 80;
  if (port_colon != std::u16string_view::npos) {
    const std::u16string_view digits = authority.substr(port_colon + 1);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return std::nullopt;
      port = port * 10 + (c - u'0');
    }
    out.port = port;
  }
  if (out.host.empty()) return std::nullopt;
  const size_t fragment = rest.find(u'#');
  rest = rest.substr(0, fragment);
  const size_t question = rest.find(u'?');
  out.path = std::u16string(rest.substr(0, question));
  if (out.path.empty()) out.path = u"/";
  if (question != std::u16string_view::npos) out.query = std::u16string(rest.substr(question + 1));
  return out;
}

}  // namespace

std::optional<TUserInfo> ParseQQSuccess(std::u16string_view address, std::u16string_view redirect_url) {
  // Only the configured result page counts: same scheme, host, port and
  // path; its values are read from its own query.
  const auto page = SplitPageAddress(address);
  const auto expected = SplitPageAddress(redirect_url);
  if (!page || !expected || page->scheme != expected->scheme || page->host != expected->host ||
      page->port != expected->port || page->path != expected->path) {
    return std::nullopt;
  }
  const std::u16string query = chat_link::DecodeSegment(page->query);
  if (query.rfind(u"openId=", 0) != 0 && query.find(u"&openId=") == std::u16string::npos) return std::nullopt;
  TUserInfo info;
  info.UserNick = std::u16string(Between(query, u"\"nickname\":\"", u"\",\"gender\":"));
  info.OpenID = std::u16string(Between(query, u"openId=", u"&accessToken"));
  if (info.OpenID.empty()) return std::nullopt;
  return info;
}

}  // namespace client
