// The demo service's loopback of the own mic: a member on a private mic of
// the demo's own media centre, whose stream is the client's own (the relay
// forwards the sender's media while it comes), so the client sees and hears
// itself in a private view.

#include "tests/peer/Demo.h"
#include "tests/peer/DemoMedia.h"
#include "tests/peer/EconomyBuilders.h"

namespace fakepeer {

namespace {

constexpr uint8_t kAccepted = 4;  // the private (accepted) mic state and its down-mic kind

RoomUser loopback_member() {
  RoomUser u;
  u.user_id = DemoService::kLoopbackUser;
  u.session = 9003;
  u.level = 1;
  u.nick = u"回环测试";
  u.head = 21;
  u.mic_state = kAccepted;
  u.state_data = state_bits({8, 10, 11});  // private lines, sends audio and video
  return u;
}

}  // namespace

void DemoService::loopback_granted_locked(uint64_t connection) {
  if (!media_) return;
  loopback_[connection] = Loopback{media_->centre().senders_accepted(), false};
}

void DemoService::loopback_tick() {
  if (!media_) return;
  const uint64_t accepted = media_->centre().senders_accepted();
  std::vector<std::pair<uint64_t, uint32_t>> due;  // connection, its user
  {
    std::lock_guard lock(mutex_);
    for (auto& [connection, l] : loopback_) {
      if (l.shown || accepted <= l.accepted_before) continue;
      const auto client = room_clients_.find(connection);
      if (client == room_clients_.end() || !client->second.listed) continue;
      l.shown = true;
      due.emplace_back(connection, client->second.user_id);
    }
  }
  for (const auto& [connection, user] : due) {
    answer(connection, user_enter({.user = loopback_member()}));
    answer(connection, user_private_mic({.user = kLoopbackUser, .state = kAccepted}));
    answer(connection, recv_private_mic_ans({.asked = kLoopbackUser,
                                             .requester = user,
                                             .accepted = true,
                                             .mic = mic_record(0, kLoopbackUser, *media_, true)}));
  }
}

// +8 the own mic state, +9 mic id, +10 audio, +11 video: the loopback
// member sends what the client sends.
void DemoService::loopback_av_state(uint64_t connection, const BodyView& body) {
  {
    std::lock_guard lock(mutex_);
    const auto it = loopback_.find(connection);
    if (it == loopback_.end() || !it->second.shown) return;
  }
  answer(connection, av_state_notify({.user = kLoopbackUser,
                                      .state = kAccepted,
                                      .mic = 0,
                                      .audio = body.u8(10) != 0,
                                      .video = body.u8(11) != 0}));
}

void DemoService::loopback_down(uint64_t connection) {
  bool shown = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = loopback_.find(connection);
    if (it == loopback_.end()) return;
    shown = it->second.shown;
    loopback_.erase(it);
  }
  if (shown) answer(connection, user_down_mic({.user = kLoopbackUser, .which = kAccepted}));
}

DemoService::OwnMicCounts DemoService::own_mic_counts() const {
  OwnMicCounts c;
  if (!media_) return c;
  MediaCentre& centre = media_->centre();
  Relay& relay = media_->relay();
  c.slices = centre.data_packets(static_cast<uint8_t>(kVideoChannel));
  c.audio = centre.data_packets(static_cast<uint8_t>(kAudioChannel));
  c.relayed = relay.forwarded(static_cast<uint8_t>(kVideoChannel)) + relay.forwarded(static_cast<uint8_t>(kAudioChannel));
  c.receivers = relay.receivers().size();
  return c;
}

void DemoService::on_own_mic_counts(std::function<void(const OwnMicCounts&)> observer) {
  std::lock_guard lock(mutex_);
  own_mic_observer_ = std::move(observer);
}

}  // namespace fakepeer
