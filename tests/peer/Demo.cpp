#include "tests/peer/Demo.h"

#include "tests/peer/EconomyBuilders.h"
#include "tests/peer/ScriptFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace fakepeer {
namespace {

using json = nlohmann::json;

// The demo's data names no listener port: "port:ROLE" has nothing to mean.
const PortOf kNoPorts = [](const std::string& role) -> uint16_t {
  throw std::invalid_argument("the demo data cannot name the port of " + role);
};

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

bool same_hash(const std::string& a, const std::string& b) {
  return !a.empty() && upper(a) == upper(b);
}

std::string content_type_of(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html" || ext == ".htm" || ext == ".aspx") return "text/html; charset=utf-8";
  if (ext == ".json") return "application/json; charset=utf-8";
  if (ext == ".ppm") return "image/x-portable-pixmap";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".sh") return "application/octet-stream";
  if (ext == ".xml") return "text/xml; charset=utf-8";
  return "text/plain; charset=utf-8";
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
T field(const json& j, const char* key, T fallback) {
  return j.contains(key) ? j.at(key).get<T>() : fallback;
}

std::u16string text_field(const json& j, const char* key) {
  return utf16_from_utf8(field<std::string>(j, key, ""));
}

Millis period(const json& event) {
  const Millis every(event.at("every_ms").get<int64_t>());
  if (every <= Millis(0)) throw std::invalid_argument("every_ms must be positive");
  return every;
}

const RoomUser& member_of(const DemoRoom& r, uint32_t id) {
  return *std::find_if(r.members.begin(), r.members.end(), [&](const RoomUser& m) { return m.user_id == id; });
}

}  // namespace

DemoData DemoData::from_json(const json& j, const std::filesystem::path& folder) {
  DemoData d;
  d.version = field<uint32_t>(j, "version", 0);
  d.max_clients = field<uint8_t>(j, "max_clients", 0);
  d.net_type = field<uint8_t>(j, "net_type", 0);
  d.installer_url = text_field(j, "installer_url");
  d.chat_period = Millis(field<int64_t>(j, "chat_period_ms", d.chat_period.count()));
  if (j.contains("own_mic")) {
    const Millis after(field<int64_t>(j.at("own_mic"), "after_ms", 0));
    if (after < Millis(0)) throw std::invalid_argument("own_mic after_ms must not be negative");
    d.own_mic_after = after;
  }
  if (j.contains("open_mics")) {
    const Millis after(field<int64_t>(j.at("open_mics"), "after_ms", 0));
    if (after < Millis(0)) throw std::invalid_argument("open_mics after_ms must not be negative");
    d.open_mics_after = after;
  }
  if (d.chat_period <= Millis(0)) throw std::invalid_argument("chat_period_ms must be positive");
  for (const auto& a : j.value("accounts", json::array())) {
    DemoAccount x;
    x.user_id = a.at("user_id").get<uint32_t>();
    x.password_md5 = a.at("password_md5").get<std::string>();
    if (x.password_md5.size() != 32) throw std::invalid_argument("password_md5 of an account is not 32 digits");
    x.nick = text_field(a, "nick");
    x.level = field<uint8_t>(a, "level", 0);
    x.face = field<int32_t>(a, "face", 0);
    x.money = field<int64_t>(a, "money", 0);
    x.qq_open_id = field<std::string>(a, "qq_open_id", "");
    x.mng_level = field<uint8_t>(a, "mng_level", 0);
    if (a.contains("version")) x.version = a.at("version").get<uint32_t>();
    if (a.contains("installer_url")) x.installer_url = text_field(a, "installer_url");
    d.accounts.push_back(std::move(x));
  }
  if (j.contains("system_message")) {
    const json& e = j.at("system_message");
    const Millis after(field<int64_t>(e, "after_ms", 0));
    if (after < Millis(0)) throw std::invalid_argument("system_message: after_ms must not be negative");
    d.system_message = DemoSystemMessage{after, text_field(e, "text")};
  }
  for (const auto& g : j.value("gift_prices", json::array())) {
    d.gift_prices[g.at("gift").get<int32_t>()] = g.at("price").get<int64_t>();
  }
  for (const auto& r : j.value("rooms", json::array())) {
    DemoRoom x;
    x.room = room_info_from_json(r.at("room"), kNoPorts);
    if (x.room.room_id == 0) throw std::invalid_argument("a room without a room_id");
    x.password = text_field(r, "password");
    for (const auto& m : r.value("members", json::array())) x.members.push_back(room_user_from_json(m, kNoPorts));
    for (const auto& c : r.value("chat", json::array())) {
      x.chat.push_back({c.at("sender").get<uint32_t>(), text_field(c, "text"), field<bool>(c, "to_me", false)});
    }
    const auto member = [&](const json& e, const char* key) {
      const uint32_t id = e.at(key).get<uint32_t>();
      if (std::none_of(x.members.begin(), x.members.end(), [&](const RoomUser& m) { return m.user_id == id; })) {
        throw std::invalid_argument(std::string(key) + " " + std::to_string(id) + " is no member of the room");
      }
      return id;
    };
    if (r.contains("horn")) {
      const json& e = r.at("horn");
      x.horn = DemoHorn{period(e), member(e, "sender"), e.at("room_id").get<uint32_t>(), text_field(e, "text")};
    }
    if (r.contains("gift")) {
      const json& e = r.at("gift");
      x.gift = DemoGift{period(e), member(e, "sender"), member(e, "receiver"), field<int32_t>(e, "gift", 0),
                        field<int32_t>(e, "count", 1)};
    }
    if (r.contains("gift_to_me")) {
      const json& e = r.at("gift_to_me");
      x.gift_to_me = DemoGift{period(e), member(e, "sender"), 0, field<int32_t>(e, "gift", 0),
                              field<int32_t>(e, "count", 1)};
    }
    if (r.contains("app")) {
      const json& e = r.at("app");
      x.app = DemoApp{period(e), member(e, "sender"), field<uint8_t>(e, "app_type", 0), field<int32_t>(e, "app", 0),
                      field<int32_t>(e, "item", 0), text_field(e, "topic")};
    }
    if (r.contains("hongbao")) {
      const json& e = r.at("hongbao");
      x.hongbao = DemoHongBao{period(e), member(e, "sender"), field<int64_t>(e, "total", 0),
                              field<int32_t>(e, "shares", 1), text_field(e, "text")};
      if (x.hongbao->shares < 1 || x.hongbao->total < x.hongbao->shares)
        throw std::invalid_argument("a room's hongbao needs shares >= 1 and total >= shares");
    }
    if (r.contains("fire")) {
      const json& e = r.at("fire");
      x.fire = DemoFire{period(e), member(e, "sender"), field<uint8_t>(e, "type", 1), field<int32_t>(e, "count", 1),
                        field<int32_t>(e, "twice_every", 0), Millis(field<int64_t>(e, "second_after_ms", 1500))};
    }
    if (r.contains("visit")) {
      const json& e = r.at("visit");
      x.visit = DemoVisit{period(e), room_user_from_json(e.at("visitor"), kNoPorts), member(e, "member")};
    }
    if (r.contains("arrival")) {
      const json& e = r.at("arrival");
      x.arrival = DemoArrival{period(e), room_user_from_json(e.at("user"), kNoPorts)};
    }
    if (r.contains("echo")) {
      const json& e = r.at("echo");
      x.echo = DemoEcho{member(e, "sender"), text_field(e, "public_prefix"), text_field(e, "private_prefix")};
    }
    if (r.contains("mic_request")) {
      const json& e = r.at("mic_request");
      const Millis after(field<int64_t>(e, "after_ms", 0));
      if (after < Millis(0)) throw std::invalid_argument("after_ms must not be negative");
      x.mic_request = DemoMicRequest{after, member(e, "sender")};
    }
    if (r.contains("public_mic")) x.public_mic = member(r.at("public_mic"), "sender");
    if (r.contains("mics")) {
      const json& e = r.at("mics");
      DemoMicScript m;
      auto ms = [](const json& j, const char* key, Millis fallback) {
        const Millis v(field<int64_t>(j, key, fallback.count()));
        if (v <= Millis(0)) throw std::invalid_argument(std::string(key) + " must be positive");
        return v;
      };
      if (e.contains("alternate")) {
        const json& a = e.at("alternate");
        m.alternate_with = member(a, "with");
        m.alternate_every = ms(a, "every_ms", m.alternate_every);
        m.alternate_gap = ms(a, "gap_ms", m.alternate_gap);
        m.alternate_tone_hz = field<double>(a, "tone_hz", m.alternate_tone_hz);
        if (!(m.alternate_tone_hz > 0 && m.alternate_tone_hz < 11025)) {
          throw std::invalid_argument("tone_hz must be above 0 and below 11025");
        }
        if (m.alternate_gap >= m.alternate_every) throw std::invalid_argument("gap_ms must be below every_ms");
      }
      if (e.contains("video_off")) {
        const json& v = e.at("video_off");
        m.video_off_every = ms(v, "every_ms", Millis(45000));
        m.video_off_for = ms(v, "for_ms", m.video_off_for);
        if (m.video_off_for >= m.video_off_every) throw std::invalid_argument("for_ms must be below every_ms");
      }
      if (e.contains("private")) {
        for (const json& id : e.at("private")) m.private_users.push_back(member(json{{"user", id}}, "user"));
      }
      if (e.contains("one_to_one")) {
        const json& o = e.at("one_to_one");
        m.p2p_inviting = member(o, "inviting");
        m.p2p_after = ms(o, "after_ms", m.p2p_after);
      }
      m.answers = field<bool>(e, "answers", false);
      if (x.public_mic == 0) throw std::invalid_argument("a room's mics need its public_mic");
      x.mics = std::move(m);
    }
    if (r.contains("crowd")) {
      const json& e = r.at("crowd");
      DemoCrowd c;
      c.seed = field<uint32_t>(e, "seed", c.seed);
      c.count = field<size_t>(e, "count", c.count);
      c.reserve = field<size_t>(e, "reserve", c.reserve);
      c.first_id = field<uint32_t>(e, "first_id", c.first_id);
      c.managers = field<size_t>(e, "managers", c.managers);
      c.hidden = field<size_t>(e, "hidden", c.hidden);
      c.queued = field<size_t>(e, "queued", c.queued);
      if (c.managers + c.hidden + c.queued > c.count) {
        throw std::invalid_argument("the crowd's managers, hidden and queued members exceed its count");
      }
      x.crowd = c;
    }
    if (r.contains("churn")) {
      const json& e = r.at("churn");
      x.churn_every = period(e);
      x.churn_jitter = Millis(field<int64_t>(e, "jitter_ms", 0));
      if (x.churn_jitter < Millis(0)) throw std::invalid_argument("jitter_ms must not be negative");
      if (!x.crowd) throw std::invalid_argument("a churn needs a crowd");
    }
    x.title = text_field(r, "title");
    x.announcement = text_field(r, "announcement");
    d.rooms.push_back(std::move(x));
  }
  for (const auto& r : d.rooms) {
    if (r.horn && std::none_of(d.rooms.begin(), d.rooms.end(),
                               [&](const DemoRoom& o) { return o.room.room_id == r.horn->room_id; })) {
      throw std::invalid_argument("the horn names room " + std::to_string(r.horn->room_id) + ", not in the data");
    }
  }
  if (j.contains("media")) {
    const json& m = j.at("media");
    DemoMediaData md;
    md.audio_every = Millis(field<int64_t>(m, "audio_every_ms", md.audio_every.count()));
    md.video_every = Millis(field<int64_t>(m, "video_every_ms", md.video_every.count()));
    md.key_every = field<int32_t>(m, "key_every", md.key_every);
    if (md.audio_every <= Millis(0) || md.video_every <= Millis(0) || md.key_every <= 0) {
      throw std::invalid_argument("media: periods and key_every must be positive");
    }
    d.media = md;
  }
  const json pages = j.value("pages", json::object());
  for (const auto& [path, file] : pages.items()) {
    const auto where = folder / file.get<std::string>();
    d.pages[path] = {read_file(where), content_type_of(where)};
  }
  const json tls_pages = j.value("tls_pages", json::object());
  for (const auto& [path, file] : tls_pages.items()) {
    const auto where = folder / file.get<std::string>();
    d.tls_pages[path] = {read_file(where), content_type_of(where)};
  }
  // The gift list's prices, under those the file names itself.
  const auto list = d.pages.find("/GiftList.txt");
  if (list != d.pages.end()) {
    for (const auto& [id, price] : gift_list_prices(list->second.body)) d.gift_prices.emplace(id, price);
  }
  return d;
}

