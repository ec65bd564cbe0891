#include "client/shell/AvatarChoice.h"

namespace client {

AvatarChoice::Answer AvatarChoice::Confirm() const {
  Answer a;
  if (chosen_ == -1) return a;
  if (group_ == 1 && level_ < kVipLevel) {
    a.kind = Answer::Refused;
    a.message = u"您不能使用VIP头像";
    return a;
  }
  if (group_ == 2 && level_ < kNobleLevel) {
    a.kind = Answer::Refused;
    a.message = u"您不能使用贵族头像";
    return a;
  }
  a.kind = Answer::Chosen;
  a.face = chosen_;
  return a;
}

}  // namespace client
