#pragma once

// The mic records the engine keeps for the room window: public mics 1 to 3,
// the own and the peer's one-to-one mics and the own VIP or private mic being
// sent. Each record carries the media proxy addresses the window needs to
// send or receive that mic.
//
// Threads: the dispatch thread stores records as mic notices arrive, the
// client's threads read them; one mutex covers every field and every getter
// returns a copy.

#include <array>
#include <cstdint>
#include <mutex>

#include "common/Records.h"

namespace engine {

class TPublicMicManager {
 public:
  static constexpr uint8_t kFirstPublicMic = 1;
  static constexpr uint8_t kLastPublicMic = 3;

  // Public mics 1 to 3; other ids store nothing and read as all zero.
  void SetMicInfo(const common::TUserMicInfo& info, uint8_t mic_id);
  common::TUserMicInfo GetMicInfo(uint8_t mic_id) const;
  // Zeroes public mic 1, 2 or 3.
  void ClearMicInfo(uint8_t mic_id);
  // Zeroes every public mic held by that user.
  void ClearMicInfo(uint32_t user_id);

  // The own one-to-one mic (is_me) or the peer's.
  void SetMyP2PMicInfo(const common::TUserMicInfo& info);
  void SetP2PMicInfo(const common::TUserMicInfo& info);
  common::TUserMicInfo GetP2PMicInfo(bool is_me) const;

  // The own VIP or private mic being sent.
  void SetPrivateSendInfo(const common::TUserMicInfo& info);
  common::TUserMicInfo GetPrivateSendInfo() const;

 private:
  static bool is_public(uint8_t mic_id) { return mic_id >= kFirstPublicMic && mic_id <= kLastPublicMic; }

  mutable std::mutex mutex_;
  std::array<common::TUserMicInfo, kLastPublicMic> public_{};
  common::TUserMicInfo my_p2p_{};
  common::TUserMicInfo p2p_{};
  common::TUserMicInfo private_send_{};
};

}  // namespace engine
