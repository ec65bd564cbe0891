/*
 * Keeps mic records by value and copies them in and out under one lock, turning a public mic id
 * into an array slot by subtracting the first id, so mic 3 is slot 2.
 */
#include "engine/PublicMicManager.h"

namespace engine {

void TPublicMicManager::SetMicInfo(const common::TUserMicInfo& info, uint8_t mic_id) {
  if (!is_public(mic_id)) return;
  std::lock_guard lock(mutex_);
  public_[mic_id - kFirstPublicMic] = info;
}

common::TUserMicInfo TPublicMicManager::GetMicInfo(uint8_t mic_id) const {
  // The range test comes first because id 0 would give index -1, outside the array.
  if (!is_public(mic_id)) return {};
  std::lock_guard lock(mutex_);
  return public_[mic_id - kFirstPublicMic];
}

// Takes no lock itself: SetMicInfo locks the mutex, which is not recursive, so locking here too
// would deadlock.
void TPublicMicManager::ClearMicInfo(uint8_t mic_id) { SetMicInfo(common::TUserMicInfo{}, mic_id); }

void TPublicMicManager::ClearMicInfo(uint32_t user_id) {
  std::lock_guard lock(mutex_);
  for (common::TUserMicInfo& mic : public_) {
    // The scan goes on after a match, since one user may hold several mics.
    if (mic.UserID == user_id) mic = common::TUserMicInfo{};
  }
}

void TPublicMicManager::SetMyP2PMicInfo(const common::TUserMicInfo& info) {
  std::lock_guard lock(mutex_);
  my_p2p_ = info;
}

void TPublicMicManager::SetP2PMicInfo(const common::TUserMicInfo& info) {
  std::lock_guard lock(mutex_);
  p2p_ = info;
}

common::TUserMicInfo TPublicMicManager::GetP2PMicInfo(bool is_me) const {
  std::lock_guard lock(mutex_);
  return is_me ? my_p2p_ : p2p_;
}

void TPublicMicManager::SetPrivateSendInfo(const common::TUserMicInfo& info) {
  std::lock_guard lock(mutex_);
  private_send_ = info;
}

common::TUserMicInfo TPublicMicManager::GetPrivateSendInfo() const {
  std::lock_guard lock(mutex_);
  return private_send_;
}

}  // namespace engine
