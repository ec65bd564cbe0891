// The demo service: the fake service answering as the real one would, for
// any number of clients, until it is stopped. `fakeservice --demo FILE` runs
// it for `make run`; the end-to-end tests run it in-process.
//
// Roles: "balancer" and "im" answer the same IM commands (a client whose
// IM login times out retries it on the balancer hosts), "room:<id>" one
// listener per room, and "http" the pages.
//   286 -> 287 naming the IM listener three times
//   5   -> 6 from the account table (an unknown account or a wrong password
//          hash: code 1); 3 -> 4 with the number of IM logins; 273 -> 276
//          from the accounts' QQ open ids (0 when none matches);
//   22  -> 23 naming the room's listener (an unknown room is not open);
//   8 -> 9 an account's (or a room member's) profile; 10 -> 11 and 18 -> 19
//          change the logged-in account's nick, face or password for the
//          run (18 with a wrong old hash: refused); with "system_message",
//          a system message (1) a while after each IM login;
//   7, 254 and heartbeats are recorded and not answered.
// A room listener: 62 -> 63 (code 1 for a wrong account or hash, 4 for a
// wrong room password); 206 -> the user list (the members and the user, in
// groups of eight, the last group first); 52 -> the group asked for again; then one chat line of
// the room's members per chat period, to every client in the room, until 64
// or the connection ends. A room may also have timed events for those
// clients: a small horn (205) inviting to another room, a gift (140) and a
// visit: a visitor arrives (73) as a member leaves (76), and a period later
// the member is back and the visitor gone; an arrival: a user comes in each
// period (leaving first when in). With the list come the room's title and
// announcement (59 types 1 and 2), and once, a while later, a member's
// request for the user's private mic (104). What a listed client says is
// answered (see DemoEcho): 166 type 2 is repeated by the room's assistant,
// 166 type 1 or 3 to a member is answered by that member, 223 type 1 comes
// back as 59 type 1 and 204 type 4 as the notice, to everyone in the room.
// A room's crowd (DemoMembers.h) follows its members in the list, as it is
// at the login; each churn period one crowd change goes to the room.
//
// The data file (JSON; page files are read relative to its folder):
// {
//   "version": 0, "max_clients": 4, "net_type": 0, "chat_period_ms": 4000,
//   "accounts": [ { "user_id": 1001, "password_md5": "E10A...", "nick": "...",
//                   "level": 1, "face": 1, "money": 0, "qq_open_id": "", "mng_level": 0,
//                   "version": 1, "installer_url": "https://..." } ],
//   "system_message": { "after_ms": 20000, "text": "..." },
//   "rooms": [ { "room": { "room_id": 7001, "name": "...", ... },
//                "password": "", "members": [ { "user_id": 8001, "nick": "...", ... } ],
//                "chat": [ { "sender": 8001, "text": "...", "to_me": false } ],
//                "horn": { "every_ms": 20000, "sender": 8001, "room_id": 7002, "text": "..." },
//                "gift": { "every_ms": 15000, "sender": 8002, "receiver": 8001, "gift": 1,
//                          "count": 1 },
//                "visit": { "every_ms": 30000, "visitor": { "user_id": 8013, ... },
//                           "member": 8012 },
//                "arrival": { "every_ms": 30000, "user": { "user_id": 9002, ... } },
//                "echo": { "sender": 9001, "public_prefix": "...", "private_prefix": "..." },
//                "mic_request": { "after_ms": 10000, "sender": 8001 },
//                "public_mic": { "sender": 8001 },
//                "title": "...", "announcement": "...",
//                "crowd": { "seed": 7001, "count": 300, "reserve": 30, "first_id": 20001,
//                           "managers": 12, "hidden": 8, "queued": 6 },
//                "churn": { "every_ms": 1000, "jitter_ms": 1000 } } ],
//   "pages": { "/area.aspx": "pages/area.html" },
//   "tls_pages": { "/download/setup": "pages/installer.sh" },
//   "media": { "audio_every_ms": 46, "video_every_ms": 100, "key_every": 20 }
// }
// "media" (optional) adds the media centre and relay (DemoMedia.h); the
// centre expects the Media/RegistrationToken setting.
// "room" and "members" take the fields of the builders' JSON (ScriptFile.h).
// A file with "base": "other.json" (relative to its folder) is that file
// with this one's keys laid over it (objects merged, the rest replaced).
#pragma once

