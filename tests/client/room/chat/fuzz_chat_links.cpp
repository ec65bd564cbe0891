// A chat view's link clicks and right clicks on any address a fragment can
// carry: nothing may throw or read past the address, a fired event's address
// starts like a pseudo link or is the address itself, and a view without
// handlers never fires or marks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/room/chat/ChatViewModel.h"
#include "platform/Text.h"

using client::room::ChatViewModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string href =
      platform::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto out = ChatViewModel::Click(href, ~0u);
  if (out.event) {
    const std::u16string& a = out.event->address;
    if (a != href && !a.starts_with(u"http://param/")) std::abort();
    if (a.size() > href.size() + 16) std::abort();
  } else if (!out.marks.empty()) {
    std::abort();
  }
  if (out.marks.size() > 3) std::abort();
  const auto none = ChatViewModel::Click(href, 0);
  if (none.event || !none.marks.empty()) std::abort();
  const auto menu = ChatViewModel::ContextMenu(href, true, false, ~0u);
  if (menu.user_menu_id && *menu.user_menu_id == 0) std::abort();
  (void)ChatViewModel::WebPageAllows(href);
  return 0;
}
