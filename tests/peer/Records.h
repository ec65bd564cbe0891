// The shared records that answers carry whole, written field by field at
// their table offsets (no struct is copied, so there is no padding to guess).
#pragma once

#include "tests/peer/Body.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace fakepeer {

inline constexpr size_t kHallUserSize = 256;
inline constexpr size_t kRoomUserSize = 113;
inline constexpr size_t kRoomInfoSize = 378;
inline constexpr size_t kFontStyleSize = 50;

// A bit set of state members as the 32-bit field carries it: member n lives
// in byte n / 8 under the mask 0x80 >> (n % 8).
uint32_t state_bits(std::initializer_list<int> members);
bool state_bit(uint32_t value, int member);

struct FontStyle {  // 50 bytes, packed
  std::u16string name = u"宋体";
  uint8_t size = 12;
  int32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

struct HallUser {  // 256 bytes, aligned (padding bytes stay zero)
  uint32_t user_id = 0;
  uint8_t level = 0;
  uint32_t session = 0;
  int64_t money = 0;
  int64_t tick = 0;
  int32_t face = 0;
  int32_t is_mark = 0;
  std::u16string nick;
  std::u16string password;
  std::u16string mark;
};

struct RoomUser {  // 113 bytes, packed
  uint32_t user_id = 0;
  uint32_t session = 0;
  uint8_t level = 0;
  std::u16string nick;
  int32_t head = 0;
  int64_t money = 0;
  int64_t tick = 0;
  uint8_t week_star = 0;
  int32_t week_gift = 0;
  int32_t acclaim_count = 0;
  int32_t singer_count = 0;
  // The embedded 13-byte online state.
  uint8_t mic_state = 0;
  uint8_t special_level = 0;
  uint8_t mng_level = 0;
  uint8_t consume_star = 0;
  uint32_t state_data = 0;
  int32_t mic_order = 0;
  uint8_t online_state = 0;
  uint32_t seal_id = 0;
  int32_t remain_time = 0;
  int32_t car_id = 0;
  std::string ip = "0.0.0.0";
};

struct RoomInfo {  // 378 bytes, packed
  uint32_t room_id = 0;
  uint16_t port = 0;
  std::u16string password;
  std::u16string name;
  std::u16string path;
  // The embedded 44-byte extended data.
  uint32_t owner = 0;
  uint8_t room_type = 0;
  uint8_t channel_count = 0;
  uint16_t max_users = 0;
  int32_t area_id = 0;
  int32_t district = 0;
  int32_t exchange_percent = 0;
  int32_t gift_count = 0;
  uint32_t tick_flower = 0;
  uint32_t tick_auto_mic = 0;
  uint32_t tick_word_chat = 0;
  int32_t min_user_level = 0;
  int32_t min_money = 0;
  uint32_t room_state = 0;
};

void write_font(Body& body, size_t offset, const FontStyle& font);
FontStyle read_font(const BodyView& body, size_t offset);
void write_hall_user(Body& body, size_t offset, const HallUser& user);
void write_room_user(Body& body, size_t offset, const RoomUser& user);
void write_room_info(Body& body, size_t offset, const RoomInfo& room);

}  // namespace fakepeer
