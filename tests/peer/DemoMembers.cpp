#include "tests/peer/DemoMembers.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace fakepeer {
namespace {

// Plain modulo draws: the same numbers from the same seed on every library,
// which a standard distribution does not promise.
size_t draw(std::mt19937& rng, size_t n) { return n == 0 ? 0 : size_t(rng() % n); }

constexpr std::array<std::u16string_view, 12> kSurnames{u"张", u"王", u"李", u"赵", u"刘", u"陈",
                                                        u"杨", u"黄", u"周", u"吴", u"张", u"孙"};
constexpr std::array<std::u16string_view, 16> kGiven{u"伟", u"芳", u"娜", u"敏", u"静", u"磊", u"强", u"洋",
                                                     u"艳", u"杰", u"明", u"华", u"晓东", u"雨欣", u"建国",
                                                     u"子涵"};
constexpr std::array<std::u16string_view, 8> kTitles{u"小", u"老", u"股民", u"价投", u"短线", u"阿", u"大",
                                                     u"散户"};
constexpr std::array<std::string_view, 10> kAscii{"trader", "Alice", "bob", "StockFan", "k_line",
                                                  "MACD", "bull", "Bear2024", "quant", "ETF"};

std::u16string nick_for(std::mt19937& rng, size_t i) {
  switch (i % 5) {
    case 0:
    case 1:
      return std::u16string(kSurnames[draw(rng, kSurnames.size())]) + std::u16string(kGiven[draw(rng, kGiven.size())]);
    case 2:  // "小张", "老王": the surname second
      return std::u16string(kTitles[draw(rng, kTitles.size())]) + std::u16string(kSurnames[draw(rng, kSurnames.size())]);
    case 3: {
      const std::string_view a = kAscii[draw(rng, kAscii.size())];
      const std::string s = std::string(a) + (draw(rng, 2) == 0 ? "_" : "") + std::to_string(draw(rng, 1000));
      return std::u16string(s.begin(), s.end());
    }
    default: {  // mixed: "张 trader" style
      const std::string_view a = kAscii[draw(rng, kAscii.size())];
      return std::u16string(kSurnames[draw(rng, kSurnames.size())]) + std::u16string(a.begin(), a.end());
    }
  }
}

}  // namespace

std::vector<RoomUser> make_crowd(const DemoCrowd& c) {
  if (c.managers + c.hidden + c.queued > c.count) {
    throw std::invalid_argument("a crowd's managers, hidden and queued members exceed its count");
  }
  std::mt19937 rng(c.seed);
  std::vector<RoomUser> out;
  const size_t total = c.count + c.reserve;
  for (size_t i = 0; i < total; ++i) {
    RoomUser u;
    u.user_id = c.first_id + uint32_t(i);
    u.session = 1000 + uint32_t(i);
    // Every user level among the first sixteen, then mostly the low ones.
    u.level = uint8_t(i < 16 ? i : (draw(rng, 4) == 0 ? draw(rng, 16) : draw(rng, 5)));
    u.nick = nick_for(rng, i);
    u.head = int32_t(draw(rng, 200));
    u.money = int64_t(draw(rng, 100000));
    u.state_data = state_bits({8});
    if (draw(rng, 8) == 0) u.seal_id = uint32_t(1 + draw(rng, 6));
    if (draw(rng, 10) == 0) u.special_level = uint8_t(1 + draw(rng, 20));
    if (draw(rng, 12) == 0) u.week_star = uint8_t(1 + draw(rng, 3));
    if (draw(rng, 6) == 0) u.consume_star = uint8_t(1 + draw(rng, 6));
    out.push_back(std::move(u));
  }
  // Roles by position, spread over the room's members (not the reserve):
  // managers, then hidden ones, then the mic queue, each every few members.
  size_t at = 3;
  const auto next_plain = [&] {
    while (out[at % c.count].mng_level != 0 || out[at % c.count].online_state != 0 ||
           out[at % c.count].mic_state != 0) {
      ++at;
    }
    const size_t found = at % c.count;
    at += 7;
    return found;
  };
  for (size_t k = 0; k < c.managers; ++k) out[next_plain()].mng_level = uint8_t(1 + k % 6);
  for (size_t k = 0; k < c.hidden; ++k) out[next_plain()].online_state = kOnlineHidden;
  for (size_t k = 0; k < c.queued; ++k) {
    RoomUser& u = out[next_plain()];
    u.mic_state = kMicWaitPublic;
    u.mic_order = int32_t(k + 1);
  }
  return out;
}

