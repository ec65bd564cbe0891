#pragma once

// The text traffic of a room on the dispatch thread: chat and welcome lines,
// relayed chat, notices, horns and their prices, room texts and application
// notices, each turned into a line for the room view. The senders (chat,
// welcome lines, notices, horns, room texts) and the local echo are
// ClientEngine members, defined in RoomChat.cpp.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/MessageHandler.h"
#include "engine/core/RoomUsers.h"
#include "engine/html/HtmlText.h"
#include "platform/Clock.h"

namespace engine {

// What the chat side keeps between calls. Shared by the client's threads
// (senders, the prices) and the dispatch thread (handlers).
class RoomChatState {
 public:
  // Chat waits this long after the last chat or notice, notices this long.
  static constexpr uint32_t kChatGapMs = 200;
  static constexpr uint32_t kNoticeGapMs = 1000;

  // Whether less than `gap` ms passed since the last chat or notice; never
  // while nothing was sent yet, whatever the clock reads.
  bool too_soon(uint32_t now, uint32_t gap) const;
  void mark_sent(uint32_t now) { last_send_.store(now); }

  void set_horn_prices(int32_t small, int32_t large);
  int32_t small_horn_price() const { return small_horn_.load(); }
  int32_t large_horn_price() const { return large_horn_.load(); }

  void set_emotion_folder(const std::filesystem::path& folder);
  // "file://" and the folder, as picture sources begin; empty before a folder
  // is set.
  html::SafeHtml emotion_prefix() const;

 private:
  // Below 0: nothing sent yet.
  std::atomic<int64_t> last_send_{-1};
  std::atomic<int32_t> small_horn_{0};
  std::atomic<int32_t> large_horn_{0};
  mutable std::mutex folder_mutex_;
  html::SafeHtml emotion_prefix_;
};

// Fills the handler's table with ids 59, 166 (and 242), 204, 205, 232, 235,
// 269 and 279.
void InstallRoomChatHandlers(MessageHandler& handler, const RoomServices& services);

// Shows welcome lines held for the user list, in arrival order.
void ShowWelcomeLines(const RoomServices& services, const std::vector<MessageHandler::WelcomeLine>& lines);

// Every "[" digits, any one unit, "gif" "]" in `escaped` becomes a picture of
// that file in the emotion folder; the rest is copied.
std::u16string DecodeEmotion(std::u16string_view escaped, const html::SafeHtml& folder_prefix);

// A user's text as the view shows it: entities for the markup characters,
// emoticon pictures, blanks trimmed at both ends.
html::SafeHtml UserText(std::u16string_view text, const html::SafeHtml& folder_prefix);

}  // namespace engine
