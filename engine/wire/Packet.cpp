#include "engine/wire/Packet.h"

#include <algorithm>
#include <cstring>

#include "common/Records.h"
#include "engine/wire/BodyReader.h"

namespace wire {

std::optional<std::uint16_t> PacketBuilder::build(std::span<std::uint8_t> out,
                                                  std::span<const std::uint8_t> body, std::uint32_t room_id) {
  if (body.size() < 4 || body.size() > kMaxBodySize) return std::nullopt;
  const std::size_t total = kHeaderSize + body.size();
  if (out.size() < total) return std::nullopt;
  TPackHeader header;
  header.PackType = PACK_TYPE_COMMAND;
  header.Cmd = BodyReader(body).u32(0);
  header.RoomID = room_id;
  header.DataLen = static_cast<std::uint32_t>(body.size());
  std::memcpy(out.data(), &header, kHeaderSize);
  std::memcpy(out.data() + kHeaderSize, body.data(), body.size());
  return static_cast<std::uint16_t>(total);
}

std::optional<std::vector<std::uint8_t>> PacketBuilder::build(std::span<const std::uint8_t> body,
                                                              std::uint32_t room_id) {
  std::vector<std::uint8_t> out(kHeaderSize + body.size());
  if (!build(std::span<std::uint8_t>(out), body, room_id)) return std::nullopt;
  return out;
}

std::array<std::uint8_t, kHeaderSize> PacketBuilder::header_only(std::uint32_t pack_type) {
  TPackHeader header;
  header.PackType = pack_type;
  std::array<std::uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), &header, kHeaderSize);
  return out;
}

ReceivedPacket ReceivedPacket::parse(std::span<const std::uint8_t> received) {
  ReceivedPacket p;
  p.header = common::record_from_bytes<TPackHeader>(received);
  if (received.size() > kHeaderSize) {
    const std::size_t present = received.size() - kHeaderSize;
    const std::size_t len = std::min<std::size_t>(p.header.DataLen.get(), present);
    p.body = received.subspan(kHeaderSize, len);
  }
  return p;
}

std::uint32_t ReceivedPacket::command() const {
  return BodyReader(body).u32(0);
}

}  // namespace wire