#include "tests/peer/Builders.h"
#include "tests/peer/DemoMedia.h"
#include "tests/peer/DemoMembers.h"
#include "tests/peer/EconomyBuilders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/HttpFixture.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakepeer {

struct DemoAccount {
  uint32_t user_id = 0;
  std::string password_md5;  // 32 hexadecimal digits
  std::u16string nick;
  uint8_t level = 0;
  int32_t face = 0;
  int64_t money = 0;
  std::string qq_open_id;  // empty: no QQ account bound
  uint8_t mng_level = 0;   // the manager level of the user's room record
  // What this account's IM login answer names instead of the data's own
  // (a newer version with its installer, for one account only).
  std::optional<uint32_t> version;
  std::optional<std::u16string> installer_url;
};

// A system message (1) to each IM login, `after` the login was answered.
struct DemoSystemMessage {
  Millis after{0};
  std::u16string text;
};

struct DemoChat {
  uint32_t sender = 0;
  std::u16string text;
  bool to_me = false;  // private (chat type 3) to each listener, else public to all
};

struct DemoHorn {  // sender: one of the room's members; room_id: a room of the data
  Millis every{0};
  uint32_t sender = 0;
  uint32_t room_id = 0;
  std::u16string text;
};

struct DemoGift {
  Millis every{0};
  uint32_t sender = 0;
  uint32_t receiver = 0;
  int32_t gift = 0;
  int32_t count = 1;
};

struct DemoVisit {  // member: one of the room's members
  Millis every{0};
  RoomUser visitor;
  uint32_t member = 0;
};

struct DemoArrival {  // the user enters each period (leaving first when in)
  Millis every{0};
  RoomUser user;
};

// Answers to what a client says: its public lines are repeated by `sender`
// with `public_prefix`; a line to one member (public or private) is answered
// by that member in kind with `private_prefix`.
struct DemoEcho {
  uint32_t sender = 0;
  std::u16string public_prefix;
  std::u16string private_prefix;
};

struct DemoMicRequest {  // once per client, `after` its list: `sender` asks for its private mic
  Millis after{0};
  uint32_t sender = 0;
};

// A member's red envelope, every `every`.
struct DemoHongBao {
  Millis every{0};
  uint32_t sender = 0;
  int64_t total = 0;
  int32_t shares = 1;
  std::u16string text;
};

// Mic scenes of a room (DemoMics.cpp). Mic 1 alternates between the
// room's `public_mic` (the studio's stream) and `alternate_with` (a stream of
// his own, `alternate_tone_hz`): each period the holder goes
// down (213) and, `alternate_gap` later, the other one comes up (208). Each
// `video_off_every` the holder stops sending video (239) for
// `video_off_for`. `private_users` are on VIP mics (211 after the list); a
// client's 104 for one of them is answered with 105 and a stream of that
// user's own. `p2p_inviting` invites each client `p2p_after` its list (219);
// accepting (220) brings 221 and 222 with the inviting user's stream.
// `answers`: 97 -> 209, 212 -> 240, 218 -> 217 to all (closing with a
// holder sends 213 first; reopening brings the holder back; 收 -> 213).
struct DemoMicScript {
  uint32_t alternate_with = 0;  // 0: mic 1 keeps its holder
  double alternate_tone_hz = 660.0;  // the other holder's stream of his own has this tone
  Millis alternate_every{120000};
  Millis alternate_gap{5000};
  Millis video_off_every{0};  // 0: never
  Millis video_off_for{10000};
  std::vector<uint32_t> private_users;
  uint32_t p2p_inviting = 0;  // 0: no invitation
  Millis p2p_after{20000};
  bool answers = false;
};

// A member's fireworks (147) every `every`; every `twice_every`-th time a
// second one follows `second_after` later (0: never).
struct DemoFire {
  Millis every{0};
  uint32_t sender = 0;
  uint8_t type = 1;  // 1 large, 0 small
  int32_t count = 1;
  int32_t twice_every = 0;
  Millis second_after{1500};
};

// A member opens an app's item for the room to see (279).
struct DemoApp {
  Millis every{0};
  uint32_t sender = 0;
  uint8_t app_type = 0;
  int32_t app = 0;
  int32_t item = 0;
  std::u16string topic;
};

