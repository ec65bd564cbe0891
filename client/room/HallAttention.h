#pragma once

// The room's call for attention: the hall window asks for it while the
// program is not the active one.

#include <QPointer>
#include <QWidget>

#include "client/room/RoomPorts.h"

namespace client::room {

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
