/*
 * Maps a chat fragment's kind to the set of views that show it, as bits to be tested one by one; a
 * byte of 200 is read as -56, matches no case and gives kNoView.
 */
#include "client/room/InfoRouting.h"

namespace client::room {

uint8_t RouteInfo(uint8_t info_type) {
  const auto kind = static_cast<int8_t>(info_type);
  switch (kind) {
    case 2:
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
      return kPublicView;
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 14:
      return kHornView;
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 13:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
      return kPrivateView;
    case 26:
      return kPrivateView | kToMeView;
    default:
      return kNoView;
  }
}

}  // namespace client::room