std::map<int32_t, int64_t> gift_list_prices(const std::string& gift_list) {
  static const std::regex element(R"re(<Gift\b[^>]*>)re");
  static const std::regex id(R"re(\bGiftID="(-?[0-9]+)")re");
  static const std::regex price(R"re(\bGiftPrice="(-?[0-9]+)")re");
  std::map<int32_t, int64_t> out;
  for (auto it = std::sregex_iterator(gift_list.begin(), gift_list.end(), element); it != std::sregex_iterator();
       ++it) {
    const std::string gift = it->str();
    std::smatch i, p;
    if (!std::regex_search(gift, i, id) || !std::regex_search(gift, p, price)) continue;
    out.emplace(std::stoi(i[1].str()), std::stoll(p[1].str()));
  }
  return out;
}

void apply_load(DemoData& data, const DemoLoad& load) {
  if (load.managers) data.room_managers = *load.managers;
  if (load.lines_per_s) {
    const double rate = *load.lines_per_s;
    if (!(rate > 0 && rate <= 1000)) throw std::invalid_argument("lines per second must be in (0, 1000]");
    data.chat_period = Millis(std::max<int64_t>(1, std::llround(1000.0 / rate)));
  }
  if (load.members) {
    for (auto& r : data.rooms) {
      if (!r.crowd) continue;
      const DemoCrowd& c = *r.crowd;
      const size_t fixed = r.members.size() + c.managers + c.hidden + c.queued;
      if (*load.members < fixed) {
        throw std::invalid_argument("room " + std::to_string(r.room.room_id) + " needs at least " +
                                    std::to_string(fixed) + " members");
      }
      const size_t count = *load.members - r.members.size();
      // Keep the share of members who come and go as the file has it.
      const size_t reserve = c.count == 0 ? c.reserve : (c.reserve * count + c.count - 1) / c.count;
      r.crowd->count = count;
      r.crowd->reserve = reserve;
    }
  }
}

namespace {

// A firework notice as one receiver gets it: with that receiver's balance,
// and nobody's share credited in the demo (the notice shows the effect).
Body fire_notice_for(FireNotify notice, int64_t receiver_money) {
  notice.own_money = receiver_money;
  notice.not_credited = 1;
  return fire_notify(notice);
}

json read_data(const std::filesystem::path& file, int depth) {
  if (depth > 8) throw std::invalid_argument("the \"base\" files of " + file.string() + " go round");
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  json j = json::parse(in);
  if (!j.contains("base")) return j;
  json merged = read_data(file.parent_path() / j.at("base").get<std::string>(), depth + 1);
  j.erase("base");
  merged.merge_patch(j);
  return merged;
}

}  // namespace

