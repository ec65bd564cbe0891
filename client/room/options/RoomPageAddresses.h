#pragma once

// The addresses of the room's service pages: recharge and share. No Qt.
// The recharge address carries the own password hash (the payment page
// needs it): it is handed to the user's browser and never logged.

#include <cstdint>
#include <string>
#include <string_view>

namespace client::room {

// `endpoint` (the recharge page) + "?roomid=" + the room; for a registered
// user (level not 0) also "&userId=" + id + "&UserPass=" + the hash (at most
// 33 units).
std::u16string RechargeAddress(std::u16string_view endpoint, uint32_t room_id, uint8_t user_level, uint32_t user_id,
                               std::u16string_view password_hash);

// The share page: `format` holds eight "%s", filled in order, marker by
// marker (a value is never read as a format): the room's web address
// URL-encoded, "0", the three share texts URL-encoded, then three empty
// texts. Markers past the eighth get empty texts.
std::u16string ShareAddress(std::u16string_view format, std::u16string_view web_url);

}  // namespace client::room
