#include "client/room/RoomMessages.h"

#include <string>

namespace client::room {

std::string RoomMsgName(RoomMsg msg) {
  const std::string number = std::to_string(static_cast<uint32_t>(msg));
  switch (msg) {
#define CHAMBERLY_ROOM_NAME(Name) \
  case RoomMsg::Name:             \
    return #Name "(" + number + ")";
    CHAMBERLY_ROOM_MESSAGES(CHAMBERLY_ROOM_NAME)
#undef CHAMBERLY_ROOM_NAME
    case RoomMsg::LocateUser:
      return "LocateUser(" + number + ")";
    case RoomMsg::LoadLectureImg:
      return "LoadLectureImg(" + number + ")";
  }
  return number;
}

}  // namespace client::room