DemoData DemoData::from_file(const std::filesystem::path& file) {
  return from_json(read_data(file, 0), file.parent_path());
}

std::vector<Body> user_list_groups(const std::vector<RoomUser>& users) {
  const size_t count = std::max<size_t>(1, (users.size() + kUsersPerGroup - 1) / kUsersPerGroup);
  std::vector<Body> groups;
  for (size_t g = 0; g < count; ++g) {
    UserList list;
    list.group_count = uint16_t(count);
    list.group_index = uint16_t(g);
    const size_t from = g * kUsersPerGroup;
    const size_t to = std::min(users.size(), from + kUsersPerGroup);
    list.users.assign(users.begin() + std::ptrdiff_t(std::min(from, users.size())),
                      users.begin() + std::ptrdiff_t(to));
    groups.push_back(user_list(list));
  }
  return groups;
}

namespace {
constexpr std::string_view kHttpMark = "{{http}}";
}  // namespace

DemoService::DemoService(DemoData data) : data_(std::move(data)) {
  for (const auto& r : data_.rooms) {
    if (r.crowd) crowds_.emplace(r.room.room_id, CrowdChurn(*r.crowd, make_crowd(*r.crowd)));
  }
  // A page may name the demo's own address ("{{http}}"), known only now.
  for (const auto& [path, page] : data_.pages) {
    std::string body = page.body;
    for (size_t at = body.find(kHttpMark); at != std::string::npos; at = body.find(kHttpMark, at)) {
      body.replace(at, kHttpMark.size(), http_.base_url());
      at += http_.base_url().size();
    }
    http_.put_page(path, std::move(body), page.content_type);
  }
  if (!data_.gift_pictures.empty()) http_.serve_folder("/giftpics/", data_.gift_pictures);
  install_admin_routes();
  if (!data_.tls_pages.empty()) {
    HttpFixture::Options o;
    o.tls = true;
    https_ = std::make_unique<HttpFixture>(o);
    for (const auto& [path, page] : data_.tls_pages) https_->put_page(path, page.body, page.content_type);
  }
  for (const auto& role : {kBalancer, kIm}) {
    service_.add_role(role);
    service_.set_responder(role, {[this](const Record& r) { on_im_frame(r); },
                                  [this](uint64_t c) { on_close(c); }});
  }
  for (const auto& r : data_.rooms) {
    const std::string role = room(std::to_string(r.room.room_id));
    service_.add_role(role);
    service_.set_responder(role, {[this, id = r.room.room_id](const Record& rec) { on_room_frame(id, rec); },
                                  [this](uint64_t c) { on_close(c); }});
  }
  if (data_.media) media_ = std::make_unique<DemoMedia>(*data_.media);
  for (const auto& r : data_.rooms) {
    if (!r.mics) continue;
    if (!media_) throw std::invalid_argument("a room's mics need the data's media");
    mic_scenes_[r.room.room_id] = MicScene{r.public_mic, r.mics->alternate_with, false, false};
    std::vector<uint32_t> own_streams = r.mics->private_users;
    if (r.mics->p2p_inviting != 0) own_streams.push_back(r.mics->p2p_inviting);
    for (const uint32_t id : own_streams) {
      if (!streams_.count(id)) streams_[id] = std::make_unique<DemoMedia>(*data_.media);
    }
    if (r.mics->alternate_with != 0 && !streams_.count(r.mics->alternate_with)) {
      DemoMediaData other = *data_.media;
      other.tone_hz = r.mics->alternate_tone_hz;
      streams_[r.mics->alternate_with] = std::make_unique<DemoMedia>(other);
    }
  }
  timer_thread_ = std::thread([this] { timer_loop(); });
}

DemoService::~DemoService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  timer_thread_.join();
}

std::vector<std::pair<std::string, uint16_t>> DemoService::ports() const {
  std::vector<std::pair<std::string, uint16_t>> out;
  out.emplace_back(kBalancer, service_.port(kBalancer));
  out.emplace_back(kIm, service_.port(kIm));
  for (const auto& r : data_.rooms) {
    const std::string role = room(std::to_string(r.room.room_id));
    out.emplace_back(role, service_.port(role));
  }
  if (media_) {
    out.emplace_back("media_centre", media_->centre_address().port);
    out.emplace_back("relay", media_->relay_address().port);
  }
  if (https_) out.emplace_back("https", https_->port());
  out.emplace_back("http", http_.port());
  return out;
}

std::string DemoService::tls_host() const {
  return https_ ? "127.0.0.1:" + std::to_string(https_->port()) : std::string();
}

uint16_t DemoService::port(const std::string& role) const {
  if (media_ && role == "media_centre") return media_->centre_address().port;
  if (media_ && role == "relay") return media_->relay_address().port;
  if (https_ && role == "https") return https_->port();
  return role == "http" ? http_.port() : service_.port(role);
}

size_t DemoService::im_sessions() const {
  std::lock_guard lock(mutex_);
  return im_logins_.size();
}

const DemoAccount* DemoService::find_account(uint32_t user_id) const {
  for (const auto& a : data_.accounts) {
    if (a.user_id == user_id) return &a;
  }
  return nullptr;
}

const DemoRoom* DemoService::find_room(uint32_t room_id) const {
  for (const auto& r : data_.rooms) {
    if (r.room.room_id == room_id) return &r;
  }
  return nullptr;
}

void DemoService::answer(uint64_t connection, const Body& body) {
  service_.inject(connection, body.packet());
}

void DemoService::on_im_frame(const Record& r) {
  if (!r.is_command()) return;  // heartbeats
  const BodyView body(r.body);
  try {
    switch (r.command()) {
      case cmd::kGetImProxy: {
        const Address im{"127.0.0.1", service_.port(kIm)};
        answer(r.connection, im_proxy_ans({.first = im, .second = im, .third = im}));
        break;
      }
      case cmd::kLoginIm: {
        LoginImAns ans;
        ans.result = 1;
        ans.net_type = data_.net_type;
        ans.version = data_.version;
        ans.max_clients = data_.max_clients;
        ans.installer_url = data_.installer_url;
        {
          std::lock_guard lock(mutex_);
          const std::optional<DemoAccount> a = account_now(body.u32(4));
          if (a && same_hash(body.utf16_as_utf8(110, 33), a->password_md5)) {
            ans.result = 0;
            ans.user = {.user_id = a->user_id,
                        .level = a->level,
                        .session = next_session_++,
                        .money = a->money,
                        .face = a->face,
                        .nick = a->nick,
                        .password = utf16_from_utf8(upper(a->password_md5))};
            if (a->version) ans.version = *a->version;
            if (a->installer_url) ans.installer_url = *a->installer_url;
            if (const size_t at = ans.installer_url.find(u"{tls}"); at != std::u16string::npos) {
              ans.installer_url.replace(at, 5, utf16_from_utf8(tls_host()));
            }
            im_logins_[r.connection] = a->user_id;
          }
        }
        answer(r.connection, login_im_ans(ans));
        // Timed from the answer, and queued only once it is out: a short
        // delay could otherwise send the message before the answer.
        if (ans.result == 0 && data_.system_message) {
          std::lock_guard lock(mutex_);
          pending_.push_back({std::chrono::steady_clock::now() + data_.system_message->after, r.connection,
                              system_msg({.text = data_.system_message->text}), true});
          wake_.notify_all();
        }
        break;
      }
      case cmd::kGetUserPerfile: {
        const uint32_t wanted = body.u32(8);
        UserProfileAns ans;
        ans.requester = body.u32(4);
        ans.user_id = wanted;
        {
          std::lock_guard lock(mutex_);
          if (const auto a = account_now(wanted)) {
            ans.face = uint32_t(a->face);
            ans.nick = a->nick;
          } else {
            const auto member = find_member(wanted);
            if (!member) break;  // nobody the service knows: no answer
            ans.face = uint32_t(member->head);
            ans.nick = member->nick;
          }
        }
        ans.country = u"中国";
        answer(r.connection, user_profile_ans(ans));
        break;
      }
      case cmd::kSetUserPerfile:
        on_set_profile(r.connection, body);
        break;
      case cmd::kChangeUserPass:
        on_change_pass(r.connection, body);
        break;
      case cmd::kImShakeHands: {
        size_t count = 0;
        {
          std::lock_guard lock(mutex_);
          count = im_logins_.size();
        }
        answer(r.connection, im_shake_hands_ans({.user_count = int32_t(count)}));
        break;
      }
      case cmd::kLogoutIm: {
        std::lock_guard lock(mutex_);
        im_logins_.erase(r.connection);
        break;
      }
      case cmd::kBindQq: {
        const std::string open_id = body.utf16_as_utf8(4, 41);
        BindQqAns ans;
        {
          std::lock_guard lock(mutex_);
          for (const auto& a : data_.accounts) {
            if (!a.qq_open_id.empty() && a.qq_open_id == open_id) {
              ans.user_id = a.user_id;
              ans.pass = utf16_from_utf8(upper(account_now(a.user_id)->password_md5));
            }
          }
        }
        answer(r.connection, bind_qq_ans(ans));
        break;
      }
      case cmd::kGetRoomInfo: {
        const uint32_t id = body.u32(4);
        RoomInfoAns ans;
        ans.room_id = id;
        const DemoRoom* room_data = find_room(id);
        ans.open = room_data != nullptr;
        if (room_data != nullptr) {
          ans.needs_password = !room_data->password.empty();
          ans.servers.push_back({"127.0.0.1", service_.port(room(std::to_string(id)))});
        }
        answer(r.connection, room_info_ans(ans));
        break;
      }
      default:
        break;  // recorded only (254 and the rest)
    }
  } catch (const std::out_of_range&) {
    // A body too short for its command: recorded, not answered.
  }
}

