// The hall's IM sequence end to end: the engine with the hall's IM side
// (HallDriver) against the fake service's balancer and IM listeners over TCP.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/ClientEngine.h"
#include "platform/Settings.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Builders.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/Records.h"

namespace engine::testing {
namespace {

using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Millis;
using fakepeer::Script;

constexpr int32_t kUserId = 1001;
constexpr uint32_t kSession = 77;
constexpr Millis kWait{20000};

// A check of a script step from a list of mismatches.
std::string mismatches(const std::vector<std::pair<bool, std::string>>& checks) {
  std::string out;
  for (const auto& [ok, what] : checks) {
    // An empty result means that the step passed; otherwise the failed checks are joined with ";
    // ", so one run reports them together.
    if (!ok) out += (out.empty() ? "" : "; ") + what;
  }
  return out;
}

class IMSequence : public ::testing::Test {
 protected:
  IMSequence() : saved_settings_(*platform::settings()) {
    // The roles come first because their ports go into the settings and the scripts, and the
    // settings come before the engine that is built from them.
    im_port_ = service_.add_role(fakepeer::kIm);
    balancer_port_ = service_.add_role(fakepeer::kBalancer);
    platform::replace_settings(platform::Settings()
                                   .with("Login", "BalancerHost1", "localhost")
                                   .with("Login", "BalancerPort1", std::to_string(balancer_port_)));
    EngineOptions options;
    // A tick of 1 ms brings the keep-alive at tick 3000 after about three seconds, well within
    // kWait.
    options.handler.tick_period = 1ms;
    options.load_udp = false;
    options.make_room_socket = [] { return platform::RefPtr<IClientSocket>(FakeSocket::create()); };
    engine_ = ClientEngine::create(std::move(options));
    driver_ =
        std::make_unique<HallDriver>(*engine_, HallDriverOptions{.user_id = kUserId, .password = u"123456"});
  }
  ~IMSequence() override {
    // The order matters: the engine lets go of its sinks first, then the driver goes, which was
    // built on a reference to the engine, then the engine itself. The settings are restored when
    // no engine of this test is left to read them.
    engine_->SetSinkNil();
    driver_.reset();
    engine_.reset();
    platform::replace_settings(saved_settings_);
  }

  bool wait_call(const std::string& name) { return driver_->record().wait_for(name); }
  // at(0) throws when no such call was recorded, so wait for the call first.
  SinkCall first(const std::string& name) { return driver_->record().named(name).at(0); }

