#include "engine/core/EngineContext.h"

#include "engine/wire/Packet.h"

namespace engine {

bool EngineContext::send_packet(IClientSocket* socket, std::span<const uint8_t> body, uint32_t room_id) {
  if (socket == nullptr) return false;
  const auto total = static_cast<uint32_t>(body.size() + wire::kHeaderSize);
  auto* block = static_cast<uint8_t*>(pool_.GetMemBlock(total));
  if (block == nullptr) return false;
  struct Return {
    transport::BlockPool& pool;
    void* block;
    ~Return() { pool.DecRef(block); }
  } give_back{pool_, block};
  const auto length = wire::PacketBuilder::build(std::span<uint8_t>(block, total), body, room_id);
  if (!length) return false;
  return socket->SendData(block, *length);
}

bool EngineContext::send_room(std::span<const uint8_t> body, uint32_t room_id) {
  auto socket = room_socket.load();
  return send_packet(socket.get(), body, room_id);
}

bool EngineContext::send_im(std::span<const uint8_t> body, uint32_t room_id) {
  auto socket = im_socket.load();
  return send_packet(socket.get(), body, room_id);
}

}  // namespace engine
