// Feeds hostile bodies to the body reader. The input's first byte gives the
// number of reads n (0-32); the next 4n bytes are the reads: an operation, an
// argument and a 16-bit little-endian offset; everything after them is the
// body. Besides not crashing, every read must stay within the body, and texts
// the writer accepts must read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/BitSet.h"
#include "common/Color.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Records.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"
#include "engine/wire/Ipv4.h"
#include "engine/wire/Packet.h"

namespace {

// Calls abort() instead of assert(), so the checks stay active when NDEBUG is defined and the
// fuzzer sees a failure as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// Keeps results alive so the reads are not optimised away.
volatile std::uint64_t g_sink;
void use(std::uint64_t v) {
  g_sink = g_sink + v;
}

// A value must be present exactly when the raw byte is below the number of enumerators, and it
// must then have that byte as its ordinal.
template <typename E>
void read_enum(wire::BodyReader& r, std::size_t off) {
  const auto e = r.enum8<E>(off);
  check(e.value.has_value() == (e.raw < common::enum_count_v<E>));
  if (e.value) check(common::ordinal(*e.value) == e.raw);
  use(e.raw);
}

void read_any_enum(wire::BodyReader& r, std::uint8_t which, std::size_t off) {
  using namespace common;
  // The remainder is 0 to 19; 19 has no case of its own and goes to the default.
  switch (which % 20) {
    case 0:
      return read_enum<TUserLevel>(r, off);
    case 1:
      return read_enum<TMngLevel>(r, off);
    case 2:
      return read_enum<TSpecialLevel>(r, off);
    case 3:
      return read_enum<TConsumeStar>(r, off);
    case 4:
      return read_enum<TWeekStar>(r, off);
    case 5:
      return read_enum<TOnlineState>(r, off);
    case 6:
      return read_enum<TMicState>(r, off);
    case 7:
      return read_enum<TNetType>(r, off);
    case 8:
      return read_enum<TGiveError>(r, off);
    case 9:
      return read_enum<TFontType>(r, off);
    case 10:
      return read_enum<TSetMicType>(r, off);
    case 11:
      return read_enum<TSetPubMicType>(r, off);
    case 12:
      return read_enum<TManageType>(r, off);
    case 13:
      return read_enum<TKickType>(r, off);
    case 14:
      return read_enum<TUserStateType>(r, off);
    case 15:
      return read_enum<TRoomStateType>(r, off);
    case 16:
      return read_enum<TMsgEditType>(r, off);
    case 17:
      return read_enum<TFontSizeType>(r, off);
    case 18:
      return read_enum<TResType>(r, off);
    default:
      return read_enum<TEWndType>(r, off);
  }
}

// Checks that text_bytes() and text() agree on the clamped, even length, then sends the text
// through the writer and back.
void read_text(wire::BodyReader& r, wire::TextForm form, std::size_t off) {
  const std::size_t bytes = r.text_bytes(form, off);
  const std::u16string text = r.text(form, off);
  check(text.size() * 2 == bytes);
  check(bytes <= r.size());
  use(text.size());

  // What the writer accepts, the reader gives back.
  if (form == wire::TextForm::ZeroTerminated) return;
  // A small offset leaves room for the text: even 63 + 4 + 750 = 817 stays under the writer's 1024
  // bytes. It also keeps the body small when `off` is close to SIZE_MAX.
  const std::size_t at = off % 64;
  wire::BodyWriter w(at);
  // A refusal is no failure, since the text read may be longer than the writer allows.
  if (w.text(form, at, text)) {
    const auto body = w.finish();
    check(body.has_value());
    wire::BodyReader back(*body);
    check(back.text(form, at) == text);
    check(!back.read_short());
  }
}

// The offset may lie anywhere, so records can be cut or zero-filled. Each text must still stay
// within its array's capacity, whatever its bytes are.
void read_record_fields(wire::BodyReader& r, std::uint8_t which, std::size_t off) {
  switch (which % 5) {
    case 0: {
      const auto u = r.record<common::TUserInRoomInfo>(off);
      check(u.NickName.str().size() <= 21);
      // MicState may hold a byte outside its enum and then has no value, hence the fallback.
      use(u.UserID + common::get_bit(u.State.StateData, common::TUserStateType::usDisablePriChat) +
          (u.State.MicState.value_or(common::TMicState::msNone) == common::TMicState::msGiftMic));
      break;
    }
    case 1: {
      const auto room = r.record<common::TRoomInfo>(off);
      check(room.RoomPath.str().size() <= 100);
      use(room.RoomID + common::get_bit(room.RoomState, common::TRoomStateType::rsNoAccliam));
      break;
    }
    case 2: {
      const auto hall = r.record<common::TUserInHallInfo>(off);
      check(hall.szMark.str().size() <= 54);
      use(static_cast<std::uint64_t>(hall.i64UserMoney.get()));
      break;
    }
    case 3: {
      const auto font = r.record<common::TSysFontStyle>(off);
      check(font.FontName.str().size() <= 21);
      // The colour field has 32 arbitrary bits; the conversion must leave nothing above the low
      // 24.
      check(common::bgr_to_rgb(font.FontColor.get()) <= 0xFFFFFFu);
      use(font.fsBold + font.FontSize);
      break;
    }
    default: {
      const auto mic = r.record<common::TUserMicInfo>(off);
      use(mic.UserID + mic.IsOpen);
      break;
    }
  }
}

// The double can have any bit pattern, NaN and infinity included, and those without a date are
// skipped. The round trip starts from the converted time, not from `v`, because the first
// conversion may round.
void read_datetime(wire::BodyReader& r, std::size_t off) {
  const double v = r.f64(off);
  const auto t = common::from_tdatetime(v);
  if (!t) return;
  const auto again = common::from_tdatetime(common::to_tdatetime(*t));
  check(again.has_value() && *again == *t);
}

void parse_address(std::span<const std::uint8_t> body, std::size_t off, std::size_t len) {
  if (off > body.size()) return;
  // The subtraction can't wrap, because `off` was checked above. With a 10-byte body, offset 8 and
  // length 19, `len` becomes 2.
  len = len < body.size() - off ? len : body.size() - off;
  const std::string_view text(reinterpret_cast<const char*>(body.data() + off), len);
  const auto address = wire::ipv4_from_text(text);
  if (!address) return;
  // The text need not be in the form that ipv4_to_text() writes, but formatting the address and
  // parsing it again must give the same address.
  check(wire::ipv4_to_text(*address) == text ||
        wire::ipv4_from_text(wire::ipv4_to_text(*address)) == address);
}

// Sizes passed to count(), picked by an operation's argument. The 0 checks that a record without
// size gives a count of none instead of a division by zero.
constexpr std::size_t kRecordSizes[] = {113, 13, 19, 4, 1, 378, 50, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // Whole input as a received packet: the body never reaches past the input.
  const auto packet = wire::ReceivedPacket::parse(input);
  // The header size is subtracted only when the input is longer than the header; otherwise the
  // unsigned difference would wrap to a huge limit.
  check(packet.body.size() <= (size > wire::kHeaderSize ? size - wire::kHeaderSize : 0));
  // The body may be shorter than the header's DataLen claims, but not longer.
  check(packet.body.size() <= packet.header.DataLen.get());
  if (packet.has_command()) use(wire::is_handled(packet.command()) + wire::name(packet.command()).size());

  if (size == 0) return 0;
  // A first byte of 35 gives 35 % 33 = 2 reads, so the body starts at 1 + 4 * 2 = 9.
  const std::size_t ops = data[0] % 33;
  const std::size_t body_at = 1 + 4 * ops;
  // Without this, subspan() would be given an offset past the end of the input.
  if (size < body_at) return 0;
  const auto body = input.subspan(body_at);
  // All the operations share this reader, so a read must not depend on those before it.
  wire::BodyReader r(body);

  for (std::size_t i = 0; i < ops; ++i) {
    const std::uint8_t* op = data + 1 + 4 * i;
    const std::uint8_t arg = op[1];
    // Bytes 34 12 give 0x1234. Offsets reach 65535, well past the end of most small bodies.
    std::size_t off = static_cast<std::size_t>(op[2]) | (static_cast<std::size_t>(op[3]) << 8);
    switch (op[0] % 20) {
      case 0:
        use(r.u8(off));
        break;
      case 1:
        use(r.u16(off));
        break;
      case 2:
        use(r.u32(off));
        break;
      case 3:
        use(static_cast<std::uint32_t>(r.i32(off)));
        break;
      case 4:
        use(static_cast<std::uint64_t>(r.i64(off)));
        break;
      case 5:
        read_datetime(r, off);
        break;
      case 6:
        use(r.boolean(off));
        break;
      case 7:
        read_any_enum(r, arg, off);
        break;
      case 8: {
        const std::u16string t = r.fixed_text(off, arg);
        // `arg` is the array's size in units, and the text must end before the first zero unit.
        check(t.size() <= arg && t.find(u'\0') == std::u16string::npos);
        use(t.size());
        break;
      }
      case 9:
        read_text(r, wire::TextForm::Len16, off);
        break;
      case 10:
        read_text(r, wire::TextForm::Len32, off);
        break;
      case 11:
        read_text(r, wire::TextForm::Len8, off);
        break;
      case 12:
        read_text(r, wire::TextForm::ZeroTerminated, off);
        break;
      case 13: {
        const std::size_t record_size = kRecordSizes[arg % std::size(kRecordSizes)];
        // The count is the 32-bit number at `off` and the records start right behind it. It may be
        // negative or far too large.
        const std::size_t n = r.count(r.i32(off), off + 4, record_size);
        // With a 300-byte body and `off` 10, 286 bytes remain, so records of 113 bytes can number
        // 2 at most.
        check(record_size == 0 ? n == 0
                               : n * record_size <= (off + 4 < body.size() ? body.size() - off - 4 : 0));
        // Eight records at most, to bound the time per input. The record type comes from `arg` % 5
        // and the step from `arg` % 8, so the two need not match and reads may overlap or pass the
        // end.
        for (std::size_t k = 0; k < n && k < 8; ++k) read_record_fields(r, arg, off + 4 + k * record_size);
        break;
      }
      case 14:
      case 15:
        read_record_fields(r, arg, off);
        break;
      case 16: {
        // Offsets near the top of the address range must not wrap around.
        off = SIZE_MAX - arg;
        // The offset no longer uses op[3], so that byte picks the text form instead.
        read_text(r, static_cast<wire::TextForm>(op[3] % 4), off);
        use(r.u32(off) + r.fixed_text(off, 21).size() + r.count(1000, off, 113));
        break;
      }
      case 17: {
        // Flips one bit in a copy of the field. Reading the body again gives the original, and the
        // XOR must leave just that bit's mask: neighbouring bits may not change.
        common::LeU32 field = r.u32(off);
        const bool before = common::get_bit(field, arg % 32);
        common::set_bit(field, arg % 32, !before);
        check(common::get_bit(field, arg % 32) != before);
        check((field.get() ^ r.u32(off)) == common::flag_mask32(arg % 32));
        break;
      }
      case 18:
        // Up to 19 characters, while the longest dotted address has 15, so overlong texts are
        // tried as well.
        parse_address(body, off, arg % 20);
        break;
      default:
        // Uses numbers from the body as command ids, most of which have no row in the table.
        use(wire::is_sent(r.u32(off)) + wire::is_handled(r.u16(off)));
        break;
    }
  }
  return 0;
}
