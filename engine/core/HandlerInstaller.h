#pragma once

// Putting one family's handlers into the handler's table: every entry keeps
// a copy of the family's services and reads its body bounded. A handler
// takes (services, body), or (services, handler, body) when it needs the
// handler itself (the queue's clears, a relogin); the handler owns its
// table, so an entry may keep its address.

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/core/MessageHandler.h"
#include "engine/wire/BodyReader.h"

namespace engine {

namespace installer_detail {

// What a handler is called with: the services themselves, or the object a
// shared pointer of them points to.
template <class T>
const T& services_arg(const T& services) {
  return services;
}
template <class T>
T& services_arg(const std::shared_ptr<T>& services) {
  return *services;
}

}  // namespace installer_detail

template <class Services>
class HandlerInstaller {
 public:
  HandlerInstaller(MessageHandler& handler, Services services) : handler_(handler), services_(std::move(services)) {}

  // Installs `fn` as the handler of `id` (see MessageHandler::SetHandler).
  template <class Fn>
  void operator()(uint32_t id, Fn fn) const {
    MessageHandler* h = &handler_;
    handler_.SetHandler(id, [services = services_, h, fn](std::span<const uint8_t> body) {
      auto&& arg = installer_detail::services_arg(services);
      if constexpr (std::is_invocable_v<const Fn&, decltype(arg), MessageHandler&, wire::BodyReader>) {
        fn(arg, *h, wire::BodyReader(body));
      } else {
        fn(arg, wire::BodyReader(body));
      }
    });
  }

 private:
  MessageHandler& handler_;
  Services services_;
};

}  // namespace engine
