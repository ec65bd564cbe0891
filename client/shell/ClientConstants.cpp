#include "client/shell/ClientConstants.h"

#include <algorithm>

#include "common/Endpoints.h"
#include "common/TextCoding.h"

namespace client {

namespace {

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

std::u16string URLEncodeUTF8(std::u16string_view text, bool /*unused*/) {
  return common::PercentEncode(text, common::PercentRule::Form);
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
