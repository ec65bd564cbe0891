#pragma once

// The client's own small helpers beside the shared constants: the share
// link's URL encoder, the account pages' query, the input filters' test and
// the member list's mic-state hints.

#include <string>
#include <string_view>

namespace client {

// Form encoding of the text's UTF-8 bytes: ! $ ' ( ) * - . 0-9 @ A-Z _ a-z
// stay, a blank becomes "+", every other byte "%XX" (upper-case hex). An
// unpaired surrogate is encoded as U+FFFD. `unused` changes nothing; callers
// pass it as they always did.
std::u16string URLEncodeUTF8(std::u16string_view text, bool unused = false);

// The account page query: page address, user id, password hash.
std::u16string_view GetUserQueryFormat();

// Whether `sub_text` occurs in `text`, ignoring the case of ASCII letters
// only. An empty sub-text is never found.
bool ContainsText(std::u16string_view text, std::u16string_view sub_text);

// The member list's hint for a mic-state ordinal; empty for states without
// one and for unknown values.
std::u16string GetMicStateDesc(int mic_state);

}  // namespace client