enum class DemoEvent { Horn, Gift, Visit, Arrival, Churn, HongBao, MicDown, MicUp, VideoOff, VideoOn, Fire, GiftToMe, App };

struct DemoRoom {
  RoomInfo room;
  std::u16string password;  // empty: none asked for
  std::vector<RoomUser> members;
  std::vector<DemoChat> chat;
  std::optional<DemoHorn> horn;
  std::optional<DemoGift> gift;
  std::optional<DemoGift> gift_to_me;  // its receiver is each client (92)
  std::optional<DemoHongBao> hongbao;
  std::optional<DemoFire> fire;
  std::optional<DemoApp> app;
  std::optional<DemoVisit> visit;
  std::optional<DemoArrival> arrival;
  std::optional<DemoEcho> echo;
  std::optional<DemoMicRequest> mic_request;
  // The member on public mic 1 at login (sent after the list, with the
  // demo's media centre as the mic's); 0: none.
  uint32_t public_mic = 0;
  std::optional<DemoMicScript> mics;  // needs `public_mic` and the data's media
  std::optional<DemoCrowd> crowd;  // members made from a seed, after `members` in the list
  Millis churn_every{0};           // a crowd change every churn_every + [0, churn_jitter]
  Millis churn_jitter{0};
  std::u16string title;         // sent right after the list (59 type 1), when not empty
  std::u16string announcement;  // likewise (59 type 2)
};

struct DemoPage {
  std::string body;
  std::string content_type;
};

struct DemoData {
  uint32_t version = 0;
  uint8_t max_clients = 0;
  uint8_t net_type = 0;
  std::u16string installer_url;
  std::optional<DemoSystemMessage> system_message;
  Millis chat_period{4000};
  // The room managers the manager lookup lists (besides two vice owners).
  size_t room_managers = 6;
  std::vector<DemoAccount> accounts;
  std::vector<DemoRoom> rooms;
  // Gift id -> price: what a gift (89) or a firework (149, by its gift id)
  // costs; other gifts are refused. The gifts of the page "/GiftList.txt"
  // cost their GiftPrice unless "gift_prices" says otherwise.
  std::map<int32_t, int64_t> gift_prices;
  // The folder served as "/giftpics/<file>" (the gift pictures that
  // demo_pictures draws); empty: none.
  std::filesystem::path gift_pictures;
  std::map<std::string, DemoPage> pages;  // by path
  // Pages served over HTTPS by a listener of their own (role "https"),
  // with a certificate made at start; "{tls}" in an installer address
  // becomes that listener's host and port.
  std::map<std::string, DemoPage> tls_pages;
  std::optional<DemoMediaData> media;     // a media centre and relay with a studio mic
  // Gives each user public mic 1 this long after the member list, as if the
  // user had asked for it, and on each request ("own_mic": {"after_ms": ...});
  // unset: requests go to the room's mic scenes (queued).
  std::optional<Millis> own_mic_after;
  // Opens every private mic of a room's mic scenes and its one-to-one mic to
  // each user this long after the member list, as if the user had asked for
  // the private mics and accepted the invitation ("open_mics": {"after_ms":
  // ...}): a room with four mics receiving, without a hand at the controls.
  std::optional<Millis> open_mics_after;

  static DemoData from_json(const nlohmann::json& j, const std::filesystem::path& folder);
  static DemoData from_file(const std::filesystem::path& file);
};

// Gift id -> GiftPrice of each gift of a "GiftList.txt" text.
std::map<int32_t, int64_t> gift_list_prices(const std::string& gift_list);

// A heavier or lighter room than the file's, for measuring the client:
// `members` listed in each room that has a crowd (its own members, then
// the crowd filling up to that number), `lines_per_s` chat lines a second,
// `managers` room managers in the manager lookup.
struct DemoLoad {
  std::optional<size_t> members;
  std::optional<double> lines_per_s;
  std::optional<size_t> managers;
};
// Refuses a load the data cannot take (a rate outside (0, 1000], members
// fewer than the room's own plus the crowd's managers, hidden and queued).
void apply_load(DemoData& data, const DemoLoad& load);

