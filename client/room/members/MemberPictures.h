#pragma once

// The member list's picture sources: avatars and seals from the per-user PNG
// caches (read at each use, since they exist only between the resource
// loading and its release), the animated level, star and consumption lists
// and the mic, online and may-speak pictures of the program's data module.

#include <QImage>
#include <vector>

#include "client/room/members/MemberDelegate.h"
#include "client/widgets/FrameList.h"
#include "client/widgets/ResourcePictures.h"

namespace client::room {

// The data module's lists (any may be missing).
struct MemberPictureLists {
  const FrameList* user_levels = nullptr;     // by user level
  const FrameList* consume_levels = nullptr;  // by consumption level
  const FrameList* mng_levels = nullptr;      // by manager level
  const FrameList* special_levels = nullptr;  // by special level
  const FrameList* week_stars = nullptr;      // by star - 1
  const std::vector<QImage>* mic_states = nullptr;
  const std::vector<QImage>* online_states = nullptr;
  const std::vector<QImage>* can_say = nullptr;  // item 0: the may-not-speak mark
};

class RoomMemberPictures final : public MemberPictures {
 public:
  void SetLists(const MemberPictureLists& lists) { lists_ = lists; }
  void SetCaches(ResourcePictures* caches) { caches_ = caches; }

  QImage Picture(member_rules::Source source, int index, int frame) const override;
  int FrameCount(member_rules::Source source, int index) const override;

 private:
  const FrameList* Animated(member_rules::Source source) const;
  const std::vector<QImage>* Still(member_rules::Source source) const;

  MemberPictureLists lists_;
  ResourcePictures* caches_ = nullptr;
};

}  // namespace client::room
