#pragma once

// The constants both deliverables compile: the service's web and data
// addresses by index, and the display names of mic states and red-envelope
// kinds.

#include <cstdint>
#include <string>

#include "common/Enums.h"

namespace common {

// The address of endpoint AIndex: "http://", the host of its site, then its
// path (format placeholders are left for the caller). The index is taken
// modulo 128; 13, every index above 42 and a site whose host setting is empty
// give an empty text. The hosts are the settings Sites/MainSiteHost ...
// Sites/ShareWidgetHost ("host" or "host:port"), read at every call.
std::u16string GetWebURL(std::uint8_t AIndex);

// "在麦", "排麦", "VIP麦", "私麦", "对聊"; empty for the other states.
std::u16string GetMicStateName(TMicState AMicState);

// Kind 1 "手气红包"; every other kind "普通红包".
std::u16string GetHongBaoTypeName(std::uint8_t AKind);

}  // namespace common