void DemoService::on_room_frame(uint32_t room_id, const Record& r) {
  if (!r.is_command()) return;  // heartbeats and the three shake packets
  const DemoRoom& room_data = *find_room(room_id);
  const BodyView body(r.body);
  std::function<void(uint32_t, uint32_t)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = command_observer_;
  }
  if (observer) observer(room_id, r.command());
  try {
    switch (r.command()) {
      case cmd::kLoginRoom: {
        const uint32_t user_id = body.u32(4);
        std::optional<DemoAccount> a;
        {
          std::lock_guard lock(mutex_);
          a = account_now(user_id);
        }
        LoginRoomAns ans;
        ans.result = 1;
        if (a && same_hash(body.utf16_as_utf8(8, 32), a->password_md5)) {
          // A manager's lock replaces the room's own password.
          const std::u16string wanted = lock_password(room_id).value_or(room_data.password);
          ans.result = body.utf16(72, 32) == wanted ? 0 : 4;
        }
        if (ans.result == 0) {
          std::lock_guard lock(mutex_);
          ans.user = {.user_id = a->user_id,
                      .session = next_session_++,
                      .level = a->level,
                      .nick = a->nick,
                      .head = a->face,
                      .money = a->money,
                      .mng_level = a->mng_level,
                      .state_data = state_bits({0, 9}),  // may speak, may send horns
                      .online_state = body.u8(242)};
          ans.room = room_data.room;
          ans.room.port = service_.port(room(std::to_string(room_id)));
          auto& client = room_clients_[r.connection];
          client.room_id = room_id;
          client.user_id = a->user_id;
          client.money = a->money;
          std::vector<RoomUser> everyone = members_now(room_id);
          everyone.push_back(ans.user);
          client.groups = user_list_groups(everyone);
        }
        answer(r.connection, login_room_ans(ans));
        break;
      }
      case cmd::kLoginRoomAck: {
        std::vector<Body> groups;
        {
          std::lock_guard lock(mutex_);
          auto it = room_clients_.find(r.connection);
          if (it == room_clients_.end()) break;  // no login answered on this connection
          groups = it->second.groups;
          it->second.listed = true;
        }
        // Last group first: a client then asks for the earlier ones (52)
        // as it would after a group lost on the way.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g) answer(r.connection, *g);
        // Mic 1's holder, after the list; the panel registers with the demo's
        // media centre, which hands it to the relay.
        if (const std::optional<Body> mic1 = mic1_at_entry(room_data)) answer(r.connection, *mic1);
        // A list of one group is whole at once; else the mic scenes wait for
        // the client's question for the first group (they name members).
        if (groups.size() <= 1) {
          {
            std::lock_guard lock(mutex_);
            mic_listed_.insert(r.connection);
          }
          mics_after_list(room_data, r.connection);
        }
        if (!room_data.title.empty()) answer(r.connection, room_msg({.type = 1, .text = room_data.title}));
        if (!room_data.announcement.empty()) {
          answer(r.connection, room_msg({.type = 2, .text = room_data.announcement}));
        }
        // The horn prices, for the horn window.
        answer(r.connection, horn_money({.small = kSmallHornPrice, .large = kLargeHornPrice}));
        // Counted from the list sent: before it the request would name a
        // user the client does not know yet.
        if (data_.own_mic_after && room_data.public_mic != 0 && media_) {
          std::lock_guard lock(mutex_);
          const auto it = room_clients_.find(r.connection);
          if (it == room_clients_.end()) break;
          const auto [down, up] = own_mic_grant(room_data, it->second.user_id);
          const auto at = std::chrono::steady_clock::now() + *data_.own_mic_after;
          pending_.push_back({at, r.connection, down});
          pending_.push_back({at, r.connection, up});
          loopback_granted_locked(r.connection);
          wake_.notify_all();
        }
        if (room_data.mic_request) {
          const RoomUser& sender = member_of(room_data, room_data.mic_request->sender);
          {
            std::lock_guard lock(mutex_);
            const auto it = room_clients_.find(r.connection);
            if (it == room_clients_.end()) break;
            pending_.push_back({std::chrono::steady_clock::now() + room_data.mic_request->after, r.connection,
                                recv_private_mic_req({.requester = sender.user_id, .asked = it->second.user_id})});
          }
          wake_.notify_all();
        }
        break;
      }
      case cmd::kChatMessage:
        on_chat(room_data, r.connection, body);
        break;
      case cmd::kUpMicRequest:
      case cmd::kDownMicRequest:
        // With "own_mic" the user is given mic 1 when asking; else the
        // room's mic scenes queue the request.
        if (data_.own_mic_after) {
          on_own_mic(room_data, room_id, r.connection, body);
        } else {
          on_mic_command(room_data, r.connection, r.command(), body);
        }
        break;
      case cmd::kSendAVState:
        loopback_av_state(r.connection, body);
        break;
      case cmd::kSendGift:
        on_gift(room_id, r.connection, body);
        break;
      case cmd::kSendHongbao:
        on_hongbao(room_id, r.connection, body);
        break;
      case cmd::kSendSeal:
        on_seal(room_id, r.connection, body);
        break;
      case cmd::kCancelSeal:
        on_cancel_seal(room_id, r.connection, body);
        break;
      case cmd::kHorn:
        on_horn(room_id, r.connection, body);
        break;
      case cmd::kGetVoiceCount:
      case cmd::kSendVoice:
        on_voice(room_id, r.connection, body, r.command());
        break;
      case cmd::kBatchSendGift:
        on_batch_gift(room_id, r.connection, body);
        break;
      case cmd::kSendFire:
        on_fire(room_id, r.connection, body);
        break;
      case cmd::kReciveHongbao:
        on_grab(r.connection, body);
        break;
      case cmd::kSetRoomMsg: {
        // Only the title comes back, to everyone in the room.
        if (body.u8(12) != 1) break;
        const Body title = room_msg({.type = 1, .text = body.text32(13)});
        for (const uint64_t c : listeners(room_id, r.connection)) answer(c, title);
        break;
      }
      case cmd::kNotice: {
        if (body.u8(4) != 4) break;  // room notices only
        const std::optional<uint32_t> user = user_of(r.connection);
        if (!user) break;
        const Body back = notice({.type = 4,
                                  .sender = *user,
                                  .sender_hidden = body.u8(9) != 0,
                                  .room_id = room_id,
                                  .room_server = {"127.0.0.1", service_.port(room(std::to_string(room_id)))},
                                  .font = read_font(body, 20),
                                  .text = body.text16(70)});
        for (const uint64_t c : listeners(room_id, r.connection)) answer(c, back);
        break;
      }
      case cmd::kGetUserListGroup: {
        const uint32_t index = body.u32(8);
        std::optional<Body> group;
        bool first_whole_list = false;
        {
          std::lock_guard lock(mutex_);
          auto it = room_clients_.find(r.connection);
          if (it != room_clients_.end() && index < it->second.groups.size()) group = it->second.groups[index];
          if (group && index == 0 && it->second.listed) first_whole_list = mic_listed_.insert(r.connection).second;
        }
        if (group) answer(r.connection, *group);
        // The client has every group now: the mic scenes name its members.
        if (first_whole_list) mics_after_list(room_data, r.connection);
        break;
      }
      case cmd::kLogoutRoom: {
        std::lock_guard lock(mutex_);
        room_clients_.erase(r.connection);
        break;
      }
      default:
        // The mic scenes' commands, then the managers'; anything else is recorded only.
        if (!on_mic_command(room_data, r.connection, r.command(), body)) {
          on_admin(room_id, r.connection, r.command(), body);
        }
        break;
    }
  } catch (const std::out_of_range&) {
    // A body too short for its command: recorded, not answered.
  }
}

