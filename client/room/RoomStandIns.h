#pragma once

// The room window's own small ports: the options it answers with until the
// room options' parts exist (scroll and automatic clear on, no automatic
// welcome), and the hall's call for attention.

#include <QPointer>

#include "client/room/chat/ChatView.h"
#include "client/room/RoomPorts.h"

namespace client::room {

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
