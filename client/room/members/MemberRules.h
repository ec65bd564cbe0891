#pragma once

// How a member row looks: text and background colours, where each small
// picture goes and from which source, which hint the mouse position asks for,
// and how an animated picture steps. Pure functions over a member record; the
// delegate and the panel paint and show what these say.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/room/members/MemberStore.h"

namespace client::room::member_rules {

inline constexpr int kRowHeight = 40;

// The three tab captions, "全部/24", "管理/3", "麦序/2".
std::array<std::u16string, 3> TabCaptions(const MemberCounts& counts);

// Colours as 0xRRGGBB.
inline constexpr uint32_t kHiddenText = 0xC6CACA;
inline constexpr uint32_t kMicKeeperText = 0x1F6EB1;  // user level 2
inline constexpr uint32_t kLevel14Text = 0xC610E1;
inline constexpr uint32_t kRedText = 0xFF0000;
inline constexpr uint32_t kPlainText = 0x000000;
inline constexpr uint32_t kSelectedBack = 0xF0D386;
inline constexpr uint32_t kEvenBack = 0xE9F0F6;
inline constexpr uint32_t kOddBack = 0xF5FAFC;

// `red_right`: the member's levels hold the red-name right.
uint32_t TextColour(const MemberRecord& m, bool red_right);
uint32_t Background(int row, bool selected);

enum class Source : uint8_t {
  Avatar,        // avatar cache by face id
  UserLevel,     // animated list, by level
  ConsumeLevel,  // animated list, by level
  MngLevel,      // animated list, by level
  Special,       // animated list, by level
  WeekStar,      // animated list, by star - 1
  MicState,      // store, by state (0: the video-device mark)
  OnlineState,   // store, by state
  CanSay,        // store, item 0: the may-not-speak mark
  Seal,          // seal cache by id
};

struct Slot {
  int x = 0;  // from the row's top-left corner
  int y = 0;
  int w = 0;
  int h = 0;
  Source source = Source::Avatar;
  int index = 0;  // picture id or list index
  int frame = 0;  // frame of an animated list
};

// The pictures of a row of height `h`, in drawing order (later ones over
// earlier ones). A source without the index draws nothing.
std::vector<Slot> PictureSlots(const MemberRecord& m, int h = kRowHeight);

// Where the texts go.
inline constexpr int kTextX = 60;
inline constexpr int kNickY = 6;
inline int IdTextY(int h = kRowHeight) {
  return h - 18;
}

enum class Hint : uint8_t { None, UserLevelName, SpecialLevelName, MicStateDesc, HasVideo, MicKeeper, MngLevelName };
// The hint at (x, y) inside a row (y from the row's top).
Hint HintAt(const MemberRecord& m, int x, int y);

// One tick of an animated picture: the frame to draw (-1: none this tick)
// and the next index.
struct FrameStep {
  int draw = -1;
  uint8_t next = 0;
};
FrameStep StepFrame(uint8_t index, int frame_count);
// The frame a row shows between ticks for an index.
inline int ShownFrame(uint8_t index) {
  return index > 0 ? index - 1 : 0;
}

}  // namespace client::room::member_rules