std::vector<RoomUser> DemoService::members_now(uint32_t room_id) const {
  const DemoRoom* r = find_room(room_id);
  if (r == nullptr) return {};
  std::vector<RoomUser> everyone = r->members;
  const auto crowd = crowds_.find(room_id);
  if (crowd != crowds_.end()) {
    const auto present = crowd->second.present();
    everyone.insert(everyone.end(), present.begin(), present.end());
  }
  return everyone;
}

std::vector<RoomUser> DemoService::room_members(uint32_t room_id) const {
  std::lock_guard lock(mutex_);
  return members_now(room_id);
}

// The own mic: a request for public mic 1 takes it from the lecturer (213 to
// the room) and gives it to the asker (207, the demo's media centre, 300 s,
// timed, open); giving it up (212) answers 240 and hands mic 1 back to the
// lecturer (208).
void DemoService::on_own_mic(const DemoRoom& room_data, uint32_t room_id, uint64_t connection, const BodyView& body) {
  if (room_data.public_mic == 0 || !media_) return;
  const std::optional<uint32_t> user = user_of(connection);
  if (!user) return;
  MicInfo mic;
  mic.mic_id = 1;
  mic.ct_ip = "127.0.0.1";
  mic.cnc_ip = "127.0.0.1";
  mic.port = media_->centre_address().port;
  mic.mic_tick = 300;
  mic.is_user_tick = true;
  mic.is_open = true;
  if (body.u32(0) == cmd::kUpMicRequest) {
    if (body.u8(12) != 1) return;  // public mic requests only
    const auto [down, up] = own_mic_grant(room_data, *user);
    for (const uint64_t c : listeners(room_id, connection)) answer(c, down);
    {
      std::lock_guard lock(mutex_);
      loopback_granted_locked(connection);
    }
    answer(connection, up);
  } else {
    if (body.u8(8) != 1) return;  // only mic 1 goes back to the lecturer
    answer(connection, user_down_mic({.command = cmd::kMyDownMic, .user = *user, .which = 1}));
    loopback_down(connection);
    mic.user_id = room_data.public_mic;
    mic.is_user_tick = false;
    mic.mic_tick = 0;
    const Body back = user_up_public_mic({.user = room_data.public_mic, .mic = mic});
    for (const uint64_t c : listeners(room_id, connection)) answer(c, back);
  }
}

std::pair<Body, Body> DemoService::own_mic_grant(const DemoRoom& room_data, uint32_t user) const {
  MicInfo mic;
  mic.mic_id = 1;
  mic.user_id = user;
  mic.ct_ip = "127.0.0.1";
  mic.cnc_ip = "127.0.0.1";
  mic.port = media_->centre_address().port;
  mic.mic_tick = 300;
  mic.is_user_tick = true;
  mic.is_open = true;
  return {user_down_mic({.command = cmd::kUserDownMic, .user = room_data.public_mic, .which = 1}),
          my_up_mic({.user = user, .state = 1, .mic = mic})};
}

std::optional<uint32_t> DemoService::user_of(uint64_t connection) const {
  std::lock_guard lock(mutex_);
  const auto it = room_clients_.find(connection);
  if (it == room_clients_.end() || !it->second.listed) return std::nullopt;
  return it->second.user_id;
}

std::vector<uint64_t> DemoService::listeners(uint32_t room_id, uint64_t asker) const {
  std::lock_guard lock(mutex_);
  std::vector<uint64_t> out;
  const auto it = room_clients_.find(asker);
  if (it == room_clients_.end() || !it->second.listed) return out;  // a client not in the room says nothing
  for (const auto& [connection, client] : room_clients_) {
    if (client.listed && client.room_id == room_id) out.push_back(connection);
  }
  return out;
}

void DemoService::on_chat(const DemoRoom& room_data, uint64_t connection, const BodyView& body) {
  const std::optional<uint32_t> user = user_of(connection);
  if (!user || !room_data.echo) return;
  const uint8_t type = body.u8(4);
  const uint32_t receiver = body.u32(9);
  const FontStyle font = read_font(body, 13);
  const std::u16string text = body.text16(63);  // emoticon codes and all, as typed
  if (type == 2) {
    const Body line = chat_line(
        {.chat_type = 2, .sender = room_data.echo->sender, .font = font, .text = room_data.echo->public_prefix + text});
    for (const uint64_t c : listeners(room_data.room.room_id, connection)) answer(c, line);
    return;
  }
  if (type != 1 && type != 3) return;
  if (std::none_of(room_data.members.begin(), room_data.members.end(),
                   [&](const RoomUser& m) { return m.user_id == receiver; })) {
    return;  // only the room's own members answer
  }
  const Body line = chat_line(
      {.chat_type = type, .sender = receiver, .receiver = *user, .font = font, .text = room_data.echo->private_prefix + text});
  if (type == 3) {
    answer(connection, line);  // private: to the asker alone
  } else {
    for (const uint64_t c : listeners(room_data.room.room_id, connection)) answer(c, line);
  }
}

void DemoService::on_gift(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint32_t receiver = body.u32(12);
  const int32_t gift = body.i32(17);
  const int32_t count = body.i32(21);
  const bool hidden = body.u8(25) != 0;
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    if (!pay(client.money, gift_cost(gift, count))) return {send_gift_ans({.money = client.money, .error = 1})};
    int32_t& given = gifts_given_[room_id];
    given += count;
    return {send_gift_ans({.money = client.money}), gift_notify({.sender = client.user_id,
                                                                 .receiver = receiver,
                                                                 .hidden = hidden,
                                                                 .gift = gift,
                                                                 .this_count = count,
                                                                 .all_count = given})};
  });
  if (reply) answer_and_tell(room_id, connection, reply->back, reply->notice);
}

