#pragma once

// The records media travels in: the channel layer's data header and
// retransmission request, the audio and video headers inside a channel
// payload, and the registration messages exchanged with the media centre and
// the relay. Every record is alignment 1 and little-endian; an IP field holds
// the four bytes of a network-order address (first octet lowest).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "common/LeTypes.h"

namespace avnet {

using common::LeI32;
using common::LeU16;
using common::LeU32;

inline constexpr uint32_t kDataMagic = 0xF1234567;
inline constexpr uint32_t kRequestMagic = 0xF7654321;
inline constexpr uint32_t kMaxChannels = 32;
inline constexpr uint32_t kMaxDatagram = 2048;

inline constexpr int32_t kAudioCmd = 9990;
inline constexpr int32_t kVideoCmd = 9991;

// Data packet header; the payload follows.
struct TBufferPackHeader {
  LeU32 Magic;
  LeU32 Sequence;
  LeU16 Size;
  uint8_t Channel = 0;
};
static_assert(sizeof(TBufferPackHeader) == 11 && alignof(TBufferPackHeader) == 1);
static_assert(offsetof(TBufferPackHeader, Sequence) == 4);
static_assert(offsetof(TBufferPackHeader, Size) == 8);
static_assert(offsetof(TBufferPackHeader, Channel) == 10);

inline constexpr uint32_t kChannelHeaderSize = sizeof(TBufferPackHeader);
inline constexpr uint32_t kMaxChannelPayload = kMaxDatagram - kChannelHeaderSize;

// Retransmission request, exactly 9 bytes.
struct TGetBufferPack {
  LeU32 CMD;
  LeU32 ID;
  uint8_t Channel = 0;
};
static_assert(sizeof(TGetBufferPack) == 9 && alignof(TGetBufferPack) == 1);
static_assert(offsetof(TGetBufferPack, ID) == 4);
static_assert(offsetof(TGetBufferPack, Channel) == 8);

struct TAudioFramePackHeader {
  LeI32 Cmd;
  LeI32 Index;
  LeU32 FrameTime;
  LeI32 FrameSize;
};
static_assert(sizeof(TAudioFramePackHeader) == 16 && alignof(TAudioFramePackHeader) == 1);
static_assert(offsetof(TAudioFramePackHeader, Index) == 4);
static_assert(offsetof(TAudioFramePackHeader, FrameTime) == 8);
static_assert(offsetof(TAudioFramePackHeader, FrameSize) == 12);

enum class TVideoDispMode : uint16_t { vm264 = 0, vm194 = 1, vm320 = 2, vm352 = 3, vm640 = 4 };

inline constexpr uint8_t kVideoFlag = 2;
inline constexpr uint8_t kVideoKeyBit = 0x80;

struct TVideoFramePackHeader {
  LeI32 CMD;
  LeI32 FrameIndex;
  LeU16 FrameDispMode;
  LeU32 FrameTime;
  uint8_t FrameFlag = 0;
  LeI32 FrameSize;
  LeI32 SmallPackSize;

