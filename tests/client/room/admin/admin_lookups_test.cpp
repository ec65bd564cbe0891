// The administration lookups on their worker against a local HTTP service:
// answers arrive on the posting thread, an answer whose kind was asked again
// or cancelled is dropped, and a failed or empty answer is empty.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "client/room/admin/AdminLookups.h"
#include "client/shell/HttpJson.h"
#include "tests/peer/HttpFixture.h"

namespace client::room::admin {
namespace {

using namespace std::chrono_literals;

// The user-interface thread's queue: the test drains it.
class PostQueue {
 public:
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(m_);
      work_.push_back(std::move(work));
    }
    cv_.notify_all();
  }
  // Waits until `count` works are queued, then runs them all.
  bool run(std::size_t count) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock lock(m_);
      if (!cv_.wait_for(lock, 20s, [&] { return work_.size() >= count; })) return false;
      ready.swap(work_);
    }
    for (auto& w : ready) w();
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
};

std::optional<std::string> Get(const std::string& url) {
  HttpLimits limits;
  limits.connect_timeout = 5000ms;
  limits.read_timeout = 20000ms;
  return http_get(url, limits);
}

struct Fixture {
  Fixture() {
    AdminLookups::Deps deps;
    deps.ip_to_address = [](std::u16string_view ip) { return u"地址 " + std::u16string(ip); };
    deps.relay_rooms = [this](uint32_t room) {
      std::vector<common::TLiveTransRoomInfo> rooms;
      if (const auto body = Get(http.script_url("relay") + "?id=" + std::to_string(room))) {
        rooms.push_back({7101, std::u16string(body->begin(), body->end()), true});
      }
      return rooms;
    };
    deps.http_get = Get;
    deps.managers_endpoint = u"http://127.0.0.1:" + std::u16string(1, u'0');  // replaced per test
    deps.post = [this](std::function<void()> w) { queue.post(std::move(w)); };
    base = deps;
  }
  // The relay lookup's service sends two bytes, then holds the rest.
  void stall_relays() {
    fakepeer::HttpFixture::PathScript stalled;
    stalled.body = "relay";
    stalled.stall_after = 2;
    http.script("relay", stalled);
  }
  std::unique_ptr<AdminLookups> make(std::u16string managers_endpoint = {}) {
    AdminLookups::Deps deps = base;
    deps.managers_endpoint = std::move(managers_endpoint);
    return std::make_unique<AdminLookups>(std::move(deps));
  }

  fakepeer::HttpFixture http;
  PostQueue queue;
  AdminLookups::Deps base;
};

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TEST(AdminLookups, AStalledRelayAnswerAfterTheDialogClosedIsDropped) {
  Fixture f;
  f.stall_relays();
  auto lookups = f.make();
  int answers = 0;
  lookups->RelayRooms(7001, [&](std::vector<common::TLiveTransRoomInfo>) { ++answers; });
  ASSERT_TRUE(f.http.wait_holding(20s));
  lookups->Cancel(AdminLookupPort::Kind::RelayRooms);  // the dialog closed
  f.http.release_hold();
  ASSERT_TRUE(f.queue.run(1));
  EXPECT_EQ(answers, 0);
  // Asked again: answered.
  std::vector<common::TLiveTransRoomInfo> got;
  lookups->RelayRooms(7001, [&](std::vector<common::TLiveTransRoomInfo> rooms) { got = std::move(rooms); });
  ASSERT_TRUE(f.queue.run(1));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].RoomName, u"relay");
  EXPECT_EQ(f.http.requests("/s/relay").back().target, "/s/relay?id=7001");
}

TEST(AdminLookups, ClosingStopsAStalledLookupInsteadOfWaitingItOut) {
  Fixture f;
  f.stall_relays();
  auto lookups = f.make();
  int answers = 0;
  lookups->RelayRooms(7001, [&](std::vector<common::TLiveTransRoomInfo>) { ++answers; });
  ASSERT_TRUE(f.http.wait_holding(20s));
  // The room closes while the service is silent: the lookups go without
  // waiting for the transfer's 25 s limit.
  auto closed = std::async(std::launch::async, [&] { lookups.reset(); });
  const bool prompt = closed.wait_for(10s) == std::future_status::ready;
  f.http.release_hold();
  closed.wait();
  EXPECT_TRUE(prompt);
  f.queue.run(0);
  EXPECT_EQ(answers, 0);
}

TEST(AdminLookups, TwoQuickTargetsGiveOnlyTheLastAnswer) {
  Fixture f;
  auto lookups = f.make();
  std::vector<std::u16string> shown;
  for (const auto* ip : {u"10.0.0.1", u"10.0.0.2"}) {
    lookups->Address(AdminLookupPort::Kind::Address, ip, [&](std::u16string at) { shown.push_back(at); });
  }
  // Another kind is not affected.
  lookups->Address(AdminLookupPort::Kind::ProfileAddress, u"10.0.0.3",
                   [&](std::u16string at) { shown.push_back(at); });
  // The first may be skipped before it starts: two or three answers.
  while (shown.size() < 2 && f.queue.run(1)) {
  }
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"地址 10.0.0.2", u"地址 10.0.0.3"}));
}