void DemoService::answer_and_tell(uint32_t room_id, uint64_t connection, const Body& back,
                                  const std::optional<Body>& notice) {
  answer(connection, back);
  if (!notice) return;
  answer(connection, *notice);
  // The asker, listed in the room, is among the listeners: told once above.
  for (const uint64_t c : listeners(room_id, connection))
    if (c != connection) answer(c, *notice);
}

template <class Decide>
std::optional<DemoService::Reply> DemoService::reply_to(uint64_t connection, Decide&& decide) {
  std::lock_guard lock(mutex_);
  const auto it = room_clients_.find(connection);
  if (it == room_clients_.end()) return std::nullopt;
  return decide(it->second);
}

template <class Balance>
bool DemoService::pay(Balance& balance, int64_t cost) {
  if (cost < 0 || cost > balance) return false;
  balance -= static_cast<Balance>(cost);
  return true;
}

int64_t DemoService::gift_cost(int32_t gift, int32_t count) const {
  const auto price = data_.gift_prices.find(gift);
  return price == data_.gift_prices.end() || count < 1 ? -1 : price->second * count;
}

void DemoService::on_voice(uint32_t room_id, uint64_t connection, const BodyView& body, uint32_t command) {
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    if (command == cmd::kGetVoiceCount) return {voice_count_ans({.user = client.user_id, .votes = client.votes})};
    const uint32_t receiver = body.u32(8);
    const int32_t count = body.i32(16);
    if (!pay(client.votes, count < 1 ? -1 : count)) {
      return {send_voice_ans({.user = client.user_id, .result = 1, .votes = client.votes})};
    }
    return {send_voice_ans({.user = client.user_id, .votes = client.votes}),
            give_voice_notify({.receiver = receiver, .count = count})};
  });
  if (reply) answer_and_tell(room_id, connection, reply->back, reply->notice);
}

void DemoService::on_batch_gift(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const int32_t gift = body.i32(12);
  const int32_t count = body.i32(16);
  const int32_t receivers = std::clamp(body.i32(20), 0, 200);
  const bool hidden = body.u8(24) != 0;
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    const int64_t each = gift_cost(gift, count);
    if (!pay(client.money, each < 0 || receivers < 1 ? -1 : each * receivers)) {
      return {batch_send_gift_ans({.user = client.user_id, .result = 1, .money = client.money})};
    }
    return {batch_send_gift_ans({.user = client.user_id, .money = client.money}),
            batch_send_gift_notify({.sender = client.user_id, .gift = gift, .count = count, .hidden = hidden})};
  });
  if (reply) answer_and_tell(room_id, connection, reply->back, reply->notice);
}

void DemoService::on_fire(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint8_t type = body.u8(54);  // 1 large (gift 401), 0 small (413)
  const bool hidden = body.u8(262) != 0;
  const int32_t count = body.i32(263);
  std::optional<Body> back;
  // The asker first, then the room's other listeners, each with its balance.
  std::vector<std::pair<uint64_t, Body>> told;
  {
    std::lock_guard lock(mutex_);
    const auto asker = room_clients_.find(connection);
    if (asker == room_clients_.end()) return;
    RoomClient& client = asker->second;
    if (!pay(client.money, gift_cost(type == 1 ? 401 : 413, count))) {
      back = send_fire_ans({.user = client.user_id, .money = client.money, .result = 1});
    } else {
      back = send_fire_ans({.user = client.user_id, .money = client.money});
      const FireNotify notice{.sender = client.user_id, .hidden = hidden, .type = type, .count = count};
      told.emplace_back(connection, fire_notice_for(notice, client.money));
      if (client.listed) {
        for (const auto& [other, c] : room_clients_) {
          if (other != connection && c.listed && c.room_id == room_id)
            told.emplace_back(other, fire_notice_for(notice, c.money));
        }
      }
    }
  }
  answer(connection, *back);
  for (const auto& [c, b] : told) answer(c, b);
}

// A seal costs 100 coins per id (as the demo's seal list says) and shows for
// the list's 60 minutes; then everyone in the room is told it expired.
void DemoService::on_seal(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint32_t receiver = body.u32(12);
  const int32_t seal = body.i32(17);
  std::vector<uint64_t> room;
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    if (!pay(client.money, seal > 0 ? int64_t{100} * seal : -1)) {
      return {send_seal_ans({.user = client.user_id, .money = client.money, .result = 1})};
    }
    seals_[{room_id, receiver}] = uint32_t(seal);
    room.push_back(connection);
    for (const auto& [c, other] : room_clients_)
      if (c != connection && other.room_id == room_id && other.listed) room.push_back(c);
    const auto due = std::chrono::steady_clock::now() + std::chrono::minutes(kSealMinutes);
    const Body expired =
        seal_notify({.sender = client.user_id, .receiver = receiver, .seal = uint32_t(seal), .action = 2});
    for (const uint64_t c : room) pending_.push_back({due, c, expired});
    return {send_seal_ans({.user = client.user_id, .money = client.money}),
            seal_notify({.sender = client.user_id, .receiver = receiver, .seal = uint32_t(seal), .action = 0})};
  });
  if (!reply) return;
  wake_.notify_all();
  answer(connection, reply->back);
  if (reply->notice)
    for (const uint64_t c : room) answer(c, *reply->notice);
}

// A seal removed (the member menu's "清除印章"): free; the answer, then
// everyone in the room is told the seal is gone.
void DemoService::on_cancel_seal(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint32_t receiver = body.u32(12);
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    uint32_t seal = 0;
    if (const auto s = seals_.find({room_id, receiver}); s != seals_.end()) {
      seal = s->second;
      seals_.erase(s);
    }
    return {cancel_seal_ans({.user = client.user_id, .money = client.money}),
            seal_notify({.sender = client.user_id, .receiver = receiver, .seal = seal, .action = 1})};
  });
  if (reply) answer_and_tell(room_id, connection, reply->back, reply->notice);
}

// A horn: the answer with the new balance, then the horn to the room (a
// small one) or to every room (a large one), the sender included.
void DemoService::on_horn(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint8_t type = body.u8(4);
  std::vector<uint64_t> hearers;
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    const int64_t cost = type == 8 ? kLargeHornPrice : kSmallHornPrice;
    const DemoAccount* a = find_account(client.user_id);
    if ((type != 7 && type != 8) || a == nullptr || !pay(client.money, cost)) {
      return {horn_ans({.result = 1, .money = client.money})};
    }
    const DemoRoom* r = find_room(room_id);
    const bool with_room = body.u32(53) != 0 && r != nullptr;
    for (const auto& [c, other] : room_clients_)
      if (other.listed && (type == 8 || other.room_id == room_id)) hearers.push_back(c);
    return {horn_ans({.money = client.money}),
            horn({.type = type,
                  .sender = client.user_id,
                  .sender_nick = a->nick,
                  .sender_level = a->level,
                  .room_id = with_room ? r->room.room_id : 0,
                  .room_name = with_room ? r->room.name : std::u16string(),
                  .room_server = {"127.0.0.1", with_room ? service_.port(room(std::to_string(room_id))) : uint16_t(0)},
                  .area_id = uint16_t(with_room ? r->room.area_id : 0),
                  .font = read_font(body, 163),
                  .sender_hidden = body.u8(213) != 0,
                  .text = body.text16(214)})};
  });
  if (!reply) return;
  answer(connection, reply->back);
  if (reply->notice)
    for (const uint64_t c : hearers) answer(c, *reply->notice);
}