// The user-list groups of a room as the listener sends them: at most eight
// records a group (10 + 8 x 113 bytes fit a 1024-byte body), at least one
// group even when the list is empty.
inline constexpr size_t kUsersPerGroup = 8;
// The horn prices the room announces at login (232), in coins.
inline constexpr int32_t kSmallHornPrice = 500;
inline constexpr int32_t kLargeHornPrice = 2000;
// How long a demo seal shows (its list's ShowTime), in minutes.
inline constexpr int kSealMinutes = 60;
std::vector<Body> user_list_groups(const std::vector<RoomUser>& users);

class DemoService {
 public:
  explicit DemoService(DemoData data);
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  // "role port" pairs: balancer, im, room:<id> for every room, with media
  // media_centre and relay (UDP), with TLS pages https, http last.
  std::vector<std::pair<std::string, uint16_t>> ports() const;
  uint16_t port(const std::string& role) const;
  uint16_t http_port() const { return http_.port(); }

  FakeService& service() { return service_; }
  DemoMedia* media() { return media_.get(); }
  // The stream of a user on a private or one-to-one mic of the mic scenes.
  DemoMedia* user_stream(uint32_t user_id) const { return const_cast<DemoMedia*>(stream_of(user_id)); }
  HttpFixture& http() { return http_; }
  // The TLS listener's certificate (PEM); empty when no TLS pages are served.
  std::filesystem::path tls_ca_file() const { return https_ ? https_->ca_file() : std::filesystem::path(); }
  // "127.0.0.1:port" of the TLS listener; empty when there is none.
  std::string tls_host() const;

  // The room's members as a client entering now would have them listed
  // (the data's members, then the crowd as it is now), without the client.
  std::vector<RoomUser> room_members(uint32_t room_id) const;

  // IM logins that stand now (answered with 6, connection open, no 7 since).
  size_t im_sessions() const;

  // The own mic's loopback ("own_mic"): once the centre accepted the
  // client's registration, the member kLoopbackUser joins that client's list
  // on a private mic of the same centre, so a private view shows the own
  // stream back; his state follows the client's switches (238 -> 239) and
  // he leaves the mic with the client (212 -> 213).
  static constexpr uint32_t kLoopbackUser = 9003;
  struct OwnMicCounts {
    uint64_t slices = 0;     // video slices the centre heard
    uint64_t audio = 0;      // audio frames the centre heard
    uint64_t relayed = 0;    // the sender's packets the relay sent on, one per receiver
    size_t receivers = 0;    // the relay's receivers now
  };
  OwnMicCounts own_mic_counts() const;
  // Told the counts each second while "own_mic" is set, on the service's
  // timer thread (set before the first client enters a room).
  void on_own_mic_counts(std::function<void(const OwnMicCounts&)> observer);

  // One chat period now: the next line of each room to every client in it
  // that has its list. Written before it returns. The service calls it once
  // per chat period; tests with a long period call it themselves.
  void chat_tick();
  // One of a room's timed events now, to every client in it that has its
  // list (nothing when the room has no such event). Written before it
  // returns; the service calls it once per the event's period.
  void event_tick(uint32_t room_id, DemoEvent event);

  // Chat lines written so far (one per listener a period); waits until
  // `count` went out or the limit passed.
  size_t lines_sent() const;
  bool wait_lines_sent(size_t count, Millis limit) const;
  // Told the running count after each period that wrote lines, on the
  // service's chat thread (set before the first client enters a room).
  void on_lines_sent(std::function<void(size_t)> observer);
  // Told each command a room's listener reads (room id, command), on the
  // thread that read it (set before the first client enters a room).
  void on_room_command(std::function<void(uint32_t, uint32_t)> observer);