CrowdChurn::CrowdChurn(const DemoCrowd& crowd, std::vector<RoomUser> members)
    : members_(std::move(members)), in_(members_.size(), false), rng_(crowd.seed ^ 0x5eedu) {
  for (size_t i = 0; i < std::min(crowd.count, members_.size()); ++i) {
    in_[i] = true;
    order_.push_back(i);
  }
}

std::vector<RoomUser> CrowdChurn::present() const {
  std::vector<RoomUser> out;
  for (const size_t i : order_) out.push_back(members_[i]);
  return out;
}

ChurnStep CrowdChurn::step() {
  ChurnStep s;
  if (members_.empty()) return s;
  // A hidden member comes back before anything else hides.
  if (!hidden_by_churn_.empty() && draw(rng_, 2) == 0) {
    const size_t i = hidden_by_churn_.back();
    hidden_by_churn_.pop_back();
    members_[i].online_state = 0;
    s.kind = ChurnStep::Kind::Show;
    s.user_id = members_[i].user_id;
    s.body = online_state_change({.user_id = s.user_id, .state = 0});
    return s;
  }
  const size_t outside = members_.size() - order_.size();
  const size_t roll = draw(rng_, 4);
  if ((roll == 0 && outside > 0) || order_.empty()) {  // someone comes in
    size_t pick = draw(rng_, outside);
    size_t i = 0;
    for (; i < members_.size(); ++i) {
      if (!in_[i] && pick-- == 0) break;
    }
    in_[i] = true;
    order_.push_back(i);
    s.kind = ChurnStep::Kind::Enter;
    s.user_id = members_[i].user_id;
    s.body = user_enter({.user = members_[i]});
    return s;
  }
  const size_t pos = draw(rng_, order_.size());
  const size_t i = order_[pos];
  RoomUser& u = members_[i];
  s.user_id = u.user_id;
  if (roll == 1) {  // someone leaves
    in_[i] = false;
    order_.erase(order_.begin() + std::ptrdiff_t(pos));
    hidden_by_churn_.erase(std::remove(hidden_by_churn_.begin(), hidden_by_churn_.end(), i), hidden_by_churn_.end());
    s.kind = ChurnStep::Kind::Exit;
    s.body = user_exit({.user_id = u.user_id, .logout_type = 1});
  } else if (roll == 2 && u.online_state == 0) {  // goes hidden, back at a later step
    u.online_state = kOnlineHidden;
    hidden_by_churn_.push_back(i);
    s.kind = ChurnStep::Kind::Hide;
    s.body = online_state_change({.user_id = u.user_id, .state = kOnlineHidden});
  } else {  // onto or off a tab: the managers' or the mic queue
    if (draw(rng_, 2) == 0) {
      u.mng_level = u.mng_level == 0 ? uint8_t(1) : uint8_t(0);
    } else {
      u.mic_state = u.mic_state == 0 ? kMicWaitPublic : uint8_t(0);
      u.mic_order = u.mic_state == 0 ? 0 : int32_t(1 + draw(rng_, 9));
    }
    s.kind = ChurnStep::Kind::Update;
    s.body = user_enter({.command = cmd::kUserInfoUpdate, .user = u});
  }
  return s;
}

}  // namespace fakepeer