void DemoService::on_hongbao(uint32_t room_id, uint64_t connection, const BodyView& body) {
  const uint8_t kind = body.u8(215);
  const int64_t total = body.i64(216);
  const int32_t shares = body.i32(224);
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    // Every share takes at least one coin (so the total is above 0).
    if (shares < 1 || total < shares || !pay(client.money, total)) {
      return {send_hongbao_ans({.user = client.user_id, .money = client.money, .kind = kind, .total = total,
                                .shares = shares, .result = 1})};
    }
    const int32_t id = next_envelope_++;
    const DemoRoom& room_data = *find_room(room_id);
    // A member grabs a part at once; the rest waits for the others.
    Envelope envelope{room_id, kind, shares - 1, total / shares, {}};
    std::optional<Body> grab;
    if (!room_data.members.empty()) {
      const uint32_t grabber = room_data.members.front().user_id;
      envelope.grabbed.insert(grabber);
      grab = recive_hongbao_notify({.user = grabber, .amount = envelope.part, .kind = kind});
    }
    envelopes_[id] = envelope;
    return {send_hongbao_ans({.user = client.user_id, .money = client.money, .envelope = id, .kind = kind,
                              .total = total, .shares = shares}),
            grab};
  });
  if (!reply) return;
  answer(connection, reply->back);
  if (reply->notice) answer(connection, *reply->notice);
}

void DemoService::on_grab(uint64_t connection, const BodyView& body) {
  const int32_t id = body.i32(4);
  const auto reply = reply_to(connection, [&](RoomClient& client) -> Reply {
    auto e = envelopes_.find(id);
    if (e == envelopes_.end() || e->second.left < 1 || e->second.grabbed.count(client.user_id) != 0) {
      // Empty, unknown or taken already: nothing more.
      return {recive_hongbao_ans({.user = client.user_id, .money = client.money, .result = 1})};
    }
    --e->second.left;
    e->second.grabbed.insert(client.user_id);
    client.money += e->second.part;
    return {recive_hongbao_ans(
        {.user = client.user_id, .amount = e->second.part, .money = client.money, .kind = e->second.kind})};
  });
  if (reply) answer(connection, reply->back);
}

std::optional<DemoAccount> DemoService::account_now(uint32_t user_id) const {
  const DemoAccount* a = find_account(user_id);
  if (a == nullptr) return std::nullopt;
  DemoAccount now = *a;
  const auto changed = changed_.find(user_id);
  if (changed != changed_.end()) {
    if (changed->second.password_md5) now.password_md5 = *changed->second.password_md5;
    if (changed->second.nick) now.nick = *changed->second.nick;
    if (changed->second.face) now.face = *changed->second.face;
  }
  return now;
}

std::optional<RoomUser> DemoService::find_member(uint32_t user_id) const {
  for (const auto& r : data_.rooms) {
    for (const auto& m : r.members) {
      if (m.user_id == user_id) return m;
    }
  }
  // The generated crowds' members have profiles too.
  for (const auto& [room_id, crowd] : crowds_) {
    for (const auto& m : crowd.present()) {
      if (m.user_id == user_id) return m;
    }
  }
  return std::nullopt;
}

void DemoService::on_set_profile(uint64_t connection, const BodyView& body) {
  const uint32_t id = body.u32(4);
  bool ok = false;
  {
    std::lock_guard lock(mutex_);
    // Only the account logged in on this connection changes, and only its own profile.
    const auto login = im_logins_.find(connection);
    if (login != im_logins_.end() && login->second == id) {
      auto& changed = changed_[id];
      changed.face = int32_t(body.u32(12));
      changed.nick = body.utf16(18, 20);
      ok = true;
    }
  }
  answer(connection, set_profile_ans({.ok = ok}));
}

void DemoService::on_change_pass(uint64_t connection, const BodyView& body) {
  const uint32_t id = body.u32(4);
  const std::string old_hash = body.utf16_as_utf8(12, 32);
  const std::string new_hash = upper(body.utf16_as_utf8(76, 32));
  ChangePassAns ans;
  ans.ok = false;
  {
    std::lock_guard lock(mutex_);
    const auto login = im_logins_.find(connection);
    const auto a = account_now(id);
    if (login != im_logins_.end() && login->second == id && a && same_hash(old_hash, a->password_md5) &&
        new_hash.size() == 32) {
      changed_[id].password_md5 = new_hash;
      ans.new_pass = utf16_from_utf8(new_hash);
      ans.ok = true;
    }
  }
  answer(connection, change_pass_ans(ans));
}

void DemoService::on_close(uint64_t connection) {
  std::lock_guard lock(mutex_);
  mic_listed_.erase(connection);
  loopback_.erase(connection);
  im_logins_.erase(connection);
  room_clients_.erase(connection);
}

void DemoService::timer_loop() {
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Millis every;
    std::function<void()> fire;
    Clock::time_point due;
    Millis jitter{0};  // each period is `every` plus up to this much more
  };
  std::mt19937 jitter_rng(7);
  const auto start = Clock::now();
  std::vector<Timer> timers{{data_.chat_period, [this] { chat_tick(); }, start + data_.chat_period}};
  for (const auto& r : data_.rooms) {
    const uint32_t id = r.room.room_id;
    const auto add = [&](Millis every, DemoEvent e) {
      timers.push_back({every, [this, id, e] { event_tick(id, e); }, start + every});
    };
    if (r.horn) add(r.horn->every, DemoEvent::Horn);
    if (r.gift) add(r.gift->every, DemoEvent::Gift);
    if (r.hongbao) add(r.hongbao->every, DemoEvent::HongBao);
    if (r.fire) add(r.fire->every, DemoEvent::Fire);
    if (r.gift_to_me) add(r.gift_to_me->every, DemoEvent::GiftToMe);
    if (r.app) add(r.app->every, DemoEvent::App);
    if (r.visit) add(r.visit->every, DemoEvent::Visit);
    if (r.arrival) add(r.arrival->every, DemoEvent::Arrival);
    if (r.crowd && r.churn_every > Millis(0)) {
      add(r.churn_every, DemoEvent::Churn);
      timers.back().jitter = r.churn_jitter;
    }
    if (r.mics && r.mics->alternate_with != 0) {
      add(r.mics->alternate_every, DemoEvent::MicDown);
      add(r.mics->alternate_every, DemoEvent::MicUp);
      timers.back().due += r.mics->alternate_gap;
    }
    if (r.mics && r.mics->video_off_every > Millis(0)) {
      add(r.mics->video_off_every, DemoEvent::VideoOff);
      add(r.mics->video_off_every, DemoEvent::VideoOn);
      timers.back().due += r.mics->video_off_for;
    }
  }
  if (data_.own_mic_after && media_) {
    // The loopback follows the centre's acceptance closely; the counts go
    // out each second.
    timers.push_back({Millis(100), [this] { loopback_tick(); }, start + Millis(100)});
    timers.push_back({Millis(1000),
                      [this] {
                        std::function<void(const OwnMicCounts&)> observer;
                        {
                          std::lock_guard lock(mutex_);
                          observer = own_mic_observer_;
                        }
                        if (observer) observer(own_mic_counts());
                      },
                      start + Millis(1000)});
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = std::min_element(timers.begin(), timers.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    auto once = std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.due < b.due; });
    const bool once_first = once != pending_.end() && once->due < next->due;
    const Clock::time_point due = once_first ? once->due : next->due;
    const size_t pending_before = pending_.size();
    if (wake_.wait_until(lock, due, [&] { return stopping_ || pending_.size() != pending_before; })) {
      if (stopping_) return;
      continue;  // a new one-shot: look again for the earliest
    }
    if (Clock::now() < due) continue;
    if (once_first) {
      // The wait let other threads add to the list: find the earliest again.
      once = std::min_element(pending_.begin(), pending_.end(),
                              [](const Pending& a, const Pending& b) { return a.due < b.due; });
      const Pending p = std::move(*once);
      pending_.erase(once);
      if (p.im) {
        if (im_logins_.count(p.connection) == 0) continue;  // logged out meanwhile
      } else {
        const auto client = room_clients_.find(p.connection);
        if (client == room_clients_.end() || !client->second.listed) continue;  // gone meanwhile
      }
      lock.unlock();
      answer(p.connection, p.body);
      lock.lock();
      continue;
    }
    lock.unlock();
    next->fire();
    next->due += next->every;
    if (next->jitter > Millis(0)) next->due += Millis(jitter_rng() % (next->jitter.count() + 1));
    lock.lock();
  }
}

