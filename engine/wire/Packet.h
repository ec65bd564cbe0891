#pragma once

// The 28-byte packet header, building packets for sending and taking apart
// the packets that arrive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/LeTypes.h"
#include "engine/wire/Limits.h"

namespace wire {

inline constexpr std::uint32_t PACK_TYPE_COMMAND = 0;
// The heartbeat and the shake packets: a header and no body.
inline constexpr std::uint32_t PACK_TYPE_HEART = 6;

struct TPackHeader {
  common::LeU32 PackType;
  common::LeU32 Cmd;  // a copy of the body's first field; receivers ignore it
  common::LeU32 RoomID;
  common::LeU32 Reserved1;
  common::LeU32 Reserved2;
  common::LeU32 Reserved3;
  common::LeU32 DataLen;  // body length in bytes
};
static_assert(sizeof(TPackHeader) == kHeaderSize);
static_assert(offsetof(TPackHeader, PackType) == 0);
static_assert(offsetof(TPackHeader, Cmd) == 4);
static_assert(offsetof(TPackHeader, RoomID) == 8);
static_assert(offsetof(TPackHeader, Reserved1) == 12);
static_assert(offsetof(TPackHeader, Reserved2) == 16);
static_assert(offsetof(TPackHeader, Reserved3) == 20);
static_assert(offsetof(TPackHeader, DataLen) == 24);
static_assert(common::is_wire_record_v<TPackHeader>);

class PacketBuilder {
 public:
  // A command packet: the header (PackType 0, Cmd = the body's first field,
  // the given room id, reserved fields zero, DataLen = the body's length)
  // followed by the body. Written into `out`; gives the total length, which
  // fits the 16-bit length of a send. Refuses a body shorter than its
  // command id or longer than kMaxBodySize, and an `out` that is too small.
  static std::optional<std::uint16_t> build(std::span<std::uint8_t> out, std::span<const std::uint8_t> body,
                                            std::uint32_t room_id);

  // The same into a new buffer of exactly the packet's length.
  static std::optional<std::vector<std::uint8_t>> build(std::span<const std::uint8_t> body,
                                                        std::uint32_t room_id);

  // A header-only packet (heartbeat, shakes): PackType and zeros elsewhere.
  static std::array<std::uint8_t, kHeaderSize> header_only(std::uint32_t pack_type = PACK_TYPE_HEART);
};

// A packet as it arrived. Nothing past the received bytes is ever looked at:
// a DataLen larger than what arrived gives the shorter body.
struct ReceivedPacket {
  TPackHeader header;                  // zero where fewer than 28 bytes arrived
  std::span<const std::uint8_t> body;  // bytes 28 on, at most DataLen of them

  static ReceivedPacket parse(std::span<const std::uint8_t> received);

  // A packet without body bytes carries no command.
  bool has_command() const { return !body.empty(); }
  // The body's first field (missing bytes read as zero).
  std::uint32_t command() const;
};

}  // namespace wire
