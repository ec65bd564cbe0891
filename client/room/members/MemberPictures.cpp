/*
 * Finds the image for a source and index by trying the per-user caches, then the animated lists,
 * then the still ones. Whatever is missing on the way ends in a null image, so callers need no
 * checks of their own.
 */
#include "client/room/members/MemberPictures.h"

namespace client::room {

using member_rules::Source;

const FrameList* RoomMemberPictures::Animated(Source source) const {
  switch (source) {
    case Source::UserLevel:
      return lists_.user_levels;
    case Source::ConsumeLevel:
      return lists_.consume_levels;
    case Source::MngLevel:
      return lists_.mng_levels;
    case Source::Special:
      return lists_.special_levels;
    case Source::WeekStar:
      return lists_.week_stars;
    default:
      return nullptr;
  }
}

const std::vector<QImage>* RoomMemberPictures::Still(Source source) const {
  switch (source) {
    case Source::MicState:
      return lists_.mic_states;
    case Source::OnlineState:
      return lists_.online_states;
    case Source::CanSay:
      return lists_.can_say;
    default:
      return nullptr;
  }
}

QImage RoomMemberPictures::Picture(Source source, int index, int frame) const {
  if (source == Source::Avatar || source == Source::Seal) {
    if (caches_ == nullptr) return {};
    TPngImgManager* cache = source == Source::Avatar ? caches_->gFacePngImgMg() : caches_->gSealPngImgMg();
    return cache != nullptr ? cache->GetPngImgByID(index) : QImage();
  }
  // A missing animated list is null as well; the request then falls through to Still, which has no
  // entry for that source, and ends as a null image.
  if (const FrameList* list = Animated(source)) return list->Frame(index, frame);
  const std::vector<QImage>* still = Still(source);
  // With 4 pictures, indexes 0 to 3 pass; -1 and 4 give a null image.
  if (still == nullptr || index < 0 || index >= static_cast<int>(still->size())) return {};
  return (*still)[static_cast<std::size_t>(index)];
}

int RoomMemberPictures::FrameCount(Source source, int index) const {
  if (const FrameList* list = Animated(source)) return list->FrameCount(index);
  // For sources without frames the picture itself is fetched to see whether it exists.
  return Picture(source, index, 0).isNull() ? 0 : 1;
}

}  // namespace client::room