  bool key() const { return (FrameFlag & kVideoKeyBit) != 0; }
};
static_assert(sizeof(TVideoFramePackHeader) == 23 && alignof(TVideoFramePackHeader) == 1);
static_assert(offsetof(TVideoFramePackHeader, FrameIndex) == 4);
static_assert(offsetof(TVideoFramePackHeader, FrameDispMode) == 8);
static_assert(offsetof(TVideoFramePackHeader, FrameTime) == 10);
static_assert(offsetof(TVideoFramePackHeader, FrameFlag) == 14);
static_assert(offsetof(TVideoFramePackHeader, FrameSize) == 15);
static_assert(offsetof(TVideoFramePackHeader, SmallPackSize) == 19);

inline constexpr int32_t kAudioHeaderSize = sizeof(TAudioFramePackHeader);
inline constexpr int32_t kVideoHeaderSize = sizeof(TVideoFramePackHeader);
inline constexpr int32_t kSliceSize = 900;
// The slicer's and combiner's buffers hold a header and one frame.
inline constexpr int32_t kFrameBufferSize = 230500;
inline constexpr int32_t kMaxFrameSize = kFrameBufferSize - kVideoHeaderSize;  // 230,477

// Registration messages. Unlisted bytes are zero.
inline constexpr int32_t kCmdSenderRegister = 5015;
inline constexpr int32_t kCmdSenderAnswer = 5016;
inline constexpr int32_t kCmdViewerRegister = 3519;
inline constexpr int32_t kCmdViewerAnswer = 3517;
inline constexpr int32_t kCmdChannelMask = 3016;
inline constexpr int32_t kCmdLeaveRelay = 3017;

struct TSenderRegister {  // 5015
  LeI32 Cmd;
  LeU32 Token;
  uint8_t Reserved[20]{};
};
static_assert(sizeof(TSenderRegister) == 28 && offsetof(TSenderRegister, Token) == 4);

struct TSenderAnswer {  // 5016
  LeI32 Cmd;
  uint8_t Result = 0;
  uint8_t Reserved[24]{};
};
static_assert(sizeof(TSenderAnswer) == 29 && offsetof(TSenderAnswer, Result) == 4);

struct TViewerRegister {  // 3519
  LeI32 Cmd;
  LeU16 NetType;
  LeU32 Token;
  uint8_t Reserved[20]{};
};
static_assert(sizeof(TViewerRegister) == 30);
static_assert(offsetof(TViewerRegister, NetType) == 4 && offsetof(TViewerRegister, Token) == 6);

struct TViewerAnswer {  // 3517
  LeI32 Cmd;
  uint8_t Reserved1[8]{};
  LeU32 RelayIP;  // network byte order as stored
  LeU16 RelayPort;
  uint8_t Reserved2[200]{};
};
static_assert(sizeof(TViewerAnswer) == 218);
static_assert(offsetof(TViewerAnswer, RelayIP) == 12 && offsetof(TViewerAnswer, RelayPort) == 16);

struct TChannelMask {  // 3016
  LeI32 Cmd;
  uint8_t Reserved1[4]{};
  LeU32 Mask;
  uint8_t Reserved2[25]{};
};
static_assert(sizeof(TChannelMask) == 37 && offsetof(TChannelMask, Mask) == 8);

struct TLeaveRelay {  // 3017
  LeI32 Cmd;
  uint8_t Reserved[24]{};
};
static_assert(sizeof(TLeaveRelay) == 28);

// A record read from bytes of exactly its size whose first field is `cmd`;
// anything else is not that message.
template <typename T>
std::optional<T> read_exact(std::span<const uint8_t> bytes, int32_t cmd) {
  static_assert(common::is_wire_record_v<T>);
  if (bytes.size() != sizeof(T)) return std::nullopt;
  T t;
  std::memcpy(&t, bytes.data(), sizeof(T));
  if (t.Cmd.get() != cmd) return std::nullopt;
  return t;
}

// A record read from the front of bytes at least its size; nullopt when short.
template <typename T>
std::optional<T> read_front(std::span<const uint8_t> bytes) {
  static_assert(common::is_wire_record_v<T>);
  if (bytes.size() < sizeof(T)) return std::nullopt;
  T t;
  std::memcpy(&t, bytes.data(), sizeof(T));
  return t;
}

template <typename T>
std::span<const uint8_t> bytes_of(const T& t) {
  static_assert(common::is_wire_record_v<T>);
  return {reinterpret_cast<const uint8_t*>(&t), sizeof(T)};
}

// The first 32-bit value of a payload tells audio from video; 0 when shorter.
inline int32_t payload_kind(std::span<const uint8_t> payload) {
  if (payload.size() < 4) return 0;
  LeI32 v;
  std::memcpy(&v, payload.data(), 4);
  return v.get();
}

}  // namespace avnet