 private:
  struct RoomClient {
    uint32_t room_id = 0;
    uint32_t user_id = 0;
    bool listed = false;                // the user list went out: chat follows
    std::vector<Body> groups;           // as sent, for 52
    int64_t money = 0;                  // the balance gifts and envelopes change
    int32_t votes = 20;                 // the bag's votes
  };
  struct Envelope {  // a red envelope still to be grabbed
    uint32_t room_id = 0;
    uint8_t kind = 0;
    int32_t left = 0;
    int64_t part = 0;
    std::set<uint32_t> grabbed;  // users who took a part
  };
  void on_gift(uint32_t room_id, uint64_t connection, const BodyView& body);
  void on_hongbao(uint32_t room_id, uint64_t connection, const BodyView& body);
  // The answer to the asking client, then the notice (if any) to it and to
  // the room's other listeners.
  void answer_and_tell(uint32_t room_id, uint64_t connection, const Body& back, const std::optional<Body>& notice);
  // The shared steps of a room client's paid request. What it sends: the
  // answer to the client, and what the room hears (none when refused).
  struct Reply {
    Body back;
    std::optional<Body> notice;
  };
  // Runs `decide` on the room client of `connection` under the lock;
  // nothing when the connection has no room client.
  template <class Decide>
  std::optional<Reply> reply_to(uint64_t connection, Decide&& decide);
  // Takes `cost` from a client's balance (money or votes); false, and
  // nothing taken, for a negative cost (no price) or one above the balance.
  template <class Balance>
  static bool pay(Balance& balance, int64_t cost);
  // The price of `count` of a gift; -1 for a gift without a price or a
  // count under 1.
  int64_t gift_cost(int32_t gift, int32_t count) const;
  // The bag (145, 70) and the batch window (243).
  void on_voice(uint32_t room_id, uint64_t connection, const BodyView& body, uint32_t command);
  void on_batch_gift(uint32_t room_id, uint64_t connection, const BodyView& body);
  void on_fire(uint32_t room_id, uint64_t connection, const BodyView& body);
  void on_grab(uint64_t connection, const BodyView& body);
  void on_seal(uint32_t room_id, uint64_t connection, const BodyView& body);
  void on_cancel_seal(uint32_t room_id, uint64_t connection, const BodyView& body);
  void on_horn(uint32_t room_id, uint64_t connection, const BodyView& body);

  // The administration commands of a room; false for any other command.
  bool on_admin(uint32_t room_id, uint64_t connection, uint32_t command, const BodyView& body);
  // The lock password set by a manager, if the room is locked.
  std::optional<std::u16string> lock_password(uint32_t room_id) const;
  // The HTTP lookups of the administration windows.
  void install_admin_routes();
  // The room's state bits now (mutex_ held).
  uint32_t& room_state_locked(uint32_t room_id);
  // The clients with the list of the room (mutex_ held).
  std::vector<uint64_t> listeners_locked(uint32_t room_id) const;
  void on_im_frame(const Record& r);
  // The profile (10) and password (18) changes of a logged-in account:
  // kept for the service's run, so a second login sees them.
  void on_set_profile(uint64_t connection, const BodyView& body);
  void on_change_pass(uint64_t connection, const BodyView& body);
  struct AccountNow {  // what a run changed of an account
    std::optional<std::string> password_md5;
    std::optional<std::u16string> nick;
    std::optional<int32_t> face;
  };
  // The account as it stands now, with what the run changed (mutex_ held).
  std::optional<DemoAccount> account_now(uint32_t user_id) const;
  void on_room_frame(uint32_t room_id, const Record& r);
  void on_chat(const DemoRoom& room_data, uint64_t connection, const BodyView& body);
  void on_own_mic(const DemoRoom& room_data, uint32_t room_id, uint64_t connection, const BodyView& body);
  // What giving public mic 1 to `user` sends: 213 for the lecturer, then 207.
  std::pair<Body, Body> own_mic_grant(const DemoRoom& room_data, uint32_t user) const;
  void on_close(uint64_t connection);
  // The loopback (DemoLoopback.cpp): a grant went out or is queued for the
  // client (mutex_ held); the timer's look for clients whose registration
  // the centre accepted since; the client's 238 and 212.
  void loopback_granted_locked(uint64_t connection);
  void loopback_tick();
  void loopback_av_state(uint64_t connection, const BodyView& body);
  void loopback_down(uint64_t connection);
  // Mic scenes (DemoMics.cpp). Mic 1's record as a client entering now sees
  // it; the bodies that follow the list; the answers to the mic commands;
  // the scenes' timed steps (mutex_ held, bodies for every listener).
  struct MicScene {
    uint32_t holder = 0;  // 0: nobody (between turns, taken back, closed)
    uint32_t next = 0;    // the one the next turn brings up
    bool closed = false;
    uint32_t before_close = 0;  // the holder a closing took down, back at the reopening
    bool video_off = false;
  };
  MicInfo mic_record(uint8_t mic_id, uint32_t user_id, const DemoMedia& media, bool open) const;
  std::optional<Body> mic1_at_entry(const DemoRoom& room_data);
  void mics_after_list(const DemoRoom& room_data, uint64_t connection);
  // True when the command was a mic command of the room's scenes.
  bool on_mic_command(const DemoRoom& room_data, uint64_t connection, uint32_t command, const BodyView& body);
  void mic_event(const DemoRoom& room_data, DemoEvent event, std::vector<Body>& bodies);
  const DemoMedia* stream_of(uint32_t user_id) const;
  // Mic 1's stream for its holder: his own, else the studio's (media_ set).
  const DemoMedia& mic1_stream(uint32_t holder) const;
  // The user of a client that has its list; none for any other.
  std::optional<uint32_t> user_of(uint64_t connection) const;
  // The list of a room now (mutex_ held).
  std::vector<RoomUser> members_now(uint32_t room_id) const;
  // The clients with the list of the room, when `asker` is one of them.
  std::vector<uint64_t> listeners(uint32_t room_id, uint64_t asker) const;
  void timer_loop();

