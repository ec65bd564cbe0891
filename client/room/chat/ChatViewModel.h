#pragma once

// What a chat view decides without its browser: the line count and the
// automatic clear, the last five lines, what a link click fires and which
// links it marks done, and the context menu's choice. No Qt; the view
// (ChatView) applies the decisions to its page.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/RoomPorts.h"

namespace client::room {

class ChatViewModel {
 public:
  static constexpr int kClearAfter = 150;
  static constexpr size_t kKeepLines = 5;

  // What the view does for one appended fragment: when `clear_first`, empty
  // the page and show `replay` again (in order) before the fragment.
  struct AppendPlan {
    bool clear_first = false;
    std::vector<std::u16string> replay;
  };
  AppendPlan Append(std::u16string_view html);
  // The view's ClearView: the count and the kept lines start again.
  void Clear();

  int count() const { return count_; }
  const std::deque<std::u16string>& last_lines() const { return last_; }

  bool enable_scroll = true;
  bool enable_clear = true;

  // A link done: the element found by `id` gets `inner_html` (when set) and
  // `color` (when set), loses its address and has its id changed so it is
  // not found again.
  struct Mark {
    std::u16string id;
    std::optional<std::u16string> inner_html;
    std::optional<std::u16string> color;
    bool operator==(const Mark&) const = default;
  };
  struct ClickOutcome {
    std::optional<LinkEvent> event;  // empty when the view does not fire it
    std::vector<Mark> marks;         // applied after the event (before it for
    bool marks_first = false;        // red envelopes and apps)
  };
  // A click on `href`; `bound` holds LinkKindBit of every event the view
  // fires. A kind that is not bound neither fires nor marks.
  static ClickOutcome Click(std::u16string_view href, uint32_t bound);

  // The context menu: a right click over a user link (id not 0) with the
  // user menu bound opens the user menu; otherwise the view's own menu with
  // its items enabled.
  struct MenuChoice {
    std::optional<uint32_t> user_menu_id;
    bool select_all = false;
    bool copy = false;
    bool clear = false;
  };
  static MenuChoice ContextMenu(std::u16string_view link_url, bool has_lines, bool has_selection,
                                uint32_t bound);

  // A web page view (the rank page) goes to http and https addresses only.
  static bool WebPageAllows(std::u16string_view url);

  // How long the next batch of the view's page operations waits, when the
  // last batch went `since_last_ms` ago (none yet: empty): batches keep
  // `gap_ms` apart, so that lines coming faster go to the page together,
  // and a line after a quiet while goes at once.
  static int64_t BatchWait(std::optional<int64_t> since_last_ms, int64_t gap_ms);

 private:
  int count_ = 0;
  std::deque<std::u16string> last_;
};

}  // namespace client::room
