#include "client/shell/WebPageRules.h"

#include "client/shell/ClientConstants.h"
#include "platform/Text.h"

namespace client {

namespace {

std::u16string decimal(uint32_t v) { return platform::from_utf8(std::to_string(v)); }

}  // namespace

WebUrlAction SetWebUrlAction(std::u16string_view current, std::u16string_view target, bool reload_same) {
  if (current != target) return WebUrlAction::Navigate;
  return reload_same ? WebUrlAction::Reload : WebUrlAction::Nothing;
}

PageFit FitToPage(int browser_width, int browser_height, int scroll_width, int scroll_height, int client_width,
                  int client_height) {
  PageFit fit;
  fit.browser_width = std::max(browser_width, scroll_width);
  fit.browser_height = std::max(browser_height, scroll_height);
  fit.move_x = (client_width - fit.browser_width) / 2;
  fit.move_y = (client_height - fit.browser_height) / 2;
  return fit;
}

std::u16string MyAccountAddress(std::u16string_view endpoint, uint32_t user_id, std::u16string_view password_hash,
                                uint32_t room_id) {
  return std::u16string(endpoint) + u"userid=" + decimal(user_id) + u"&userpass=" + URLEncodeUTF8(password_hash) +
         u"&roomid=" + decimal(room_id);
}

std::u16string SalaryAddress(std::u16string_view endpoint, uint32_t user_id, uint32_t room_id,
                             std::u16string_view password_hash) {
  return std::u16string(endpoint) + u"userid=" + decimal(user_id) + u"&roomid=" + decimal(room_id) + u"&userpass=" +
         URLEncodeUTF8(password_hash);
}

}  // namespace client
