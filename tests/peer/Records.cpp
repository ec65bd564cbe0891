#include "tests/peer/Records.h"

namespace fakepeer {

uint32_t state_bits(std::initializer_list<int> members) {
  uint32_t v = 0;
  for (int n : members) v |= uint32_t(0x80 >> (n % 8)) << (8 * (n / 8));
  return v;
}

bool state_bit(uint32_t value, int member) {
  return (value & state_bits({member})) != 0;
}

void write_font(Body& b, size_t o, const FontStyle& f) {
  b.utf16(o + 0, 21, f.name)
      .u8(o + 42, f.size)
      .i32(o + 43, f.color)
      .u8(o + 47, f.bold)
      .u8(o + 48, f.italic)
      .u8(o + 49, f.underline);
}

FontStyle read_font(const BodyView& b, size_t o) {
  return {.name = b.utf16(o + 0, 21),
          .size = b.u8(o + 42),
          .color = b.i32(o + 43),
          .bold = b.u8(o + 47) != 0,
          .italic = b.u8(o + 48) != 0,
          .underline = b.u8(o + 49) != 0};
}

void write_hall_user(Body& b, size_t o, const HallUser& u) {
  b.bytes(o, Bytes(kHallUserSize, 0))  // padding included
      .u32(o + 0, u.user_id)
      .u8(o + 4, u.level)
      .u32(o + 8, u.session)
      .i64(o + 16, u.money)
      .i64(o + 24, u.tick)
      .i32(o + 32, u.face)
      .i32(o + 36, u.is_mark)
      .utf16(o + 40, 21, u.nick)
      .utf16(o + 82, 33, u.password)
      .utf16(o + 148, (kHallUserSize - 148) / 2, u.mark);
}

void write_room_user(Body& b, size_t o, const RoomUser& u) {
  b.u32(o + 0, u.user_id)
      .u32(o + 4, u.session)
      .u8(o + 8, u.level)
      .utf16(o + 9, 21, u.nick)
      .i32(o + 51, u.head)
      .i64(o + 55, u.money)
      .i64(o + 63, u.tick)
      .u8(o + 71, u.week_star)
      .i32(o + 72, u.week_gift)
      .i32(o + 76, u.acclaim_count)
      .i32(o + 80, u.singer_count)
      .u8(o + 84, u.mic_state)
      .u8(o + 85, u.special_level)
      .u8(o + 86, u.mng_level)
      .u8(o + 87, u.consume_star)
      .u32(o + 88, u.state_data)
      .i32(o + 92, u.mic_order)
      .u8(o + 96, u.online_state)
      .u32(o + 97, u.seal_id)
      .i32(o + 101, u.remain_time)
      .i32(o + 105, u.car_id)
      .ip(o + 109, u.ip);
}

void write_room_info(Body& b, size_t o, const RoomInfo& r) {
  b.u32(o + 0, r.room_id)
      .u16(o + 4, r.port)
      .utf16(o + 6, 32, r.password)
      .utf16(o + 70, 30, r.name)
      .utf16(o + 130, 100, r.path)
      .u32(o + 330, r.owner)
      .u8(o + 334, r.room_type)
      .u8(o + 335, r.channel_count)
      .u16(o + 336, r.max_users)
      .i32(o + 338, r.area_id)
      .i32(o + 342, r.district)
      .i32(o + 346, r.exchange_percent)
      .i32(o + 350, r.gift_count)
      .u32(o + 354, r.tick_flower)
      .u32(o + 358, r.tick_auto_mic)
      .u32(o + 362, r.tick_word_chat)
      .i32(o + 366, r.min_user_level)
      .i32(o + 370, r.min_money)
      .u32(o + 374, r.room_state);
}

}  // namespace fakepeer
