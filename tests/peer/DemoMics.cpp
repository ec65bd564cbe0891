// The demo service's mic scenes: mic 1 changing hands and losing its video
// now and then, users on private mics with streams of their own, a
// one-to-one invitation, and answers to the queue and management commands.

#include <algorithm>

#include "tests/peer/Demo.h"
#include "tests/peer/EconomyBuilders.h"

namespace fakepeer {

namespace {

constexpr uint8_t kPublic = 1;

enum PubMicType : uint8_t { kShou = 0, kDuo = 1, kGuan = 2, kManage = 3, kAddTime = 4 };

const RoomUser* member_or_null(const DemoRoom& r, uint32_t id) {
  const auto it = std::find_if(r.members.begin(), r.members.end(), [&](const RoomUser& m) { return m.user_id == id; });
  return it == r.members.end() ? nullptr : &*it;
}

// The other one of mic 1's two holders.
uint32_t other_holder(const DemoRoom& r, uint32_t holder) {
  return holder == r.public_mic ? r.mics->alternate_with : r.public_mic;
}

}  // namespace

MicInfo DemoService::mic_record(uint8_t mic_id, uint32_t user_id, const DemoMedia& media, bool open) const {
  MicInfo mic;
  mic.mic_id = mic_id;
  mic.user_id = user_id;
  mic.ct_ip = "127.0.0.1";
  mic.cnc_ip = "127.0.0.1";
  mic.port = media.centre_address().port;
  mic.is_open = open;
  return mic;
}

const DemoMedia& DemoService::mic1_stream(uint32_t holder) const {
  const DemoMedia* own = stream_of(holder);
  return own != nullptr ? *own : *media_;
}

const DemoMedia* DemoService::stream_of(uint32_t user_id) const {
  const auto it = streams_.find(user_id);
  return it == streams_.end() ? nullptr : it->second.get();
}

std::optional<Body> DemoService::mic1_at_entry(const DemoRoom& room_data) {
  if (room_data.public_mic == 0 || !media_) return std::nullopt;
  uint32_t holder = room_data.public_mic;
  bool open = true;
  {
    std::lock_guard lock(mutex_);
    const auto it = mic_scenes_.find(room_data.room.room_id);
    if (it != mic_scenes_.end()) {
      holder = it->second.holder;
      open = !it->second.closed;
    }
  }
  const RoomUser* user = member_or_null(room_data, holder);
  return public_mic_info({.mic = mic_record(1, user != nullptr ? holder : 0, mic1_stream(holder), open),
                          .user = user != nullptr ? *user : RoomUser{}});
}

void DemoService::mics_after_list(const DemoRoom& room_data, uint64_t connection) {
  if (!room_data.mics) return;
  const DemoMicScript& m = *room_data.mics;
  for (const uint32_t id : m.private_users) answer(connection, user_private_mic({.user = id, .state = 3}));
  std::optional<Body> video_off;
  {
    std::lock_guard lock(mutex_);
    const MicScene& scene = mic_scenes_.at(room_data.room.room_id);
    if (scene.video_off && scene.holder != 0) {
      video_off = av_state_notify({.user = scene.holder, .state = kPublic, .mic = 1, .audio = true, .video = false});
    }
    const auto it = room_clients_.find(connection);
    if (data_.open_mics_after && it != room_clients_.end()) {
      // What asking for each private mic and accepting the invitation would
      // have brought, unasked.
      const auto due = std::chrono::steady_clock::now() + *data_.open_mics_after;
      const uint32_t own = it->second.user_id;
      for (const uint32_t id : m.private_users) {
        if (const DemoMedia* stream = stream_of(id)) {
          pending_.push_back({due, connection,
                              recv_private_mic_ans({.asked = id, .requester = own, .accepted = true,
                                                    .mic = mic_record(0, id, *stream, true)})});
        }
      }
      if (const DemoMedia* stream = m.p2p_inviting != 0 ? stream_of(m.p2p_inviting) : nullptr) {
        pending_.push_back({due, connection, p2p_mic_open({.first = m.p2p_inviting, .second = own})});
        pending_.push_back({due, connection,
                            my_p2p_mic_info({.user = own, .mic = mic_record(0, m.p2p_inviting, *stream, true)})});
      }
    } else if (m.p2p_inviting != 0 && it != room_clients_.end()) {
      pending_.push_back({std::chrono::steady_clock::now() + m.p2p_after, connection,
                          p2p_mic_req({.inviting = m.p2p_inviting, .invited = it->second.user_id})});
    }
  }
  if (video_off) answer(connection, *video_off);
  if (m.p2p_inviting != 0 || data_.open_mics_after) wake_.notify_all();
}

bool DemoService::on_mic_command(const DemoRoom& room_data, uint64_t connection, uint32_t command,
                                 const BodyView& body) {
  if (!room_data.mics) return false;
  const DemoMicScript& m = *room_data.mics;
  const std::optional<uint32_t> user = user_of(connection);
  if (!user) return false;
  const uint32_t room_id = room_data.room.room_id;
  auto to_all = [&](const std::vector<Body>& bodies) {
    for (const uint64_t c : listeners(room_id, connection)) {
      for (const Body& b : bodies) answer(c, b);
    }
  };
  switch (command) {
    case cmd::kRecvPrivateMicReq: {  // +12 the user whose private mic is wanted
      const uint32_t asked = body.u32(12);
      const DemoMedia* stream = stream_of(asked);
      const bool on_private =
          std::find(m.private_users.begin(), m.private_users.end(), asked) != m.private_users.end();
      RecvPrivateMicAns ans{.asked = asked, .requester = *user};
      if (on_private && stream != nullptr) {
        ans.accepted = true;
        ans.mic = mic_record(0, asked, *stream, true);
      }
      answer(connection, recv_private_mic_ans(ans));
      return true;
    }
    case cmd::kP2PMicAns: {  // +4 inviting user, +8 own id, +12 accepted
      const uint32_t inviting = body.u32(4);
      const DemoMedia* stream = stream_of(inviting);
      if (inviting != m.p2p_inviting || stream == nullptr || body.u8(12) == 0) return true;
      to_all({p2p_mic_open({.first = inviting, .second = *user})});
      answer(connection, my_p2p_mic_info({.user = *user, .mic = mic_record(0, inviting, *stream, true)}));
      return true;
    }
    default:
      break;
  }
  if (!m.answers) return false;
  switch (command) {
    case cmd::kUpMicRequest:  // into the queue, alone in it
      to_all({wait_mic_order({.user = *user, .position = 0, .queue = {*user}})});
      return true;
    case cmd::kDownMicRequest: {  // +8 the own mic state
      const uint8_t state = body.u8(8);
      if (state >= 1 && state <= 4) {
        answer(connection, user_down_mic({.command = cmd::kMyDownMic, .user = *user, .which = state}));
      }
      return true;
    }
    case cmd::kSetUserPublicMic: {  // +4 type, +9 mic id, +10 mic time, +14 open, +15 managed
      const uint8_t type = body.u8(4);
      const uint8_t mic_id = body.u8(9);
      const int32_t mic_time = static_cast<int32_t>(body.u32(10));
      const bool open = body.u8(14) != 0;
      const bool managed = body.u8(15) != 0;
      if (mic_id != 1 || !media_) return true;
      std::vector<Body> out;
      {
        std::lock_guard lock(mutex_);
        MicScene& scene = mic_scenes_.at(room_id);
        const uint32_t holder = scene.holder;
        SetUserPublicMicNotify line{.type = type, .manager = *user, .user = holder, .mic = 1};
        switch (type) {
          case kShou:
            if (holder == 0) return true;
            out.push_back(user_down_mic({.user = holder, .which = 1}));
            scene.next = other_holder(room_data, holder);
            scene.holder = 0;
            scene.video_off = false;
            break;
          case kGuan:
            line.open = open;
            if (!open && !scene.closed) {
              if (holder != 0) out.push_back(user_down_mic({.user = holder, .which = 1}));
              scene.before_close = holder;
              scene.holder = 0;
              scene.closed = true;
              scene.video_off = false;
              out.push_back(set_user_public_mic_notify(line));
            } else if (open && scene.closed) {
              scene.closed = false;
              line.user = 0;
              out.push_back(set_user_public_mic_notify(line));
              if (scene.before_close != 0) {
                scene.holder = scene.before_close;
                out.push_back(user_up_public_mic({.user = scene.holder, .mic = mic_record(1, scene.holder, mic1_stream(scene.holder), true)}));
              }
              scene.before_close = 0;
            }
            break;
          case kDuo:
          case kManage:
          case kAddTime:
            line.mic_time = mic_time;
            line.open = open;
            line.managed = managed;
            out.push_back(set_user_public_mic_notify(line));
            break;
          default:
            return true;
        }
      }
      to_all(out);
      return true;
    }
    default:
      return false;
  }
}

void DemoService::mic_event(const DemoRoom& room_data, DemoEvent event, std::vector<Body>& bodies) {
  const auto it = mic_scenes_.find(room_data.room.room_id);
  if (it == mic_scenes_.end() || !media_) return;
  MicScene& s = it->second;
  switch (event) {
    case DemoEvent::MicDown:
      if (s.closed || s.holder == 0) return;
      bodies.push_back(user_down_mic({.user = s.holder, .which = 1}));
      s.next = other_holder(room_data, s.holder);
      s.holder = 0;
      s.video_off = false;
      break;
    case DemoEvent::MicUp:
      if (s.closed || s.holder != 0 || s.next == 0) return;
      s.holder = s.next;
      bodies.push_back(user_up_public_mic({.user = s.holder, .mic = mic_record(1, s.holder, mic1_stream(s.holder), true)}));
      break;
    case DemoEvent::VideoOff:
      if (s.holder == 0) return;
      s.video_off = true;
      bodies.push_back(av_state_notify({.user = s.holder, .state = kPublic, .mic = 1, .audio = true, .video = false}));
      break;
    case DemoEvent::VideoOn:
      if (!s.video_off) return;
      s.video_off = false;
      if (s.holder == 0) return;
      bodies.push_back(av_state_notify({.user = s.holder, .state = kPublic, .mic = 1, .audio = true, .video = true}));
      break;
    default:
      break;
  }
}

}  // namespace fakepeer
