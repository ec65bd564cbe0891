/*
 * Builds the recharge and share addresses as plain strings from the values passed in, keeping no
 * state.
 */
#include "client/room/options/RoomPageAddresses.h"

#include <array>

#include "client/shell/ClientConstants.h"
#include "platform/Text.h"

namespace client::room {

namespace {
std::u16string Decimal(uint32_t v) { return platform::from_utf8(std::to_string(v)); }
}  // namespace

std::u16string RechargeAddress(std::u16string_view endpoint, uint32_t room_id, uint8_t user_level, uint32_t user_id,
                               std::u16string_view password_hash) {
  std::u16string out = std::u16string(endpoint) + u"?roomid=" + Decimal(room_id);
  // For level 0 the address ends after the room, as in "?roomid=7". A hash shorter than 33 units
  // is taken whole.
  if (user_level != 0)
    out += u"&userId=" + Decimal(user_id) + u"&UserPass=" + std::u16string(password_hash.substr(0, 33));
  return out;
}

std::u16string ShareAddress(std::u16string_view format, std::u16string_view web_url) {
  const std::array<std::u16string, 8> values = {
      URLEncodeUTF8(web_url),
      u"0",
      URLEncodeUTF8(u"我在用Ovra直播客户端，超级好用的股票交流软件，跟我一起来试试吧^_^..."),
      URLEncodeUTF8(u"超级好用的股票交流视频软件"),
      URLEncodeUTF8(u"Ovra直播客户端，股票，讲师"),
      u"",
      u"",
      u"",
  };
  std::u16string out;
  size_t next = 0;
  size_t at = 0;
  // Only `format` is searched, so inserted text cannot take up a marker. With "a%sb%s" the first
  // marker is at 1: "a" and the first value are added and the search resumes at 3, then "b" and
  // "0" follow.
  while (at < format.size()) {
    const size_t marker = format.find(u"%s", at);
    if (marker == std::u16string_view::npos) {
      out.append(format.substr(at));
      break;
    }
    out.append(format.substr(at, marker - at));
    if (next < values.size()) out += values[next];
    ++next;
    at = marker + 2;
  }
  return out;
}

}  // namespace client::room
