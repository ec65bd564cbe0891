// The hall's login logic end to end: HallLogin with the real engine and the
// client's own TCP transport against the demo service. The windows' ports
// are stand-ins; the test thread plays the user-interface thread and runs
// what the hall posts to it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "client/shell/HallLogin.h"
#include "engine/core/ClientEngine.h"
#include "engine/include/ClientHallViewSinkInf.h"
#include "engine/transport/TcpClient.h"
#include "engine/udp/Addresses.h"
#include "platform/Settings.h"
#include "platform/Slot.h"
#include "tests/client/HallFixtures.h"
#include "tests/engine/support/ScopedConfigHome.h"
#include "tests/peer/Demo.h"

namespace {

using namespace std::chrono_literals;
using fakepeer::BodyView;
using fakepeer::Record;

constexpr auto kWait = 20s;
constexpr const char16_t* kHash1002 = u"E10ADC3949BA59ABBE56E057F20F883E";  // "123456"
constexpr const char16_t* kOpenId1002 = u"6D3A1F0C8B2E4A9D7C5B3E1F0A2D4C6B";

// The hall's user-interface queue: posts come from the dispatch thread, the
// test thread runs them.
class UiQueue {
 public:
  bool post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(fn));
    }
    changed_.notify_all();
    return true;
  }
  // Runs posted closures until the condition holds; false when the limit passes.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

// The hall sink as far as the login goes.
class LoginSink final : public platform::NotCounted<engine::IClientHallViewSink> {
 public:
  explicit LoginSink(client::HallLogin& login) : login_(login) {}
  void GetIMProxyAns(uint32_t ip1, uint32_t ip2, uint32_t ip3, uint16_t p1, uint16_t p2, uint16_t p3) override {
    login_.GetIMProxyAns(ip1, ip2, ip3, p1, p2, p3);
  }
  void QQBindSuccess(uint32_t user_id, const char16_t* pass) override { login_.QQBindSuccess(user_id, pass); }
  void IMLoginSuccess(uint8_t net, uint32_t version, const char16_t* url, uint8_t max) override {
    login_.IMLoginSuccess(net, version, url, max);
  }
  void ReLoginIM() override { login_.ReLoginIM(); }
  void IMLoginFailed(const char16_t* error) override { login_.IMLoginFailed(error); }
  void RoomLoginSuccess() override {}
  void RoomLoginFailed(const char16_t*) override {}
  void SetIsInRoom(bool) override {}
  void ShowMyUserPerfile() override {}
  void ShowChangeUserperfileTip(bool) override {}
  void CloseRoomByKick(common::TKickType) override {}
  void ShowRoomPassForm(bool) override {}
  void ShowSetUserPassResult(bool) override {}
  void ShowNetDelay(uint32_t) override {}
  void ShowIMUserCount(int32_t) override {}
  void ShowSysteMsg(const char16_t*) override {}

 private:
  client::HallLogin& login_;
};

class HallLoginDemo : public ::testing::Test {
 protected:
  HallLoginDemo() : demo_(fakepeer::DemoData::from_file(PEER_DEMO_DIR "/demo.json")) {
    engine::EngineOptions options;
    options.load_udp = false;
    engine_ = engine::ClientEngine::create(std::move(options));
    engine_slot_.store(engine_);

    client::HallLoginPorts ports;
    ports.engine = &engine_slot_;
    ports.make_socket = [] {
      auto o = transport::TcpClientOptions::from_settings(transport::kClientProfile);
      o.heartbeat_period = 100ms;  // a lost IM connection is noticed at once
      o.connect_timeout = 500ms;   // the silent host gives up sooner
      return platform::RefPtr<engine::IClientSocket>(transport::TcpClient::create(o));
    };
    ports.resolve = [](const std::string& host) -> std::optional<uint32_t> {
      const std::u16string ip = engine::GetHostIP(host);
      if (ip.empty()) return std::nullopt;
      return engine::IPToCardinal(ip);
    };
    ports.post = [this](std::function<void()> fn) { return ui_.post(std::move(fn)); };
    ports.registry = &registry_;
    ports.login_window = &window_;
    ports.resources = &resources_;
    ports.run_installer = [](std::u16string_view) {};
    ports.quit = [] {};
    ports.relogin_elsewhere = [] {};
    ports.own_version = client::OwnVersion();
    // Host 1 answers nothing, host 2 is the demo's balancer, by name.
    ports.balancers = {client::BalancerHost{"127.0.0.1", demo_.service().silent_port()},
                       client::BalancerHost{"localhost", demo_.port(fakepeer::kBalancer)},
                       client::BalancerHost{}};
    ports.mac = u"0A1B2C3D4E5F";
    hall_ = std::make_unique<client::HallLogin>(std::move(ports));
    sink_ = std::make_unique<LoginSink>(*hall_);
    sink_slot_.store(platform::RefPtr<engine::IClientHallViewSink>(sink_.get()));
    engine_->SetClientHallViewSink(&sink_slot_);
    hall_->Bind();
  }

