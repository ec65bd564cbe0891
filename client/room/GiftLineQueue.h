#pragma once

// The gift-line queue and the room texts, under one lock. The engine thread
// queues gift lines and stores the room notice and advert; the user-interface
// thread drains the lines into the public view. The lock is held only while
// a line or a text is copied in or out, never while a view is updated or a
// message is sent.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace client::room {

class GiftLineQueue {
 public:
  // Engine thread: queues a copy of the line. Answers true when no drain is
  // running or pending, i.e. when the caller must post one.
  bool Enqueue(std::u16string_view line);

  // User-interface thread, at the start of a drain: false when the queue is
  // empty (nothing to do), else marks a drain running.
  bool BeginDrain();
  // The next line of the running drain, or nothing, which also ends the
  // drain (a line queued after that posts a new one).
  std::optional<std::u16string> Take();

  // Empties the queue and ends any drain (leaving or re-entering the room).
  void Clear();

  size_t size() const;
  bool processing() const;

  // The room texts (engine thread writes, the room-management dialog reads).
  void SetRoomNotice(std::u16string_view text);
  void SetRoomAdvert(std::u16string_view text);
  std::u16string RoomNotice() const;
  std::u16string RoomAdvert() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::u16string> lines_;
  bool processing_ = false;
  std::u16string notice_;
  std::u16string advert_;
};

}  // namespace client::room
