// The hall's login sequence over a recording engine and scripted sockets
// that report every connect as the transport does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "client/base/PasswordHash.h"
#include "client/shell/HallLogin.h"
#include "platform/FakeUiThread.h"
#include "tests/client/HallFixtures.h"
#include "tests/engine/support/FakeEngine.h"

namespace {

using engine::testing::FakeEngine;
using engine::testing::FakeSocket;
using shell_testing::LoginWindowRecorder;
using shell_testing::PostQueue;
using shell_testing::RegistryFake;
using shell_testing::ResourcesRecorder;

constexpr uint32_t kHost1 = 0x0100007F;  // 127.0.0.1
constexpr uint32_t kHost2 = 0x0200007F;
constexpr uint32_t kHost3 = 0x0300007F;

class HallLoginTest : public ::testing::Test {
 protected:
  HallLoginTest() {
    engine_slot.store(engine);
    resolved = {{"b1", kHost1}, {"b2", kHost2}, {"b3", kHost3}};
  }

  client::HallLoginPorts ports() {
    client::HallLoginPorts p;
    p.engine = &engine_slot;
    p.make_socket = [this] {
      auto s = FakeSocket::create();
      s->set_report_connect(true);
      for (auto [ip, port] : up) s->script_connect(ip, port, true);
      s->set_default_connect(default_up);
      sockets.push_back(s);
      return platform::RefPtr<engine::IClientSocket>(s);
    };
    p.resolve = [this](const std::string& host) -> std::optional<uint32_t> {
      auto it = resolved.find(host);
      if (it == resolved.end()) return std::nullopt;
      return it->second;
    };
    p.post = [this](std::function<void()> fn) { return ui.post(std::move(fn)); };
    p.registry = &registry;
    p.login_window = &login;
    p.resources = &resources;
    p.run_installer = [this](std::u16string_view url) { installer_urls.emplace_back(url); };
    p.quit = [this] { ++quits; };
    p.relogin_elsewhere = [this] { ++relogins; };
    p.own_version = 0x01020304;
    p.balancers = {{{"b1", 18899}, {"b2", 18889}, {"b3", 18879}}};
    p.mac = u"AABBCCDDEEFF";
    p.disk_serial = u"SN1";
    return p;
  }

  client::HallLogin& make() {
    hall = std::make_unique<client::HallLogin>(ports());
    hall->Bind();
    return *hall;
  }

  size_t count(const std::string& name) { return engine->record.named(name).size(); }
  std::string args(const std::string& name, size_t i = 0) {
    auto calls = engine->record.named(name);
    return i < calls.size() ? calls[i].args : "<none>";
  }
  FakeSocket& current() { return static_cast<FakeSocket&>(*hall->SocketSlot().load()); }

