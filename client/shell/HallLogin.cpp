/*
 * Takes the client from its first balancer connection to an open hall. A connected balancer makes
 * the socket report back, and the engine is asked for the login servers; the answer brings a new
 * socket and a walk over those servers, and the next report sends the login itself. Connect walks
 * run on a worker thread if there is one, while engine answers are posted as copies to handlers
 * that drive the login window. A generation counter ties each walk to its login, and raising it
 * makes older walks give up. Bind must come first, because without a socket a walk connects
 * nothing.
 */
#include "client/shell/HallLogin.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/Text.h"

#ifndef CHAMBERLY_OWN_VERSION
#error "CHAMBERLY_OWN_VERSION is set by the build from the project version"
#endif

namespace client {

namespace {

constexpr std::u16string_view kTimeOut = u"登录失败:连接服务器超时！";
constexpr std::u16string_view kFailedPrefix = u"登录失败:";
constexpr std::u16string_view kTooMany = u"登录客户端超过最大数";

std::u16string copy_text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The writes go through a volatile pointer so that the compiler cannot drop them as dead stores
// before the clear.
void wipe(std::u16string& text) {
  volatile char16_t* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

uint32_t OwnVersion() { return CHAMBERLY_OWN_VERSION; }

std::optional<uint32_t> PackVersion(std::string_view dotted) {
  uint32_t packed = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t dot = dotted.find('.');
    // Parts 1-3 end at a dot, the fourth at the end of the text.
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view text = dotted.substr(0, dot);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check is what
    // refuses "4a"; a sign or a space fails as well.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
    packed = packed << 8 | value;
    if (dot != std::string_view::npos) dotted.remove_prefix(dot + 1);
  }
  return packed;
}

HallLogin::HallLogin(HallLoginPorts ports) : ports_(std::move(ports)) {
  if (ports_.connect_thread) worker_ = std::make_unique<ConnectWorker>();
}

// The walks hold a bare pointer to this object, so they are stopped before anything else goes. The
// sink is then taken off because others may still hold the socket.
HallLogin::~HallLogin() {
  StopConnects();
  if (auto s = FClientSocket.exchange(nullptr)) s->SetSocketSink(nullptr);
}

bool HallLogin::ConnectsRunning() const {
  if (worker_ && worker_->Busy()) return true;
  return std::any_of(retired_.begin(), retired_.end(), [](const auto& w) { return w->Busy(); });
}

void HallLogin::StopConnects() {
  CancelConnects();
  if (worker_) worker_->Stop();
  for (auto& w : retired_) w->Stop();
  retired_.clear();
}

// The generation is read here, when the walk is queued, not when it starts: a cancel in between
// makes the walk stale before its first step. Without a worker the walk runs on the caller's
// thread and blocks it.
void HallLogin::RunConnects(std::function<void(uint64_t)> walk) {
  const uint64_t generation = connect_generation_.load();
  if (!worker_) {
    walk(generation);
    return;
  }
  worker_->Run([walk = std::move(walk), generation] { walk(generation); });
}

void HallLogin::CancelConnects() {
  connect_generation_.fetch_add(1);
  // A connect in hand ends now; the walk it belongs to then sees the new
  // generation and tries no further host.
  DisconnectIM();
  // A connect that was only about to begin is not ended by that: it runs
  // to its time-out on the thread it has, and what comes next runs on a
  // fresh one.
  std::erase_if(retired_, [](const auto& w) { return !w->Busy(); });
  // An idle worker is kept. A busy one moves to the retired list, where it is dropped by a later
  // cancel once idle, or stopped by StopConnects.
  if (worker_ && worker_->Busy()) {
    worker_->Retire();
    retired_.push_back(std::exchange(worker_, std::make_unique<ConnectWorker>()));
  }
}

void HallLogin::NewSocket() {
  auto fresh = ports_.make_socket ? ports_.make_socket() : nullptr;
  // The sink is set before the exchange publishes the socket, so whoever finds it in the slot can
  // already get its reports through. The old socket loses its sink before it is disconnected,
  // which keeps its closing from being reported here. The engine is given the slot's address
  // rather than the socket.
  if (fresh) fresh->SetSocketSink(this);
  if (auto old = FClientSocket.exchange(fresh)) {
    old->SetSocketSink(nullptr);
    old->DisConnect(false);
  }
  with_engine([this](engine::IClientEngine& e) { e.SetClientSocketInf(&FClientSocket); });
}

void HallLogin::Bind() { NewSocket(); }

void HallLogin::StartLogin(LoginCredentials credentials) {
  // Whatever a walk of an earlier login still reports is not for this one.
  connect_generation_.fetch_add(1);
  FQQLogin.store(credentials.kind == LoginCredentials::Kind::QQ);
  std::lock_guard lock(mutex_);
  credentials_ = std::move(credentials);
}

// With a worker, the generation is checked twice, after the walk and again in the posted call,
// since a cancel can fall between the two. A cancelled attempt therefore never calls `done`.
// Without a worker, `done` has run before this returns.
void HallLogin::StartConnectBanlancer(std::function<void(bool)> done) {
  if (!worker_) {
    const bool ok = ConnectBanlancer();
    if (done) done(ok);
    return;
  }
  RunConnects([this, done = std::move(done)](uint64_t generation) {
    const bool ok = WalkBalancers(generation);
    if (!Current(generation) || !done) return;
    ports_.post([this, done, ok, generation] {
      if (Current(generation)) done(ok);
    });
  });
}

bool HallLogin::ConnectBanlancer() { return WalkBalancers(connect_generation_.load()); }

// Tries the three balancers in order and stores the 1-based number of the one that connected: if
// the first fails and the second answers, FProxyIndex becomes 2. When none connects, the index
// keeps its value.
bool HallLogin::WalkBalancers(uint64_t generation) {
  for (int i = 0; i < 3 && Current(generation); ++i) {
    const BalancerHost& b = ports_.balancers[i];
    // An unresolvable or unset host is a failed attempt; the next is tried.
    const auto ip = b.host.empty() || !ports_.resolve ? std::nullopt : ports_.resolve(b.host);
    if (!ip) continue;
    auto s = socket();
    if (!s) return false;
    s->DisConnect(false);
    if (!Current(generation)) return false;
    if (s->Connect(*ip, b.port)) {
      if (!Current(generation)) {
        // Cancelled while it connected: the connection is not kept.
        s->DisConnect(false);
        return false;
      }
      FProxyIndex.store(i + 1);
      return true;
    }
  }
  return false;
}

bool HallLogin::ConnectIMByIndex(int index) { return ConnectByIndex(connect_generation_.load(), index); }

// `index` counts from 1. A failure, an index outside 1 to 3 included, moves FProxyIndex on by one,
// and this is what brings CheckLoginTick to its time-out. A stale walk leaves the index alone, as
// it now belongs to a newer login.
bool HallLogin::ConnectByIndex(uint64_t generation, int index) {
  if (!Current(generation)) return false;
  auto s = socket();
  if (s) s->DisConnect(false);
  if (index >= 1 && index <= 3 && s) {
    const BalancerHost& b = ports_.balancers[index - 1];
    const auto ip = b.host.empty() || !ports_.resolve ? std::nullopt : ports_.resolve(b.host);
    if (ip && Current(generation) && s->Connect(*ip, b.port) && Current(generation)) {
      FProxyIndex.store(index);
      return true;
    }
  }
  if (Current(generation)) FProxyIndex.fetch_add(1);
  return false;
}

void HallLogin::DisconnectIM() {
  if (auto s = socket()) s->DisConnect(false);
}

void HallLogin::CancelLogin() {
  // With this flag down, the next connection asks for the login servers again instead of sending a
  // login.
  FConnectIM.store(false);
  CancelConnects();
}

// Each tick tries the balancer after FProxyIndex. Starting from 0 with every attempt failing,
// ticks try 1, 2 and 3, the fourth tries 4, which is out of range and only raises the index to 4,
// and the fifth reports the time-out.
void HallLogin::CheckLoginTick() {
  if (FProxyIndex.load() > 3) {
    ports_.login_window->SetCanceled();
    ports_.login_window->SetState(kTimeOut);
    ports_.login_window->StopCheckTimer();
    return;
  }
  // One reconnect at a time: a tick that comes while the last one's
  // connect still runs leaves the index to it.
  if (tick_connect_queued_.exchange(true)) return;
  RunConnects([this](uint64_t generation) {
    // The index is read when the walk runs, so it includes what earlier walks stored.
    ConnectByIndex(generation, FProxyIndex.load() + 1);
    tick_connect_queued_.store(false);
  });
}

// User id 0 marks a guest.
void HallLogin::IMLogin(int32_t user_id, const std::u16string& hash) {
  FIsYouke.store(user_id == 0);
  with_engine([&](engine::IClientEngine& e) {
    e.SetMyNetType(common::TNetType::TYPE_CT);
    e.LoginIM(user_id, hash, ports_.mac, ports_.disk_serial);
  });
}

void HallLogin::QQLogin() {
  uint32_t id = 0;
  std::u16string pass;
  {
    // Copied out under the lock so that the engine is called without holding it.
    std::lock_guard lock(mutex_);
    id = qq_user_id_;
    pass = qq_user_pass_;
  }
  // The server's password goes back exactly as it came, not hashed.
  with_engine([&](engine::IClientEngine& e) {
    e.SetMyNetType(common::TNetType::TYPE_CT);
    e.LoginIM(static_cast<int32_t>(id), pass, ports_.mac, ports_.disk_serial);
  });
  wipe(pass);
}

// The same report means three things, told apart by the flags. Before the server addresses are
// known it asks for them; once in the hall it is a reconnect and only exchanges the proxy;
// otherwise it sends the login. The address check has to come first, because a balancer connection
// must not receive a login.
bool HallLogin::OnSocketConnect(int32_t, const char16_t*, engine::IClientSocket*) {
  // The error code is not looked at: after a failed attempt the request
  // goes nowhere, and the next attempt repeats it.
  if (!FConnectIM.load()) {
    with_engine([](engine::IClientEngine& e) { e.GetIMProxy(); });
    return true;
  }
  if (FInHall.load()) {
    with_engine([](engine::IClientEngine& e) { e.ExchageProxyIM(); });
    return true;
  }
  LoginCredentials c;
  {
    std::lock_guard lock(mutex_);
    c = credentials_;
  }
  // The check timer starts before the request goes out, so that an answer
  // handled on the user-interface thread always finds it started.
  ports_.post([this, generation = connect_generation_.load()] {
    if (Current(generation)) ports_.login_window->StartCheckTimer();
  });
  // For QQ this only sends the binding. The login follows separately through QQLogin, with the id
  // and password that QQBindSuccess stored.
  if (FQQLogin.load()) {
    FIsYouke.store(false);
    with_engine([&](engine::IClientEngine& e) { e.BindQQ(c.qq.OpenID, c.qq.UserNick); });
  } else if (c.kind == LoginCredentials::Kind::Guest) {
    IMLogin(0, std::u16string(kGuestPasswordHash));
  } else {
    IMLogin(c.user_id, c.password_hash);
  }
  // Only the local copy is wiped; the stored credentials stay for further attempts until
  // HandleLoginSuccess clears them.
  wipe(c.password_hash);
  return true;
}

bool HallLogin::OnSocketRead(const void* buffer, uint16_t data_size, engine::IClientSocket*) {
  with_engine([&](engine::IClientEngine& e) { e.AddMessageToList(buffer, data_size); });
  return true;
}

bool HallLogin::OnSocketClose(engine::IClientSocket*, bool) { return true; }

void HallLogin::OnReConnectRoom(uint8_t) { ReConnectIM(); }

// Runs on the caller's thread, outside the generation checks, and stops at the first balancer that
// connects. The host text goes to the socket unresolved, and FProxyIndex is not changed.
void HallLogin::ReConnectIM() {
  auto s = socket();
  if (!s) return;
  for (const BalancerHost& b : ports_.balancers) {
    if (b.host.empty()) continue;
    if (s->Connect(platform::from_utf8(b.host), b.port)) return;
  }
}

// ---- hall callbacks: copies, posted

void HallLogin::GetIMProxyAns(uint32_t ip1, uint32_t ip2, uint32_t ip3, uint16_t port1, uint16_t port2,
                              uint16_t port3) {
  if (auto s = socket()) s->DisConnect(false);
  // Raised before the login servers are tried, so that their connection report sends the login
  // rather than asking for addresses again.
  FConnectIM.store(true);
  {
    std::lock_guard lock(mutex_);
    FBalancerIP[0] = ip1;
    FBalancerIP[1] = ip2;
    FBalancerIP[2] = ip3;
    FBalancerPort[0] = port1;
    FBalancerPort[1] = port2;
    FBalancerPort[2] = port3;
  }
  ports_.post([this] { HandleIMProxy(); });
}

void HallLogin::QQBindSuccess(uint32_t user_id, const char16_t* user_pass) {
  {
    std::lock_guard lock(mutex_);
    qq_user_id_ = user_id;
    wipe(qq_user_pass_);
    qq_user_pass_ = copy_text(user_pass);
  }
  FQQLogin.store(true);
  ports_.post([this] { HandleQQBind(); });
}

void HallLogin::IMLoginSuccess(uint8_t net_type, uint32_t version, const char16_t* update_url, uint8_t max_client) {
  // The text is copied while the engine's call is still running, because the handler runs later.
  ports_.post([this, net_type, version, url = copy_text(update_url), max_client] {
    HandleLoginSuccess(net_type, version, url, max_client);
  });
}

void HallLogin::ReLoginIM() {
  ports_.post([this] { HandleReLogin(); });
}

void HallLogin::IMLoginFailed(const char16_t* error_info) {
  ports_.post([this, e = copy_text(error_info)] { HandleLoginFailed(e); });
}

// ---- handlers

void HallLogin::HandleIMProxy() {
  uint32_t ip[3];
  uint16_t port[3];
  {
    std::lock_guard lock(mutex_);
    std::copy(std::begin(FBalancerIP), std::end(FBalancerIP), ip);
    std::copy(std::begin(FBalancerPort), std::end(FBalancerPort), port);
  }
  // The new socket must be in place before the walk is queued, since the walk takes its socket
  // from the slot once, at its start.
  NewSocket();
  RunConnects([this, ip, port](uint64_t generation) { WalkIMServers(generation, ip, port); });
}

void HallLogin::WalkIMServers(uint64_t generation, const uint32_t (&ip)[3], const uint16_t (&port)[3]) {
  auto s = socket();
  if (!s) return;
  for (int i = 0; i < 3 && Current(generation); ++i) {
    s->DisConnect(false);
    if (!Current(generation)) return;
    if (s->Connect(ip[i], port[i]) && Current(generation)) {
      FProxyIndex.store(i + 1);
      return;
    }
  }
  // None connected: the login window's check timer ends the attempt.
}

void HallLogin::HandleQQBind() { ports_.login_window->StartQQSlide(); }

void HallLogin::HandleLoginFailed(std::u16string error) {
  ports_.login_window->StopCheckTimer();
  ports_.login_window->SetState(std::u16string(kFailedPrefix) + error);
}

void HallLogin::HandleReLogin() {
  // Tells Shutdown to send no logout for this session.
  FReLogin.store(true);
  if (ports_.relogin_elsewhere) ports_.relogin_elsewhere();
}

// Refusals come first: a cancelled window, too many clients, then a newer version, which starts
// the installer and quits. Only after these are resources loaded and the hall filled.
void HallLogin::HandleLoginSuccess(uint8_t net_type, uint32_t version, std::u16string update_url,
                                   uint8_t max_client) {
  ILoginWindowPort& login = *ports_.login_window;
  if (login.Canceled()) {
    DisconnectIM();
    return;
  }
  login.StopCheckTimer();
  // A maximum of 0 from the server counts as 4. It is set before Open, whose refusal is shown as
  // too many clients.
  ports_.registry->SetMaxCount(max_client == 0 ? 4 : max_client);
  if (!ports_.registry->Open()) {
    login.SetState(kTooMany);
    with_engine([](engine::IClientEngine& e) { e.LogOutIM(); });
    return;
  }
  if (version > ports_.own_version) {
    with_engine([](engine::IClientEngine& e) { e.LogOutIM(); });
    if (ports_.run_installer) ports_.run_installer(update_url);
    if (ports_.quit) ports_.quit();
    return;
  }
  IHallResourcePort& res = *ports_.resources;
  common::TUserInHallInfo me{};
  with_engine([&](engine::IClientEngine& e) { me = e.GetMyInHallInfo(); });
  login.SetState(u"验证成功，准备加载资源...");
  res.InitRes(me.UserID);
  login.SetState(u"正在加载系统资源...");
  login.SetState(u"正在加载房间资源...");
  res.LoadRoomRes();
  login.SetState(u"正在加载图片资源...");
  res.SelectHallPage();
  res.DownLoadGiftList();
  res.GetGiftListInfo();
  login.SetState(u"正在初始化大厅...");
  // From here a new connection is treated as a reconnect, not as a login.
  FInHall.store(true);
  res.ShowOwnInfo(me);
  res.GetGiftListInfo();
  res.DownLoadGiftList();
  with_engine([&](engine::IClientEngine& e) {
    // Values above 3 fall back to 0: 2 stays 2, while 7 becomes 0.
    e.SetMyNetType(static_cast<common::TNetType>(net_type <= 3 ? net_type : 0));
  });
  {
    std::lock_guard lock(mutex_);
    wipe(qq_user_pass_);
    wipe(credentials_.password_hash);
  }
  // Checked again because the user may have cancelled during loading; the hall flag is taken back
  // so that a later connection logs in afresh.
  if (login.Canceled()) {
    with_engine([](engine::IClientEngine& e) { e.LogOutIM(); });
    FInHall.store(false);
    return;
  }
  login.CloseOk();
}

// Walks end first so that none uses the socket during the teardown, and the logout is sent while
// the socket is still in its slot. The emptied slot leaves the destructor nothing to detach.
void HallLogin::Shutdown() {
  StopConnects();
  if (!FReLogin.load()) with_engine([](engine::IClientEngine& e) { e.LogOutIM(); });
  if (auto s = FClientSocket.exchange(nullptr)) {
    s->DisConnect(false);
    s->SetSocketSink(nullptr);
  }
}

}  // namespace client