  const DemoAccount* find_account(uint32_t user_id) const;
  // A member of any room in the data, by id.
  std::optional<RoomUser> find_member(uint32_t user_id) const;
  const DemoRoom* find_room(uint32_t room_id) const;
  void answer(uint64_t connection, const Body& body);

  const DemoData data_;
  std::unique_ptr<DemoMedia> media_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  uint32_t next_session_ = 1;
  std::map<uint64_t, uint32_t> im_logins_;  // connection -> user id
  std::map<uint64_t, RoomClient> room_clients_;
  std::map<uint32_t, size_t> next_chat_;  // room id -> index into its chat
  std::map<uint32_t, int32_t> gifts_given_;  // room id -> the gift's count so far
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> seals_;  // (room id, user id) -> the seal given last
  std::map<int32_t, Envelope> envelopes_;    // envelope id -> what is left
  int32_t next_envelope_ = 1;
  std::map<uint32_t, int32_t> fires_;  // fireworks set off so far, by room
  std::map<uint32_t, bool> visiting_;        // room id -> the visitor is in, the member out
  std::map<uint32_t, bool> arrived_;         // room id -> the arriving user is in
  std::map<uint32_t, CrowdChurn> crowds_;    // room id -> its crowd, for rooms with one
  std::map<uint32_t, AccountNow> changed_;  // user id -> what the run changed
  struct Pending {                           // a one-shot body for one client
    std::chrono::steady_clock::time_point due;
    uint64_t connection = 0;
    Body body;
    bool im = false;  // for an IM login (else a room client with its list)
  };
  std::vector<Pending> pending_;
  std::map<uint32_t, uint32_t> room_states_;              // room id -> state bits set by managers
  std::map<uint32_t, std::u16string> lock_passwords_;     // room id -> the lock's password
  std::map<uint32_t, std::map<uint32_t, uint8_t>> relays_;  // live room -> relay room -> state
  std::set<std::pair<uint32_t, uint32_t>> muted_;         // (room, user) muted by a manager
  std::set<std::pair<uint32_t, uint32_t>> banned_;        // (room, user) kicked with a ban
  std::map<uint32_t, std::vector<uint32_t>> mic_queues_;  // room id -> its mic queue as managers left it
  // The room's queue, first made from its queued members (mutex_ held).
  std::vector<uint32_t>& mic_queue_locked(uint32_t room_id);
  std::map<uint32_t, MicScene> mic_scenes_;                   // room id -> its mic 1
  std::set<uint64_t> mic_listed_;                             // clients the scenes' entry bodies went to
  std::map<uint32_t, std::unique_ptr<DemoMedia>> streams_;  // user id -> a private or one-to-one stream
  struct Loopback {
    uint64_t accepted_before = 0;  // the centre's acceptances when the grant went out
    bool shown = false;            // the member and his private mic went to the client
  };
  std::map<uint64_t, Loopback> loopback_;  // room connection -> its loopback
  std::function<void(const OwnMicCounts&)> own_mic_observer_;
  size_t lines_sent_ = 0;
  mutable std::condition_variable lines_changed_;
  std::function<void(size_t)> lines_observer_;
  std::function<void(uint32_t, uint32_t)> command_observer_;

  // Declared last, so they stop (and their threads end) before the state
  // above that their handlers use goes away.
  HttpFixture http_;
  std::unique_ptr<HttpFixture> https_;
  FakeService service_;
  std::thread timer_thread_;
};

}  // namespace fakepeer
