/*
 * These helpers turn text, user lists and sizes into results without touching a widget. A send
 * goes through PrepareChatSend, which tests the trimmed text for blankness but hands the original
 * to FilterWords. ChatTargetList holds the only state: its constructor runs Clear, so entry 0
 * exists from the start, and its methods keep selected_ a valid index into entries_. The other
 * functions work from their arguments and constants alone.
 */
#include "client/room/chat/ChatInput.h"

#include "client/room/chat/EmoticonCodec.h"

#include <algorithm>
#include <cmath>

namespace client::room {

std::u16string FilterWords(std::u16string_view text, const std::vector<std::u16string>& filters) {
  std::u16string out(text);
  std::u16string next;
  // Each entry works on the text left by the entries before it, so it can match their asterisks
  // too: with "ab" and then "*", the text "ab" becomes "***" and then nine asterisks.
  for (const std::u16string& word : filters) {
    if (word.empty()) continue;
    size_t at = out.find(word);
    if (at == std::u16string::npos) continue;
    next.clear();
    size_t from = 0;
    while (at != std::u16string::npos) {
      next.append(out, from, at - from);
      next += u"***";
      // The search goes on behind the match in the unchanged `out`, so a replacement is not
      // scanned again for the same word and the loop ends. "aaa" with the word "aa" gives "***a".
      from = at + word.size();
      at = out.find(word, from);
    }
    next.append(out, from, std::u16string::npos);
    out.swap(next);
  }
  return out;
}

ChatSend PrepareChatSend(std::u16string_view text, const std::vector<std::u16string>& filters) {
  if (TrimBlanks(text).empty()) return {std::u16string(kEmptyChatTip), {}};
  return {std::nullopt, FilterWords(text, filters)};
}

ChatTargetList::ChatTargetList() { Clear(); }

void ChatTargetList::Clear() {
  entries_.assign(1, Entry{0, std::u16string(kEverybody)});
  selected_ = 0;
}

std::optional<size_t> ChatTargetList::IndexOf(uint32_t id) const {
  // Entry 0 stands for everybody and is skipped, so a found index is at least 1 and DeleteUser
  // cannot erase that entry.
  for (size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].id == id) return i;
  }
  return std::nullopt;
}

void ChatTargetList::SetChatGiftObject(uint32_t id, std::u16string_view nick, bool is_add) {
  if (id == 0) return;
  auto index = IndexOf(id);
  if (!index) {
    if (!is_add) return;
    entries_.push_back({id, std::u16string(nick)});
    index = entries_.size() - 1;
  } else {
    entries_[*index].nick = nick;
  }
  if (is_add) selected_ = *index;
}

void ChatTargetList::DeleteUser(uint32_t id) {
  const auto index = IndexOf(id);
  if (!index) return;
  if (*index == selected_) {
    selected_ = 0;
  } else if (*index < selected_) {
    // Entries behind the erased one move down by one. With entry 3 selected, deleting entry 1
    // makes the selection 2, still the same user.
    --selected_;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
}

void ChatTargetList::Select(size_t index) {
  if (index < entries_.size()) selected_ = index;
}

std::u16string JoinMemoLines(std::u16string_view memo) {
  std::u16string out;
  size_t start = 0;
  while (start < memo.size()) {
    size_t end = start;
    while (end < memo.size() && memo[end] != u'\r' && memo[end] != u'\n') ++end;
    out.append(memo.substr(start, end - start));
    out += u"\r\n";
    // CR directly followed by LF is one break; two breaks in a row keep the empty line between
    // them.
    if (end < memo.size() && memo[end] == u'\r' && end + 1 < memo.size() && memo[end + 1] == u'\n') {
      ++end;
    }
    start = end + 1;
  }
  return out;
}

std::u16string CleanInputText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Planes 1 to 16 end with two non-characters each (xFFFE, xFFFF).
        const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        // The mask drops the plane bits and the lowest bit: U+1FFFF gives 0xFFFE and is dropped,
        // U+1F600 gives 0xF600 and stays.
        if ((code & 0xFFFE) != 0xFFFE) {
          out += c;
          out += text[i + 1];
        }
        ++i;
      }
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) continue;
    if (c == u'\r') {
      out += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      continue;
    }
    if (c < 0x20 && c != u'\t' && c != u'\n') continue;
    if (c >= 0x7F && c <= 0x9F) continue;
    if (c == 0xFFFC || c == 0xFFFE || c == 0xFFFF || (c >= 0xFDD0 && c <= 0xFDEF)) continue;
    out += c;
  }
  return out;
}

size_t FitUnits(std::u16string_view text, size_t room) {
  if (text.size() <= room) return text.size();
  size_t n = room;
  // A cut right behind a high surrogate would leave half a character. Two letters and one pair
  // make 4 units; with room for 3, the result is 2.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return n;
}

int FontSizeIndex(int size) {
  for (int i = 0; i < 3; ++i) {
    if (kFontSizes[i] == size) return i;
  }
  return 1;
}

common::TSysFontStyle DefaultChatFont() {
  common::TSysFontStyle font{};
  font.FontName = u"宋体";
  font.FontSize = static_cast<std::uint8_t>(kFontSizes[1]);
  return font;
}

common::TSysFontStyle UsableChatFont(const common::TSysFontStyle& stored) {
  if (stored.FontSize == 0) return DefaultChatFont();
  common::TSysFontStyle font = stored;
  if (font.FontName.length() == 0) font.FontName = u"宋体";
  return font;
}

int InputPointSize(int font_size) { return std::clamp(font_size - 2, 6, 72); }

bool SplitterAccepts(int public_width, int centre_width) {
  // A centre of 400 takes widths from 31 to 370; a centre of 60 or less takes none.
  return public_width > kMinPublicWidth && public_width <= centre_width - kMinPublicWidth;
}

double SplitterShare(int public_width, int centre_width) {
  if (centre_width <= 0) return 0.5;
  return std::round(static_cast<double>(public_width) / centre_width * 1e5) / 1e5;
}

int PublicWidth(int centre_width, double share) {
  // The product is cut, not rounded: 0.33333 of 300 gives 99. The minimum holds even when the
  // centre itself is narrower.
  return std::max(kMinPublicWidth, static_cast<int>(std::trunc(centre_width * share)));
}

int AppPanelHeight(int frame_height, int announcement_height, int account_height, int top_bar_height) {
  const int half = (frame_height - announcement_height - account_height) / 2;
  // With a frame of 760, strips of 100 and 60 and a top bar of 30, half is 300, 270 / 80 gives 3
  // rows, and the panel is 270 high. One row is kept even where it does not fit.
  const int rows = std::max(1, (half - top_bar_height) / kAppRowHeight);
  return rows * kAppRowHeight + top_bar_height;
}

}  // namespace client::room