void DemoService::event_tick(uint32_t room_id, DemoEvent event) {
  const DemoRoom* r = find_room(room_id);
  if (r == nullptr) return;
  std::vector<Body> bodies;
  std::vector<uint64_t> listeners;
  {
    std::unique_lock lock(mutex_);
    switch (event) {
      case DemoEvent::Horn: {
        if (!r->horn) return;
        const RoomUser& sender = member_of(*r, r->horn->sender);
        const DemoRoom& target = *find_room(r->horn->room_id);
        bodies.push_back(horn({.sender = sender.user_id,
                               .sender_nick = sender.nick,
                               .sender_level = sender.level,
                               .room_id = target.room.room_id,
                               .room_name = target.room.name,
                               .room_server = {"127.0.0.1", service_.port(room(std::to_string(target.room.room_id)))},
                               .area_id = uint16_t(target.room.area_id),
                               .text = r->horn->text}));
        break;
      }
      case DemoEvent::Gift: {
        if (!r->gift) return;
        int32_t& given = gifts_given_[room_id];
        given += r->gift->count;
        bodies.push_back(gift_notify({.sender = r->gift->sender,
                                      .receiver = r->gift->receiver,
                                      .gift = r->gift->gift,
                                      .this_count = r->gift->count,
                                      .all_count = given}));
        break;
      }
      case DemoEvent::HongBao: {
        if (!r->hongbao) return;
        const int32_t id = next_envelope_++;
        envelopes_[id] = Envelope{room_id, 1, r->hongbao->shares, r->hongbao->total / r->hongbao->shares, {}};
        bodies.push_back(hongbao_notify({.envelope = id,
                                         .sender = r->hongbao->sender,
                                         .total = r->hongbao->total,
                                         .kind = 1,
                                         .shares = r->hongbao->shares,
                                         .text = r->hongbao->text}));
        break;
      }
      case DemoEvent::Visit: {
        if (!r->visit) return;
        bool& in = visiting_[room_id];
        in = !in;
        const RoomUser& arriving = in ? r->visit->visitor : member_of(*r, r->visit->member);
        const uint32_t leaving = in ? r->visit->member : r->visit->visitor.user_id;
        bodies.push_back(user_enter({.user = arriving}));
        bodies.push_back(user_exit({.user_id = leaving, .logout_type = 1}));
        break;
      }
      case DemoEvent::Churn: {
        const auto crowd = crowds_.find(room_id);
        if (crowd == crowds_.end()) return;
        bodies.push_back(crowd->second.step().body);
        break;
      }
      case DemoEvent::Fire: {
        if (!r->fire) return;
        const FireNotify notice{.sender = r->fire->sender, .type = r->fire->type, .count = r->fire->count};
        // Now and then a second one within the run of the first.
        const int32_t n = ++fires_[room_id];
        const bool twice = r->fire->twice_every > 0 && n % r->fire->twice_every == 0;
        std::vector<std::pair<uint64_t, Body>> own;
        for (const auto& [connection, client] : room_clients_) {
          if (!client.listed || client.room_id != room_id) continue;
          own.emplace_back(connection, fire_notice_for(notice, client.money));
          if (twice)
            pending_.push_back({std::chrono::steady_clock::now() + r->fire->second_after, connection, own.back().second});
        }
        if (twice) wake_.notify_all();
        lock.unlock();
        for (const auto& [connection, b] : own) answer(connection, b);
        return;
      }
      case DemoEvent::GiftToMe: {
        if (!r->gift_to_me) return;
        // To each client, as its receiver, with its own balance.
        std::vector<std::pair<uint64_t, Body>> own;
        for (const auto& [connection, client] : room_clients_) {
          if (!client.listed || client.room_id != room_id) continue;
          own.emplace_back(connection, receive_gift({.sender = r->gift_to_me->sender,
                                                     .gift = r->gift_to_me->gift,
                                                     .count = r->gift_to_me->count,
                                                     .money = client.money}));
        }
        lock.unlock();
        for (const auto& [connection, b] : own) answer(connection, b);
        return;
      }
      case DemoEvent::App: {
        if (!r->app) return;
        bodies.push_back(room_app_notify({.user = r->app->sender,
                                          .room_id = room_id,
                                          .app_type = r->app->app_type,
                                          .app = r->app->app,
                                          .item = r->app->item,
                                          .topic = r->app->topic}));
        break;
      }
      case DemoEvent::Arrival: {
        if (!r->arrival) return;
        bool& in = arrived_[room_id];
        if (in) bodies.push_back(user_exit({.user_id = r->arrival->user.user_id, .logout_type = 1}));
        bodies.push_back(user_enter({.user = r->arrival->user}));
        in = true;
        break;
      }
      case DemoEvent::MicDown:
      case DemoEvent::MicUp:
      case DemoEvent::VideoOff:
      case DemoEvent::VideoOn:
        mic_event(*r, event, bodies);
        break;
    }
    for (const auto& [connection, client] : room_clients_) {
      if (client.listed && client.room_id == room_id) listeners.push_back(connection);
    }
  }
  for (const uint64_t connection : listeners) {
    for (const auto& b : bodies) answer(connection, b);
  }
}

void DemoService::chat_tick() {
  std::vector<std::pair<uint64_t, Body>> lines;
  {
    std::lock_guard lock(mutex_);
    std::map<uint32_t, const DemoChat*> line_of_room;  // one line per room and period
    for (const auto& [connection, client] : room_clients_) {
      if (!client.listed) continue;
      const DemoChat*& c = line_of_room[client.room_id];
      if (c == nullptr) {
        const DemoRoom& r = *find_room(client.room_id);
        if (r.chat.empty()) continue;
        c = &r.chat[next_chat_[client.room_id]++ % r.chat.size()];
      }
      // A private line goes to each listener as addressed to that listener.
      lines.emplace_back(connection, c->to_me ? chat_line({.chat_type = 3,
                                                           .sender = c->sender,
                                                           .receiver = client.user_id,
                                                           .text = c->text})
                                              : chat_line({.sender = c->sender, .text = c->text}));
    }
  }
  for (const auto& [connection, line] : lines) answer(connection, line);
  if (lines.empty()) return;
  size_t total = 0;
  std::function<void(size_t)> observer;
  {
    std::lock_guard lock(mutex_);
    lines_sent_ += lines.size();
    total = lines_sent_;
    observer = lines_observer_;
  }
  lines_changed_.notify_all();
  if (observer) observer(total);
}

size_t DemoService::lines_sent() const {
  std::lock_guard lock(mutex_);
  return lines_sent_;
}

bool DemoService::wait_lines_sent(size_t count, Millis limit) const {
  std::unique_lock lock(mutex_);
  return lines_changed_.wait_for(lock, limit, [&] { return lines_sent_ >= count; });
}

void DemoService::on_room_command(std::function<void(uint32_t, uint32_t)> observer) {
  std::lock_guard lock(mutex_);
  command_observer_ = std::move(observer);
}

void DemoService::on_lines_sent(std::function<void(size_t)> observer) {
  std::lock_guard lock(mutex_);
  lines_observer_ = std::move(observer);
}

}  // namespace fakepeer