  // Through stage 1 and the proxy answer to a connected IM server.
  void reach_im_stage(client::LoginCredentials who) {
    up = {{kHost1, 18899}, {0x0A00007F, 9001}};
    auto& h = make();
    h.StartLogin(std::move(who));
    ASSERT_TRUE(h.ConnectBanlancer());
    h.GetIMProxyAns(0x0A00007F, 0x0B00007F, 0x0C00007F, 9001, 9002, 9003);
    ui.run();
  }

  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> engine_slot;
  std::vector<platform::RefPtr<FakeSocket>> sockets;
  std::vector<std::pair<uint32_t, uint16_t>> up;
  bool default_up = false;
  std::map<std::string, uint32_t> resolved;
  PostQueue ui;
  RegistryFake registry;
  LoginWindowRecorder login;
  ResourcesRecorder resources;
  std::vector<std::u16string> installer_urls;
  int quits = 0;
  int relogins = 0;
  std::unique_ptr<client::HallLogin> hall;
};

client::LoginCredentials account(int32_t id, std::u16string_view typed) {
  return {client::LoginCredentials::Kind::Account, id, client::PasswordMD5Hex(typed), {}};
}

TEST_F(HallLoginTest, BalancerStageTakesTheFirstHostThatConnects) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint16_t>> up;
    bool resolve_host1;
    bool result;
    int proxy_index;
    std::vector<uint32_t> tried;
  };
  const Case cases[] = {
      {"host 1 down, 2 up", {{kHost2, 18889}}, true, true, 2, {kHost1, kHost2}},
      {"all down", {}, true, false, 0, {kHost1, kHost2, kHost3}},
      {"host 1 unresolvable", {{kHost2, 18889}}, false, true, 2, {kHost2}},
      {"host 1 up", {{kHost1, 18899}}, true, true, 1, {kHost1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->record.clear();
    sockets.clear();
    up = c.up;
    resolved = {{"b2", kHost2}, {"b3", kHost3}};
    if (c.resolve_host1) resolved["b1"] = kHost1;
    auto& h = make();
    h.StartLogin(account(1001, u"123456"));
    EXPECT_EQ(h.ConnectBanlancer(), c.result);
    EXPECT_EQ(h.ProxyIndex(), c.proxy_index);
    std::vector<uint32_t> tried;
    for (auto call : current().connects()) tried.push_back(call.ip);
    EXPECT_EQ(tried, c.tried);
    // Every attempt ends in OnSocketConnect, which asks for the proxies.
    EXPECT_EQ(count("GetIMProxy"), c.tried.size());
    EXPECT_EQ(count("LoginIM"), 0u);
  }
}

TEST_F(HallLoginTest, ProxyAnswerMovesToAFreshSocketAndTheIMServersInOrder) {
  up = {{kHost1, 18899}, {0x0B00007F, 9002}};
  auto& h = make();
  h.StartLogin(account(1001, u"123456"));
  ASSERT_TRUE(h.ConnectBanlancer());
  auto balancer_socket = hall->SocketSlot().load();
  const size_t socket_infs = count("SetClientSocketInf");

  // On the dispatch thread: the balancer connection goes, the rest is posted.
  h.GetIMProxyAns(0x0A00007F, 0x0B00007F, 0x0C00007F, 9001, 9002, 9003);
  EXPECT_TRUE(h.ConnectIMStage());
  EXPECT_EQ(static_cast<FakeSocket&>(*balancer_socket).disconnects(), 2);
  EXPECT_EQ(hall->SocketSlot().load().get(), balancer_socket.get());
  // The handler, and the check timer each IM attempt starts (posted: the
  // connects may run on a thread of their own).
  EXPECT_EQ(ui.run(), 3);

  EXPECT_NE(hall->SocketSlot().load().get(), balancer_socket.get());
  EXPECT_EQ(count("SetClientSocketInf"), socket_infs + 1);
  EXPECT_EQ(engine->socket_slot(), &hall->SocketSlot());
  std::vector<std::pair<uint32_t, uint16_t>> tried;
  for (auto c : current().connects()) tried.emplace_back(c.ip, c.port);
  EXPECT_EQ(tried, (std::vector<std::pair<uint32_t, uint16_t>>{{0x0A00007F, 9001}, {0x0B00007F, 9002}}));
  EXPECT_EQ(h.ProxyIndex(), 2);
  // Both attempts ended in OnSocketConnect: a login on each, the check timer on.
  EXPECT_EQ(count("LoginIM"), 2u);
  EXPECT_TRUE(login.check_timer);
}

TEST_F(HallLoginTest, LoginSendsTheHashOfEachKindOfAccount) {
  struct Case {
    const char* name;
    client::LoginCredentials who;
    std::string expected;
  };
  const Case cases[] = {
      {"typed", account(1001, u"123456"), "1001,E10ADC3949BA59ABBE56E057F20F883E,AABBCCDDEEFF,SN1"},
      {"guest", {client::LoginCredentials::Kind::Guest, 0, {}, {}},
       "0,D41D8CD98F00B204E9800998ECF8427E,AABBCCDDEEFF,SN1"},
      {"remembered",
       {client::LoginCredentials::Kind::Account, 1002, u"0123456789ABCDEF0123456789ABCDEF", {}},
       "1002,0123456789ABCDEF0123456789ABCDEF,AABBCCDDEEFF,SN1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->record.clear();
    reach_im_stage(c.who);
    EXPECT_EQ(args("LoginIM"), c.expected);
    EXPECT_EQ(args("SetMyNetType"), "0");
    EXPECT_EQ(hall->IsYouke(), c.who.kind == client::LoginCredentials::Kind::Guest);
  }
}

TEST_F(HallLoginTest, CheckTimerWalksTheBalancerHostsThenTimesOut) {
  reach_im_stage(account(1001, u"123456"));
  auto& h = *hall;
  ASSERT_EQ(h.ProxyIndex(), 1);
  up.clear();
  // Host 2 and host 3 do not answer; each tick advances the index.
  h.CheckLoginTick();
  EXPECT_EQ(h.ProxyIndex(), 2);
  h.CheckLoginTick();
  EXPECT_EQ(h.ProxyIndex(), 3);
  h.CheckLoginTick();
  EXPECT_EQ(h.ProxyIndex(), 4);
  EXPECT_TRUE(login.check_timer);
  EXPECT_FALSE(login.canceled);
  h.CheckLoginTick();
  EXPECT_EQ(login.last_state(), "登录失败:连接服务器超时！");
  EXPECT_FALSE(login.check_timer);
  EXPECT_TRUE(login.canceled);
}

TEST_F(HallLoginTest, CheckTimerReconnectOnABalancerHostLogsInAgain) {
  reach_im_stage(account(1001, u"123456"));
  const size_t logins = count("LoginIM");
  current().script_connect(kHost2, 18889, true);
  EXPECT_TRUE(hall->ConnectIMByIndex(2));
  EXPECT_EQ(hall->ProxyIndex(), 2);
  EXPECT_EQ(count("LoginIM"), logins + 1);
}

TEST_F(HallLoginTest, LoginSuccessByLimitAndVersion) {
  struct Case {
    const char* name;
    uint8_t max_client;
    bool open;
    uint32_t server_version;
    int32_t max_count;
    bool in_hall;
    int installers;
    std::string state;
  };
  const Case cases[] = {
      {"limit 0 acts as 4", 0, true, 0x01020304, 4, true, 0, "正在初始化大厅..."},
      {"limit 2", 2, true, 0, 2, true, 0, "正在初始化大厅..."},
      {"registry full", 3, false, 0, 3, false, 0, "登录客户端超过最大数"},
      {"newer server", 1, true, 0x01020305, 1, false, 1, ""},
      {"newer major (unsigned)", 1, true, 0xFF000000, 1, false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->record.clear();
    login = {};
    installer_urls.clear();
    quits = 0;
    registry.open_result = c.open;
    reach_im_stage(account(1001, u"123456"));
    login.states.clear();
    hall->IMLoginSuccess(1, c.server_version, u"http://u/setup.exe", c.max_client);
    EXPECT_EQ(hall->InHall(), false) << "only once the posted handler runs";
    ui.run();
    EXPECT_EQ(registry.max_count, c.max_count);
    EXPECT_EQ(hall->InHall(), c.in_hall);
    EXPECT_EQ(login.closed_ok, c.in_hall ? 1 : 0);
    EXPECT_EQ(count("LogOutIM"), c.in_hall ? 0u : 1u);
    EXPECT_EQ(static_cast<int>(installer_urls.size()), c.installers);
    EXPECT_EQ(quits, c.installers);
    if (c.installers) {
      EXPECT_EQ(platform::to_utf8(installer_urls[0]), "http://u/setup.exe");
    }
    if (!c.state.empty()) {
      EXPECT_EQ(login.last_state(), c.state);
    }
    EXPECT_FALSE(login.check_timer);
    if (c.in_hall) {
      EXPECT_EQ(args("SetMyNetType", 1), "1");
    }
  }
}

TEST_F(HallLoginTest, SuccessLoadsTheResourcesInOrderWithTheirTexts) {
  common::TUserInHallInfo me{};
  me.UserID = 1001;
  engine->set_me(me);
  reach_im_stage(account(1001, u"123456"));
  login.states.clear();
  hall->IMLoginSuccess(0, 0, u"", 0);
  ui.run();
  EXPECT_EQ(resources.steps, (std::vector<std::string>{"InitRes 1001", "LoadRoomRes", "SelectHallPage",
                                                         "DownLoadGiftList", "GetGiftListInfo", "ShowOwnInfo 1001",
                                                         "GetGiftListInfo", "DownLoadGiftList"}));
  std::vector<std::string> states;
  for (auto& s : login.states) states.push_back(platform::to_utf8(s));
  EXPECT_EQ(states, (std::vector<std::string>{"验证成功，准备加载资源...", "正在加载系统资源...",
                                              "正在加载房间资源...", "正在加载图片资源...", "正在初始化大厅..."}));
}

TEST_F(HallLoginTest, CancelBeforeOrDuringTheLoadEndsTheLogin) {
  // Cancelled before the answer: the answer only disconnects.
  reach_im_stage(account(1001, u"123456"));
  hall->CancelLogin();
  EXPECT_FALSE(hall->ConnectIMStage());
  login.canceled = true;
  const int disconnects = current().disconnects();
  hall->IMLoginSuccess(0, 0, u"", 0);
  ui.run();
  EXPECT_EQ(current().disconnects(), disconnects + 1);
  EXPECT_EQ(count("LogOutIM"), 0u);
  EXPECT_EQ(registry.opens, 0);
  EXPECT_TRUE(resources.steps.empty());

  // Cancelled while the resources load: logged out, out of the hall.
  engine->record.clear();
  login = {};
  reach_im_stage(account(1001, u"123456"));
  resources.on_step = [this](const std::string& s) {
    if (s == "LoadRoomRes") login.canceled = true;
  };
  hall->IMLoginSuccess(0, 0, u"", 0);
  ui.run();
  EXPECT_EQ(count("LogOutIM"), 1u);
  EXPECT_FALSE(hall->InHall());
  EXPECT_EQ(login.closed_ok, 0);
}

TEST_F(HallLoginTest, FailureShowsTheServersText) {
  reach_im_stage(account(1001, u"1"));
  hall->IMLoginFailed(u"账号或密码错误！");
  ui.run();
  EXPECT_EQ(login.last_state(), "登录失败:账号或密码错误！");
  EXPECT_FALSE(login.check_timer);
}

TEST_F(HallLoginTest, QQChainBindsThenLogsInWithTheServersPassword) {
  client::LoginCredentials who;
  who.kind = client::LoginCredentials::Kind::QQ;
  who.qq = {u"张三", u"OPENID42"};
  reach_im_stage(who);
  EXPECT_EQ(args("BindQQ"), "OPENID42,张三");
  EXPECT_EQ(count("LoginIM"), 0u);
  EXPECT_FALSE(hall->IsYouke());

  hall->QQBindSuccess(5005, u"server-pass");
  EXPECT_EQ(login.qq_slides, 0);
  ui.run();
  EXPECT_EQ(login.qq_slides, 1);
  hall->QQLogin();
  EXPECT_EQ(args("LoginIM"), "5005,server-pass,AABBCCDDEEFF,SN1");
}

TEST_F(HallLoginTest, ReLoginElsewhereClosesWithoutLoggingOut) {
  reach_im_stage(account(1001, u"123456"));
  hall->IMLoginSuccess(0, 0, u"", 0);
  ui.run();
  hall->ReLoginIM();
  EXPECT_EQ(relogins, 0) << "nothing runs on the dispatch thread";
  ui.run();
  EXPECT_EQ(relogins, 1);
  EXPECT_TRUE(hall->ReLogin());
  hall->Shutdown();
  EXPECT_EQ(count("LogOutIM"), 0u);

  // An ordinary end logs out.
  engine->record.clear();
  reach_im_stage(account(1001, u"123456"));
  hall->Shutdown();
  EXPECT_EQ(count("LogOutIM"), 1u);
}

TEST_F(HallLoginTest, HeartbeatReconnectInTheHallMovesTheSession) {
  reach_im_stage(account(1001, u"123456"));
  hall->IMLoginSuccess(0, 0, u"", 0);
  ui.run();
  ASSERT_TRUE(hall->InHall());
  current().set_default_connect(true);
  std::thread heartbeat([&] { hall->OnReConnectRoom(0); });
  heartbeat.join();
  auto hosts = current().host_connects();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(platform::to_utf8(hosts[0].first), "b1");
  EXPECT_EQ(hosts[0].second, 18899);
  EXPECT_EQ(count("ExchageProxyIM"), 1u);
  EXPECT_NE(engine->record.named("ExchageProxyIM")[0].thread, std::this_thread::get_id());
}

TEST(OwnVersion, PacksFourParts) {
  EXPECT_EQ(client::PackVersion("1.2.3.4"), 0x01020304u);
  EXPECT_EQ(client::PackVersion("255.255.255.255"), 0xFFFFFFFFu);
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "a.b.c.d", "1..2.3"})
    EXPECT_EQ(client::PackVersion(bad), std::nullopt) << bad;
  EXPECT_NE(client::OwnVersion(), 0u);
}

// The hall logic on a user-interface thread of its own, for the tests of its
// threads (ThreadSanitizer): a recording engine and window, posts to that
// thread, and the sockets `make_socket` gives.
struct ThreadRig {
  explicit ThreadRig(std::function<platform::RefPtr<engine::IClientSocket>()> make_socket, bool connect_thread) {
    p.engine = &slot;
    p.make_socket = std::move(make_socket);
    p.resolve = [](const std::string&) -> std::optional<uint32_t> { return 0x0100007F; };
    p.post = [this](std::function<void()> fn) { return platform::post(target.handle(), std::move(fn)); };
    p.registry = &registry;
    p.login_window = &login;
    p.resources = &resources;
    p.connect_thread = connect_thread;
    p.balancers = {{{"b1", 1}, {"b2", 2}, {"b3", 3}}};
  }

  platform::FakeUiThread ui;
  platform::MessageTarget target{ui.dispatcher(), [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }};
  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<engine::IClientEngine> slot{engine};
  LoginWindowRecorder login;
  RegistryFake registry;
  ResourcesRecorder resources;
  client::HallLoginPorts p;
};

// Callbacks from the dispatch thread while the user-interface thread runs
// the posted handlers: for ThreadSanitizer.
TEST(HallLoginThreads, DispatchCallbacksPostToTheUserInterfaceThread) {
  ThreadRig rig(
      [] {
        auto s = FakeSocket::create();
        s->set_report_connect(true);
        s->set_default_connect(true);
        return platform::RefPtr<engine::IClientSocket>(s);
      },
      false);
  auto& ui = rig.ui;
  auto& engine = rig.engine;
  auto& login = rig.login;
  client::HallLogin hall(rig.p);
  ui.run([&] {
    hall.Bind();
    hall.StartLogin(account(1001, u"123456"));
    hall.ConnectBanlancer();
  });
  std::thread dispatch([&] {
    hall.GetIMProxyAns(1, 2, 3, 4, 5, 6);
    hall.IMLoginSuccess(0, 0, u"", 0);
  });
  dispatch.join();
  ui.run([] {});  // the posted handlers ran before this
  EXPECT_TRUE(ui.run([&] { return hall.InHall() && login.closed_ok == 1; }).value_or(false));
  std::thread io([&] { hall.OnSocketRead("abc", 3, nullptr); });
  io.join();
  EXPECT_EQ(engine->record.named("AddMessageToList").size(), 1u);
  ui.run([&] { hall.Shutdown(); });
}

// The login's connects on the hall logic's own thread, the window's thread
// free: results, the check timer and the handlers all come back to it; a
// cancel drops what a walk would still report. For ThreadSanitizer.
TEST(HallLoginThreads, ConnectsRunOnTheirOwnThreadAndReportToTheUserInterfaceThread) {
  std::atomic<bool> balancer_up{false};
  ThreadRig rig(
      [&] {
        auto s = FakeSocket::create();
        s->set_report_connect(true);
        s->set_default_connect(balancer_up.load());
        return platform::RefPtr<engine::IClientSocket>(s);
      },
      true);
  auto& ui = rig.ui;
  auto& engine = rig.engine;
  auto& login = rig.login;
  client::HallLogin hall(rig.p);

  // Every host down: the failure comes back on the window's thread.
  std::promise<std::pair<bool, std::thread::id>> failed;
  ui.run([&] {
    hall.Bind();
    hall.StartLogin(account(1001, u"123456"));
    hall.StartConnectBanlancer([&](bool ok) { failed.set_value({ok, std::this_thread::get_id()}); });
  });
  auto result = failed.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto [ok, reported_on] = result.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(reported_on, ui.id());
  const auto proxies = engine->record.named("GetIMProxy");
  ASSERT_EQ(proxies.size(), 3u);
  for (const auto& call : proxies) EXPECT_NE(call.thread, ui.id());

  // A cancel before the walk reports: nothing is reported.
  std::atomic<int> reports{0};
  ui.run([&] {
    hall.StartLogin(account(1001, u"123456"));
    hall.StartConnectBanlancer([&](bool) { ++reports; });
    hall.CancelLogin();
  });
  while (hall.ConnectsRunning()) std::this_thread::yield();
  ui.run([] {});  // whatever the walk posted has run
  EXPECT_EQ(reports.load(), 0);

  // Host 1 up: the proxy answer, the IM walk and the login, then the hall.
  balancer_up.store(true);
  std::promise<bool> connected;
  ui.run([&] {
    hall.StartLogin(account(1001, u"123456"));
    static_cast<FakeSocket&>(*hall.SocketSlot().load()).set_default_connect(true);
    hall.StartConnectBanlancer([&](bool ok) { connected.set_value(ok); });
  });
  auto up = connected.get_future();
  ASSERT_EQ(up.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(up.get());
  std::thread dispatch([&] { hall.GetIMProxyAns(1, 2, 3, 4, 5, 6); });
  dispatch.join();
  const auto logged_in = [&] { return !engine->record.named("LoginIM").empty(); };
  while (!logged_in() || hall.ConnectsRunning()) std::this_thread::yield();
  EXPECT_TRUE(ui.run([&] { return login.check_timer; }).value_or(false));
  std::thread dispatch2([&] { hall.IMLoginSuccess(0, 0, u"", 0); });
  dispatch2.join();
  ui.run([] {});
  EXPECT_TRUE(ui.run([&] { return hall.InHall() && login.closed_ok == 1; }).value_or(false));
  ui.run([&] { hall.Shutdown(); });
}

// A socket whose first connect hangs until released, whatever disconnects
// it meanwhile (a connect a cancel came just too early for); later
// connects fail at once.
class HangingSocket final : public platform::RefCounted<engine::IClientSocket> {
 public:
  bool SetSocketSink(platform::IUnknown*) override { return true; }
  void* GetSocketSink(const platform::Guid&, uint32_t) override { return nullptr; }
  uint32_t GetLastSendTick() override { return 0; }
  uint32_t GetLastRecvTick() override { return 0; }
  uint32_t GetSendPacketCount() override { return 0; }
  uint32_t GetRecvPacketCount() override { return 0; }
  bool Connect(std::u16string_view, uint16_t) override { return false; }
  bool Connect(uint32_t, uint16_t) override {
    std::unique_lock lock(mutex_);
    if (connects_++ > 0) return false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return false;
  }
  bool SendData(const void*, uint16_t) override { return false; }
  bool DisConnect(bool) override { return true; }
  bool wait_hanging() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return connects_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int connects() {
    std::lock_guard lock(mutex_);
    return connects_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int connects_ = 0;
  bool released_ = false;
};

// A cancel that comes before a connect could be ended: that connect runs on
// by itself, reporting nothing, and the next login does not wait for it.
TEST(HallLoginThreads, ALoginAfterACancelDoesNotWaitForAConnectThatHangsOn) {
  auto hanging = platform::make_ref<HangingSocket>();
  ThreadRig rig([&] { return platform::RefPtr<engine::IClientSocket>(hanging); }, true);
  auto& ui = rig.ui;
  client::HallLogin hall(rig.p);
  std::atomic<int> first_reports{0};
  ui.run([&] {
    hall.Bind();
    hall.StartLogin(account(1001, u"123456"));
    hall.StartConnectBanlancer([&](bool) { ++first_reports; });
  });
  ASSERT_TRUE(hanging->wait_hanging());
  std::promise<bool> second;
  ui.run([&] {
    hall.CancelLogin();
    hall.StartLogin(account(1001, u"123456"));
    hall.StartConnectBanlancer([&](bool ok) { second.set_value(ok); });
  });
  // The second walk ends (three hosts, each failing) while the first hangs.
  auto done = second.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(done.get());
  EXPECT_EQ(hanging->connects(), 4);
  EXPECT_TRUE(ui.run([&] { return hall.ConnectsRunning(); }).value_or(false));
  hanging->release();
  while (ui.run([&] { return hall.ConnectsRunning(); }).value_or(false)) std::this_thread::yield();
  ui.run([] {});
  EXPECT_EQ(first_reports.load(), 0);
  ui.run([&] { hall.Shutdown(); });
}

}  // namespace
