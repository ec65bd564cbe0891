#include "client/room/HallAttention.h"

#include <QApplication>
#include <string>

#include "client/base/DailyLog.h"
#include "platform/Text.h"

namespace client::room {

void HallAttention::Alert() {
  // Nothing while one of the program's windows is active.
  if (QApplication::activeWindow() != nullptr) return;
  ++alerts_;
  QApplication::alert(hall_ ? hall_->window() : nullptr);
}

}  // namespace client::room
