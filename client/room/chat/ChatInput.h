#pragma once

// The chat input's decisions without widgets: the word filter, the chat
// target list, what a send does with the input's text, the announcement
// editor's text and the font bar's sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Records.h"

namespace client::room {

// Every occurrence of every entry, in list order and case-sensitive, becomes
// "***". Empty entries are skipped (they would match everywhere).
std::u16string FilterWords(std::u16string_view text, const std::vector<std::u16string>& filters);

// What the send button and Enter do with the input's text: a blank text gives
// the tip and sends nothing; any other text goes out filtered (untrimmed).
struct ChatSend {
  std::optional<std::u16string> tip;   // set: show it, send nothing, keep the input
  std::u16string text;                 // the filtered text to send
};
ChatSend PrepareChatSend(std::u16string_view text, const std::vector<std::u16string>& filters);
inline constexpr std::u16string_view kEmptyChatTip = u"发送内容不能为空！";

// The chat target list: "大家" (id 0) first, then users in the order they
// were added. The current target is the selected entry.
class ChatTargetList {
 public:
  static constexpr std::u16string_view kEverybody = u"大家";
  struct Entry {
    uint32_t id;
    std::u16string nick;
    bool operator==(const Entry&) const = default;
  };

  ChatTargetList();

  // Adds the user when not listed and `is_add`; renames a listed user; and,
  // when `is_add`, makes the user the target. Id 0, and an unlisted user
  // without `is_add`, change nothing.
  void SetChatGiftObject(uint32_t id, std::u16string_view nick, bool is_add);
  // Removes the user; a removed target falls back to everybody.
  void DeleteUser(uint32_t id);
  // The user picked an entry of the list; out of range is ignored.
  void Select(size_t index);
  // Back to the single "大家" entry, selected.
  void Clear();

  const std::vector<Entry>& entries() const { return entries_; }
  size_t selected() const { return selected_; }
  uint32_t target_id() const { return entries_[selected_].id; }
  const std::u16string& target_nick() const { return entries_[selected_].nick; }

 private:
  std::optional<size_t> IndexOf(uint32_t id) const;

  std::vector<Entry> entries_;
  size_t selected_ = 0;
};

// The announcement editor's lines, each followed by CRLF, as one text; an
// empty editor gives "". A last line end does not open another line.
std::u16string JoinMemoLines(std::u16string_view memo);

// What an input accepts of typed, pasted or dropped text: C0 controls other
// than TAB, CR and LF, DEL, C1 controls, U+FFFC (the picture character),
// non-characters and lone surrogates are removed; CRLF and CR become LF.
std::u16string CleanInputText(std::u16string_view text);

// How many units of `text` fit in `room` without splitting a surrogate pair.
size_t FitUnits(std::u16string_view text, size_t room);

// The font bar's sizes: "小" 14, "中" 18, "大" 22.
inline constexpr int kFontSizes[3] = {14, 18, 22};
inline constexpr std::u16string_view kFontSizeNames[3] = {u"小", u"中", u"大"};
// The item a stored size shows: its own, or "中" for any other size.
int FontSizeIndex(int size);

// What the font bar shows before anything is chosen: "宋体", "中", black,
// no styles.
common::TSysFontStyle DefaultChatFont();
// The chat font to use for a stored one. The store zero-fills the fonts of a
// user who never chose one, and a line sent with size 0 and no name shows
// nothing to anybody: such a style (no size) becomes the bar's default, and a
// style without a name takes "宋体".
common::TSysFontStyle UsableChatFont(const common::TSysFontStyle& stored);

// The input's display size for a stored font size: two points less, kept
// within 6 to 72 points.
int InputPointSize(int font_size);

// The chat centre's layout arithmetic. The splitter between the public view
// and the private views: a new public width is taken when it is above 30 and
// leaves at least 30 of the centre; the kept share is rounded to 5 decimals.
inline constexpr int kMinPublicWidth = 30;
bool SplitterAccepts(int public_width, int centre_width);
double SplitterShare(int public_width, int centre_width);
// The public view's width for a centre width and the kept share.
int PublicWidth(int centre_width, double share);
// The app panel: half of what the announcement and the account strip leave,
// cut down to whole 80-pixel rows of the list (at least one) plus its top bar.
inline constexpr int kAppRowHeight = 80;
int AppPanelHeight(int frame_height, int announcement_height, int account_height, int top_bar_height);

}  // namespace client::room