TEST(AdminLookups, ManagersFromTheServiceEmptyBodyIsEmpty) {
  Fixture f;
  f.http.put_page("/WriteJsonResponse.aspx",
                  R"([{"Type":12,"UserName":"甲","UserID":"2001"},{"Type":"3","UserName":"乙","UserID":2002}])",
                  "application/json");
  f.http.put_page("/empty", "", "application/json");
  std::vector<OwnerEntry> got;
  {
    auto lookups = f.make(Wide(f.http.base_url() + "/WriteJsonResponse.aspx?Category=1&roomid="));
    lookups->Managers(7001, [&](std::vector<OwnerEntry> e) { got = std::move(e); });
    ASSERT_TRUE(f.queue.run(1));
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, 12);
  EXPECT_EQ(got[0].user_name, u"甲");
  EXPECT_EQ(got[0].user_id, 2001);
  EXPECT_EQ(got[1].type, 3);
  EXPECT_EQ(got[1].user_id, 2002);
  EXPECT_EQ(f.http.requests("/WriteJsonResponse.aspx").back().target,
            "/WriteJsonResponse.aspx?Category=1&roomid=7001");
  EXPECT_EQ(f.http.requests("/WriteJsonResponse.aspx").back().cache_control, "no-cache");

  auto lookups = f.make(Wide(f.http.base_url() + "/empty?roomid="));
  got.push_back({});
  lookups->Managers(7001, [&](std::vector<OwnerEntry> e) { got = std::move(e); });
  ASSERT_TRUE(f.queue.run(1));
  EXPECT_TRUE(got.empty());
}

TEST(AdminLookups, AnswersAfterTheLookupsAreGoneAreDropped) {
  Fixture f;
  int answers = 0;
  {
    auto lookups = f.make();
    lookups->Address(AdminLookupPort::Kind::Address, u"1.2.3.4", [&](std::u16string) { ++answers; });
    // Freed before its answer ran: the worker finished or dropped the job.
  }
  f.queue.run(0);
  EXPECT_EQ(answers, 0);
}

TEST(AdminLookups, OwnerEntriesParse) {
  EXPECT_TRUE(ParseOwnerEntries("").empty());
  EXPECT_TRUE(ParseOwnerEntries("{}").empty());
  EXPECT_TRUE(ParseOwnerEntries("not json").empty());
  const auto e = ParseOwnerEntries(R"([{"Type":12,"UserName":"a","UserID":5}, 7])");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].user_id, 5);
}

// Five quick "查看用户IP" while the first lookup still runs: the three asked
// in between are never looked up, only the first (already under way) and
// the last; the first's answer is dropped.
TEST(AdminLookups, SupersededLookupsAreSkippedBeforeTheyStart) {
  Fixture f;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool released = false;
  std::vector<std::u16string> looked_up;  // worker; read after the answers
  f.base.ip_to_address = [&](std::u16string_view ip) {
    std::unique_lock lock(m);
    looked_up.emplace_back(ip);
    if (looked_up.size() == 1) {
      entered = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
    }
    return u"地址 " + std::u16string(ip);
  };
  auto lookups = f.make();
  std::vector<std::u16string> shown;
  auto ask = [&](const char16_t* ip) {
    lookups->Address(AdminLookupPort::Kind::Address, ip, [&](std::u16string at) { shown.push_back(at); });
  };
  ask(u"10.0.0.1");
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return entered; }));
  }
  for (const auto* ip : {u"10.0.0.2", u"10.0.0.3", u"10.0.0.4", u"10.0.0.5"}) ask(ip);
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  while (shown.empty() && f.queue.run(1)) {
  }
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"地址 10.0.0.5"}));
  lookups.reset();
  EXPECT_EQ(looked_up, (std::vector<std::u16string>{u"10.0.0.1", u"10.0.0.5"}));
}

// A relay lookup held by a silent service is stopped when the same kind is
// asked again: the new request reaches the service without waiting for the
// old transfer's time limit.
TEST(AdminLookups, ANewRequestStopsTheTransferOfItsKindUnderWay) {
  Fixture f;
  f.stall_relays();
  auto lookups = f.make();
  std::vector<std::u16string> names;
  auto ask = [&](uint32_t room) {
    lookups->RelayRooms(room, [&](std::vector<common::TLiveTransRoomInfo> rooms) {
      for (const auto& r : rooms) names.push_back(r.RoomName);
    });
  };
  ask(7001);
  ASSERT_TRUE(f.http.wait_holding(20s));
  ask(7002);
  const bool second_reached = f.http.wait_count("/s/relay", 2, 10s);
  f.http.release_hold();
  EXPECT_TRUE(second_reached) << "the second request waited behind the first's transfer";
  while (names.empty() && f.queue.run(1)) {
  }
  EXPECT_EQ(names, std::vector<std::u16string>{u"relay"});
  EXPECT_EQ(f.http.requests("/s/relay").back().target, "/s/relay?id=7002");
}

}  // namespace
}  // namespace client::room::admin
