#pragma once

// The IM session: the bodies the hall's slots send on its IM connection and
// the handlers of the answers the hall passes back in. The slots themselves
// are ClientEngine members, defined in IMSession.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/MemoryRecords.h"
#include "engine/core/EngineContext.h"
#include "engine/core/MessageHandler.h"

namespace engine {

// Fills the handler's table with the IM answers (ids 1, 2, 4, 6, 9, 11, 19,
// 21, 276 and 287).
void InstallIMHandlers(MessageHandler& handler, std::shared_ptr<EngineContext> context);

// Texts of the IM login refusals, by result code; "" for codes without one.
std::u16string_view IMLoginErrorText(uint8_t code);

// Leading and trailing blanks and control units removed.
std::u16string TrimBlanks(std::u16string_view text);

// The address field of a login (IM and room): the user id's decimal text
// stands in for the "no adapter" address.
std::u16string LoginAddress(int64_t id, std::u16string_view mac);

// The decimal text as a number; 0 when it is not a whole decimal number that
// fits 32 bits.
int32_t DecimalOrZero(std::u16string_view text);

}  // namespace engine
