#pragma once

// Where a chat fragment of a given kind is shown.

#include <cstdint>

namespace client::room {

enum ChatViewSet : uint8_t {
  kNoView = 0,
  kPublicView = 1,
  kHornView = 2,
  kPrivateView = 4,
  kToMeView = 8,
};

// The views for a kind: the low byte of the kind taken as a signed byte.
// Kind 26 goes to the private and the to-me views; 0, negative kinds and
// kinds above 26 go nowhere.
uint8_t RouteInfo(uint8_t info_type);

}  // namespace client::room
