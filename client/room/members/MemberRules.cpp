/*
 * Turns a member record into captions, colours, picture slots, hints and animation steps without
 * changing it. The frame index links two of them: StepFrame advances it on each tick, and
 * PictureSlots reads it back through ShownFrame, so both must agree on its meaning.
 */
#include "client/room/members/MemberRules.h"

namespace client::room::member_rules {

namespace {
std::u16string Caption(std::u16string_view name, int count) {
  const std::string digits = std::to_string(count);
  std::u16string out(name);
  out += u'/';
  out.append(digits.begin(), digits.end());
  return out;
}
}  // namespace

std::array<std::u16string, 3> TabCaptions(const MemberCounts& counts) {
  return {Caption(u"全部", counts.all), Caption(u"管理", counts.managers), Caption(u"麦序", counts.mic)};
}

uint32_t TextColour(const MemberRecord& m, bool red_right) {
  // The first match wins: a hidden member stays grey at any level, and the red right counts only
  // outside levels 2 and 14.
  if (m.hidden()) return kHiddenText;
  if (m.user_level == 2) return kMicKeeperText;
  if (m.user_level == 14) return kLevel14Text;
  return red_right ? kRedText : kPlainText;
}

uint32_t Background(int row, bool selected) {
  if (selected) return kSelectedBack;
  return row % 2 == 0 ? kEvenBack : kOddBack;
}

std::vector<Slot> PictureSlots(const MemberRecord& m, int h) {
  std::vector<Slot> out;
  // The avatar comes first and the consumption picture last because they share one square and the
  // latter must lie on top.
  out.push_back({22, 4, 32, 32, Source::Avatar, m.face_id, 0});
  if (m.mng_level != 0) out.push_back({170, h - 18, 16, 16, Source::MngLevel, m.mng_level, ShownFrame(m.mng_index)});
  if (m.user_level != 1 && m.user_level != 2)
    out.push_back({2, 4, 16, 16, Source::UserLevel, m.user_level, ShownFrame(m.hy_index)});
  if (m.mic_state != 0) {
    out.push_back({185, h - 18, 16, 16, Source::MicState, m.mic_state, 0});
  } else if (m.can_see_dev) {
    // Index 0 of the mic pictures is the video mark, so it can appear only while there is no mic
    // state.
    out.push_back({185, h - 18, 16, 16, Source::MicState, 0, 0});
  }
  if (m.special_level >= 3 && m.special_level <= 20) {
    out.push_back({184, 4, 16, 16, Source::Special, m.special_level, 0});
  } else if (m.special_level == 1 || m.special_level == 2) {
    // The still and the animated mark at one place, below the user level.
    out.push_back({2, 20, 16, 16, Source::Special, m.special_level, ShownFrame(m.spe_index)});
  }
  // Stars count from 1 and the list from 0: star 1 takes item 0.
  if (m.week_star != 0) out.push_back({150, h - 18, 16, 16, Source::WeekStar, m.week_star - 1, 0});
  if (m.seal_id != 0) out.push_back({85, 8, 45, 22, Source::Seal, static_cast<int>(m.seal_id), 0});
  if (m.online_state != 0) out.push_back({45, 27, 15, 15, Source::OnlineState, m.online_state, 0});
  if (!m.can_say) out.push_back({22, 27, 9, 9, Source::CanSay, 0, 0});
  if (m.consume_level != 0)
    out.push_back({22, 4, 32, 32, Source::ConsumeLevel, m.consume_level, ShownFrame(m.xf_index)});
  return out;
}

Hint HintAt(const MemberRecord& m, int x, int y) {
  if (x >= 3 && x < 20) {
    // In the left column, any y outside 1 to 19 counts as the special-level mark below.
    if (y > 0 && y < 20) return Hint::UserLevelName;
    return m.special_level != 0 ? Hint::SpecialLevelName : Hint::None;
  }
  if (x >= 188 && x < 200) {
    if (y > 0 && y <= 20) return m.special_level != 0 ? Hint::SpecialLevelName : Hint::None;
    if (m.mic_state != 0) return Hint::MicStateDesc;
    return m.dev_state ? Hint::HasVideo : Hint::None;
  }
  if (x > 171 && x < 186 && y > 20 && y < 40 && m.mng_level != 0)
    return m.user_level == 2 ? Hint::MicKeeper : Hint::MngLevelName;
  return Hint::None;
}

// The stored index is one ahead of the frame on screen. With 3 frames, indexes 0, 1, 2 draw frames
// 0, 1, 2; index 3 draws nothing and returns to 0, so the last frame stays for two ticks.
FrameStep StepFrame(uint8_t index, int frame_count) {
  if (index < frame_count) return {index, static_cast<uint8_t>(index + 1)};
  return {-1, 0};
}

}  // namespace client::room::member_rules
