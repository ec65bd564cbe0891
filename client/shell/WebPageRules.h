#pragma once

// The rules of the shell's web page windows, without widgets: the list of
// open web views, when a window navigates or reloads, how a window grows to
// fit its page, and the account page's address.

#include <algorithm>
#include <utility>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// Every open web view, in opening order. A closed one leaves the list
// wherever it stands.
template <typename Window>
class WebViewList {
 public:
  void Add(Window* w) { items_.push_back(w); }
  // True when `w` was in the list.
  bool Remove(Window* w) {
    const auto it = std::find(items_.begin(), items_.end(), w);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  // Empties the list, handing back what it held.
  std::vector<Window*> TakeAll() { return std::exchange(items_, {}); }
  const std::vector<Window*>& Items() const { return items_; }

 private:
  std::vector<Window*> items_;
};

// What SetWebUrl does with an address.
enum class WebUrlAction : uint8_t { Navigate, Reload, Nothing };
// `reload_same`: the web view reloads an address it shows already; the web
// application window does nothing then.
WebUrlAction SetWebUrlAction(std::u16string_view current, std::u16string_view target, bool reload_same);

struct PageFit {
  int browser_width = 0;
  int browser_height = 0;
  int move_x = 0;  // the window's move, so that it grows around its centre
  int move_y = 0;
  bool operator==(const PageFit&) const = default;
};
// A page wider or taller than its browser: the browser takes the page's
// size, and the window moves by half the difference between its client
// area and the new browser size.
PageFit FitToPage(int browser_width, int browser_height, int scroll_width, int scroll_height, int client_width,
                  int client_height);

// The account page: endpoint 19 + "userid=" + id + "&userpass=" + hash +
// "&roomid=" + room id (the hash form-encoded).
std::u16string MyAccountAddress(std::u16string_view endpoint, uint32_t user_id, std::u16string_view password_hash,
                                uint32_t room_id);

// The salary page: endpoint 17 + "userid=" + id + "&roomid=" + room id +
// "&userpass=" + hash (the hash form-encoded).
std::u16string SalaryAddress(std::u16string_view endpoint, uint32_t user_id, uint32_t room_id,
                             std::u16string_view password_hash);

}  // namespace client