  ScopedConfigHome config_home_;
  platform::Settings saved_settings_;
  fakepeer::FakeService service_;
  uint16_t im_port_ = 0;
  uint16_t balancer_port_ = 0;
  platform::RefPtr<ClientEngine> engine_;
  std::unique_ptr<HallDriver> driver_;
};

TEST_F(IMSequence, BalancerLoginShakeHandsReconnectAndRelogin) {
  const fakepeer::HallUser user{.user_id = kUserId,
                                .level = 3,
                                .session = kSession,
                                .money = 1200,
                                .face = 5,
                                .nick = u"tester",
                                .password = u"0123456789ABCDEF0123456789ABCDEF"};
  // The scripts serve the balancer's connections in order: the first answers the proxy request and
  // expects the client to close, the second serves the connection made after the IM service is
  // dropped.
  service_.scripts_in_order(
      fakepeer::kBalancer,
      {Script("balancer: proxy request")
           .expect(fakepeer::cmd::kGetImProxy,
                   [](const fakepeer::Record& r) {
                     // Offsets count from the start of the body, which opens with the four-byte
                     // command. A size of 4 therefore means a request without fields, and the
                     // first field of other bodies is at +4.
                     return mismatches({{r.body.size() == 4, "size"}});
                   })
           .send(fakepeer::im_proxy_ans({.first = {"127.0.0.1", im_port_}}))
           .expect_closed(),
       Script("balancer: serves IM after the reconnect")
           .expect(fakepeer::cmd::kExchangeProxy,
                   [](const fakepeer::Record& r) {
                     const BodyView v(r.body);
                     // The room test finds the room id at +8 of this same command; no room has
                     // been entered here, so it is zero.
                     return mismatches({{v.u32(4) == kUserId, "+4 id"}, {v.u32(8) == 0, "+8 zero"}});
                   })
           .send(fakepeer::relogin_im({.user_id = kUserId}))
           .expect(fakepeer::cmd::kLogoutIm, [](const fakepeer::Record& r) {
             const BodyView v(r.body);
             // The session is the one handed out in the IM login answer, so it has to survive the
             // move from the IM connection to the balancer's.
             return mismatches({{v.u32(4) == kUserId, "+4 id"}, {v.u32(8) == kSession, "+8 session"}});
           })});
  service_.scripts_in_order(
      fakepeer::kIm,
      {Script("im: login and keep-alive")
           .expect(fakepeer::cmd::kLoginIm,
                   [](const fakepeer::Record& r) {
                     const BodyView v(r.body);
                     // The text fields are UTF-16 and follow each other without gaps: 110 + 33 * 2
                     // = 176, 176 + 13 * 2 = 202 and 202 + 41 * 2 = 284, the size of the body. The
                     // hash is the MD5 of the driver's password "123456" in upper-case hex, 32
                     // digits in a field of 33 units.
                     return mismatches(
                         {{v.size() == 284, "size"},
                          {v.u32(4) == kUserId, "+4 id"},
                          {v.utf16(110, 33) == u"E10ADC3949BA59ABBE56E057F20F883E", "+110 hash"},
                          {v.utf16(176, 13) == u"1001", "+176 decimal id"},
                          {v.utf16(202, 41).size() == 36, "+202 identifier"}});
                   })
           .send(fakepeer::login_im_ans({.user = user, .installer_url = u"http://localhost/setup.exe"}))
           .expect(
               fakepeer::cmd::kImShakeHands,
               [&](const fakepeer::Record& r) {
                 // The keep-alive carries the password string from the login answer, not the one
                 // the user typed or its hash.
                 return mismatches({{BodyView(r.body).utf16(8, 32) == user.password, "+8 password"}});
               },
               kWait)
           .send(fakepeer::im_shake_hands_ans({.user_count = 17}))
           .send(fakepeer::system_msg({.text = u"  hi  "}))});

  // 1. The balancer connect, on the connecting (user-interface) thread.
  ASSERT_TRUE(driver_->ConnectBalancer(balancer_port_));
  ASSERT_TRUE(wait_call("OnSocketConnect"));
  EXPECT_EQ(first("OnSocketConnect").thread, driver_->ui_thread_id());

  // 2. The proxy answer on the dispatch thread.
  ASSERT_TRUE(wait_call("GetIMProxyAns"));
  EXPECT_EQ(first("GetIMProxyAns").thread, engine_->handler()->dispatch_thread_id());

  // 3, 4. The IM login and its answer: the hall copy is the peer's record.
  ASSERT_TRUE(wait_call("IMLoginSuccess"));
  EXPECT_EQ(first("IMLoginSuccess").thread, engine_->handler()->dispatch_thread_id());
  // The installer address from the login answer reaches the sink as the third argument.
  EXPECT_EQ(first("IMLoginSuccess").args, "0,0,http://localhost/setup.exe,0");
  fakepeer::Body expected(fakepeer::kHallUserSize);
  fakepeer::write_hall_user(expected, 0, user);
  const auto record = engine_->GetMyInHallInfo();
  // The whole record is compared byte by byte with the one the peer wrote, so a shifted or altered
  // field shows even if no getter reads it.
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&record),
                                 reinterpret_cast<const uint8_t*>(&record) + sizeof record),
            expected.data());

  // 5, 6. The keep-alive at tick 3000 and a system message.
  ASSERT_TRUE(driver_->record().wait_for("ShowSysteMsg"));
  EXPECT_EQ(first("ShowIMUserCount").args, "17");
  // The message was sent as "  hi  "; the sink gets it without the outer spaces.
  EXPECT_EQ(first("ShowSysteMsg").args, "hi");

  // 7. The IM service goes away: the heartbeat finds the balancer by name.
  ASSERT_TRUE(service_.wait_results(2, kWait));  // the balancer's first script and the IM script
  service_.drop(fakepeer::kIm);
  ASSERT_TRUE(service_.wait_connections(fakepeer::kBalancer, 2, kWait));
  // The third connect is the reconnect: the first was the balancer's and the second the IM
  // service's.
  ASSERT_TRUE(driver_->record().wait_for("OnSocketConnect", 3));
  // The reconnect ran on the heartbeat thread, which connected synchronously.
  const auto reconnects = driver_->record().named("OnReConnectRoom");
  ASSERT_FALSE(reconnects.empty());
  EXPECT_EQ(driver_->record().named("OnSocketConnect").back().thread, reconnects.front().thread);
  EXPECT_NE(reconnects.front().thread, driver_->ui_thread_id());

  // 8. Logged in elsewhere, then the logout.
  ASSERT_TRUE(driver_->record().wait_for("ReLoginIM"));
  // The logout goes out on the balancer connection, where the second balancer script waits for it
  // as its last step.
  engine_->LogOutIM();
  ASSERT_TRUE(service_.wait_settled(kWait));
  for (const auto& result : service_.results()) EXPECT_TRUE(result.ok) << result;
  // Two balancer scripts and one IM script; the count catches a script that never ran, which the
  // loop above would not notice.
  EXPECT_EQ(service_.results().size(), 3u);
  EXPECT_TRUE(engine_->handler()->state().stop_im_shake_hands);
}

}  // namespace
}  // namespace engine::testing
