#pragma once

// IPv4 addresses between their Cardinal form (first octet in the lowest
// byte, as the bodies carry them) and dotted text, and host name lookup.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// "a.b.c.d", a being the lowest byte: 0x0100007F gives "127.0.0.1".
std::u16string CardinalToIP(uint32_t ip);

// The inverse for exactly four decimal parts of 0-255; any other text
// (a fifth part, a part over 255, blanks, an empty text) gives nothing.
std::optional<uint32_t> IPToCardinal(std::u16string_view text);

// The first IPv4 address `host` resolves to, as dotted text; "" when the
// name does not resolve or the resolver fails.
std::u16string GetHostIP(std::string_view host);

}  // namespace engine
