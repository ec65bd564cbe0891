#include "engine/udp/Addresses.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "engine/wire/Ipv4.h"

namespace engine {

namespace {

std::u16string widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

std::u16string CardinalToIP(uint32_t ip) {
  return widen(wire::ipv4_to_text(ip));
}

std::optional<uint32_t> IPToCardinal(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const char16_t unit : text) {
    // Past ASCII nothing can be a digit or a dot; narrowing it would be.
    if (unit > 0x7F) return std::nullopt;
    narrow += static_cast<char>(unit);
  }
  return wire::ipv4_from_text(narrow);
}

std::u16string GetHostIP(std::string_view host) {
  // An embedded zero would cut the name short and resolve another one.
  if (host.empty() || host.find('\0') != std::string_view::npos) return {};
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, &freeaddrinfo);
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in in{};
    std::memcpy(&in, a->ai_addr, sizeof in);
    // The address bytes in network order, the first one lowest: the Cardinal form.
    unsigned char b[4];
    std::memcpy(b, &in.sin_addr, 4);
    return CardinalToIP(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  return {};
}

}  // namespace engine
