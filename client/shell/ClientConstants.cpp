#include "client/shell/ClientConstants.h"

#include <algorithm>

#include "common/Endpoints.h"
#include "platform/Text.h"

namespace client {

namespace {

bool KeptAsIs(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::u16string_view(u"!$'()*-.@_").find(c) != std::u16string_view::npos;
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

std::u16string URLEncodeUTF8(std::u16string_view text, bool /*unused*/) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (const char byte : platform::to_utf8(text)) {
    const auto c = static_cast<unsigned char>(byte);
    if (KeptAsIs(c)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back(u'+');
    } else {
      out.push_back(u'%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::u16string_view GetUserQueryFormat() {
  return u"%s?UserID=%d&UserPass=%s";
}

bool ContainsText(std::u16string_view text, std::u16string_view sub_text) {
  if (sub_text.empty()) return false;
  const auto same = [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); };
  return std::search(text.begin(), text.end(), sub_text.begin(), sub_text.end(), same) != text.end();
}

std::u16string GetMicStateDesc(int mic_state) {
  const auto name = [mic_state] { return common::GetMicStateName(static_cast<common::TMicState>(mic_state)); };
  switch (mic_state) {
    case 1:
      return name() + u"上";
    case 3:
    case 4:
      return name() + u"在VIP麦上";
    case 2:
    case 5:
      return name() + u"排麦中";
    default:
      return {};
  }
}

}  // namespace client
