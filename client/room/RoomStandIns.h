#pragma once

// Stand-ins for the pieces of the room that are not built yet. Each does the
// least that lets the room be used and seen: the README lists them, and none
// is the piece itself.
//   mic views, sub-windows: nothing
//   room options  scroll and automatic clear on, no automatic welcome

#include <QPointer>

#include "client/room/chat/ChatView.h"
#include "client/room/RoomPorts.h"

namespace client::room {

class NoMicViews final : public MicViews {};
class NoRoomWindows final : public RoomWindows {};

class DefaultRoomOptions final : public RoomOptions {
 public:
  bool EnableScroll() const override { return true; }
  bool EnableClear() const override { return true; }
  AutoWelcome AutoWelcomeSetting() const override { return {}; }
};

// Asks for attention on the hall window while the program is not active.
class HallAttention final : public Attention {
 public:
  explicit HallAttention(QWidget* hall) : hall_(hall) {}
  void Alert() override;
  int alerts() const { return alerts_; }

 private:
  QPointer<QWidget> hall_;
  int alerts_ = 0;
};

}  // namespace client::room