  ~HallLoginDemo() override {
    hall_->Shutdown();
    engine_->SetSinkNil();
    ui_.close();
    hall_.reset();
    engine_slot_.store(nullptr);
    engine_.reset();
  }

  // The frames with a body that one role's connections received, in order.
  std::vector<Record> commands_of(const std::string& role) const {
    std::vector<Record> out;
    for (const auto& r : demo_.service().recorder().snapshot()) {
      if (r.role == role && r.is_command()) out.push_back(r);
    }
    return out;
  }
  bool wait_command(const std::string& role, uint32_t command) {
    return demo_.service().recorder().wait_for(
        [&](const std::vector<Record>& records) {
          return std::any_of(records.begin(), records.end(),
                             [&](const Record& r) { return r.role == role && r.command() == command; });
        },
        kWait);
  }

  engine::testing::ScopedConfigHome config_home_;
  mutable fakepeer::DemoService demo_;
  UiQueue ui_;
  shell_testing::LoginWindowRecorder window_;
  shell_testing::RegistryFake registry_;
  shell_testing::ResourcesRecorder resources_;
  platform::RefPtr<engine::ClientEngine> engine_;
  platform::Slot<engine::IClientEngine> engine_slot_;
  std::unique_ptr<client::HallLogin> hall_;
  std::unique_ptr<LoginSink> sink_;
  platform::Slot<engine::IClientHallViewSink> sink_slot_;
};

TEST_F(HallLoginDemo, QQLoginBindsThenLogsInWithTheServersPassword) {
  client::LoginCredentials qq;
  qq.kind = client::LoginCredentials::Kind::QQ;
  qq.qq.UserNick = u"张三";
  qq.qq.OpenID = kOpenId1002;
  hall_->StartLogin(qq);
  ASSERT_TRUE(hall_->ConnectBanlancer());
  EXPECT_EQ(hall_->ProxyIndex(), 2);  // the silent host 1 failed after its connect time-out

  // 287 → the IM stage → 273 → 276 → the second slide, whose end logs in.
  ASSERT_TRUE(ui_.run_until([&] { return window_.qq_slides == 1; })) << window_.last_state();
  hall_->QQLogin();
  ASSERT_TRUE(ui_.run_until([&] { return window_.closed_ok == 1; })) << window_.last_state();
  EXPECT_TRUE(hall_->InHall());

  const auto im = commands_of(fakepeer::kIm);
  ASSERT_GE(im.size(), 2u);
  const BodyView bind(im[0].body);
  EXPECT_EQ(bind.command(), fakepeer::cmd::kBindQq);
  EXPECT_EQ(bind.size(), 188u);
  EXPECT_EQ(bind.utf16(4, 41), kOpenId1002);
  EXPECT_EQ(bind.utf16(86, 51), u"张三");
  const BodyView login(im[1].body);
  EXPECT_EQ(login.command(), fakepeer::cmd::kLoginIm);
  EXPECT_EQ(login.u32(4), 1002u);
  EXPECT_EQ(login.utf16(110, 33), kHash1002);  // as the binding answered it, not hashed again
  EXPECT_EQ(registry_.opens, 1);
}

TEST_F(HallLoginDemo, AnImDropAfterLoginMovesTheSessionThroughTheBalancer) {
  client::LoginCredentials account;
  account.user_id = 1001;
  account.password_hash = u"E10ADC3949BA59ABBE56E057F20F883E";
  hall_->StartLogin(account);
  ASSERT_TRUE(hall_->ConnectBanlancer());
  ASSERT_TRUE(ui_.run_until([&] { return window_.closed_ok == 1; })) << window_.last_state();
  const size_t balancer_connections = demo_.service().connections(fakepeer::kBalancer).size();

  demo_.service().drop(fakepeer::kIm);
  // The heartbeat thread reconnects to the balancer hosts by name; host 1
  // is silent, host 2 takes the session over.
  ASSERT_TRUE(wait_command(fakepeer::kBalancer, fakepeer::cmd::kExchangeProxy));
  EXPECT_GT(demo_.service().connections(fakepeer::kBalancer).size(), balancer_connections);
  const auto balancer = commands_of(fakepeer::kBalancer);
  const BodyView exchange(balancer.back().body);
  EXPECT_EQ(exchange.command(), fakepeer::cmd::kExchangeProxy);
  EXPECT_EQ(exchange.u32(4), 1001u);
  EXPECT_EQ(exchange.u32(8), 0u);
}

}  // namespace
