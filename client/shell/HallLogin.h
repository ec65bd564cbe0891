#pragma once

// The hall's login sequence and its IM connection, without widgets.
//
// Two stages: a short connection to a login balancer (three hosts tried in
// order) that answers three IM server addresses, then the IM connection on
// which the engine sends the login. The hall never writes on the socket: the
// engine builds every IM command and writes it through the socket slot the
// hall gave it, and the hall hands every packet received to the engine.
//
// Threads. Hall callbacks come on the engine's dispatch thread: they copy
// their arguments and post to the hall's user-interface thread, so that one
// FIFO keeps their order and no dispatch thread ever waits for a dialog.
// The connects of the login run on the hall logic's connect thread (with
// `connect_thread`; else on the calling thread), so that a host that does not
// answer never holds up the user-interface thread; a cancel ends the connect
// in hand and drops the rest. OnSocketConnect runs on the thread that called
// Connect: the connect thread for both stages and the check timer, the
// heartbeat thread for a reconnection after login; it reads only atomics and
// the credentials copied when the login started, and posts what concerns
// the login window. OnSocketRead runs on an I/O thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/ConnectWorker.h"
#include "client/shell/LoginForm.h"
#include "engine/include/ClientEngineInf.h"
#include "engine/include/ClientSocketInf.h"
#include "platform/Interface.h"
#include "platform/Slot.h"

namespace client {

// The version this program reports, packed a<<24 | b<<16 | c<<8 | d.
uint32_t OwnVersion();
// "a.b.c.d" packed; nothing unless four numbers of 0..255.
std::optional<uint32_t> PackVersion(std::string_view dotted);

inline constexpr std::u16string_view kGuestPasswordHash = u"D41D8CD98F00B204E9800998ECF8427E";

// What the hall needs of the login window, on the user-interface thread only.
class ILoginWindowPort {
 public:
  virtual ~ILoginWindowPort() = default;
  virtual bool Canceled() const = 0;
  virtual void SetCanceled() = 0;
  // The state label; shown at once (the label repaints, no events run).
  virtual void SetState(std::u16string_view text) = 0;
  virtual void StartCheckTimer() = 0;
  virtual void StopCheckTimer() = 0;
  // The second slide, whose end calls HallLogin::QQLogin.
  virtual void StartQQSlide() = 0;
  // The window closes with OK.
  virtual void CloseOk() = 0;
};

// The instance registry of Part of the start-up (TAppCtrl).
class IInstanceRegistryPort {
 public:
  virtual ~IInstanceRegistryPort() = default;
  virtual void SetMaxCount(int32_t value) = 0;
  virtual bool Open() = 0;
};

// The steps of a successful login that load the user's resources and set
// up the hall, in the order HandleLoginSuccess calls them.
class IHallResourcePort {
 public:
  virtual ~IHallResourcePort() = default;
  virtual void InitRes(uint32_t user_id) = 0;
  virtual void LoadRoomRes() = 0;
  virtual void SelectHallPage() = 0;
  virtual void DownLoadGiftList() = 0;
  virtual void GetGiftListInfo() = 0;
  // Own face, level picture, name label, caption and tray hint.
  virtual void ShowOwnInfo(const common::TUserInHallInfo& me) = 0;
};

struct BalancerHost {
  std::string host;  // empty: not configured
  uint16_t port = 0;
};

struct HallLoginPorts {
  platform::Slot<engine::IClientEngine>* engine = nullptr;
  // A new IM socket (the transport's client).
  std::function<platform::RefPtr<engine::IClientSocket>()> make_socket;
  // A host name to its first IPv4 address (Cardinal); nothing when it does
  // not resolve.
  std::function<std::optional<uint32_t>(const std::string& host)> resolve;
  // Runs a closure on the hall's user-interface thread, after what is
  // queued there; false when the hall is gone.
  std::function<bool(std::function<void()>)> post;
  IInstanceRegistryPort* registry = nullptr;
  ILoginWindowPort* login_window = nullptr;
  IHallResourcePort* resources = nullptr;
  // A newer server version: the installer step (which may decline), then
  // the program ends.
  std::function<void(std::u16string_view update_url)> run_installer;
  std::function<void()> quit;
  // Called by ReLoginIM before the hall closes: leave the room, show the
  // box, close the hall (deferred).
  std::function<void()> relogin_elsewhere;
  uint32_t own_version = 0;
  // The connects of the login (balancer hosts, IM servers, the check
  // timer's reconnects) run on a thread of the hall logic's own, so that
  // the user-interface thread never waits for a host; false runs them on
  // the calling thread (tests of the sequence alone).
  bool connect_thread = false;
  std::array<BalancerHost, 3> balancers{};
  std::u16string mac;
  std::u16string disk_serial;
};

// Who logs in: copied when the login starts.
struct LoginCredentials {
  enum class Kind { Account, Guest, QQ };
  Kind kind = Kind::Account;
  int32_t user_id = 0;
  std::u16string password_hash;  // 32 hex digits (account logins)
  TUserInfo qq;                  // QQ logins
};

class HallLogin final : public platform::NotCounted<engine::IClientSocketSink> {
 public:
  explicit HallLogin(HallLoginPorts ports);
  ~HallLogin();
  HallLogin(const HallLogin&) = delete;
  HallLogin& operator=(const HallLogin&) = delete;

  // Creation steps: a first IM socket in the slot, the slot made known to
  // the engine.
  void Bind();

  // ---- what the login window calls (user-interface thread)
  void StartLogin(LoginCredentials credentials);
  // The balancer stage on the connect thread: `done` gets whether a host
  // connected, on the user-interface thread (at once without a connect
  // thread), unless the login was cancelled meanwhile.
  void StartConnectBanlancer(std::function<void(bool connected)> done);
  // The balancer hosts in order on the calling thread; the first that
  // connects wins.
  bool ConnectBanlancer();
  bool ConnectIMByIndex(int index);
  void DisconnectIM();
  // The cancel button: no IM stage any more, socket disconnected.
  void CancelLogin();
  // The check timer's tick while a login runs.
  void CheckLoginTick();
  // The end of the second slide after a QQ binding.
  void QQLogin();

  // ---- the posted handlers of the hall callbacks (user-interface thread)
  void HandleIMProxy();  // 3039
  void HandleLoginSuccess(uint8_t net_type, uint32_t version, std::u16string update_url, uint8_t max_client);
  void HandleLoginFailed(std::u16string error);
  void HandleReLogin();
  void HandleQQBind();  // 3038

  // ---- hall callbacks (dispatch thread): copy and post
  void GetIMProxyAns(uint32_t ip1, uint32_t ip2, uint32_t ip3, uint16_t port1, uint16_t port2, uint16_t port3);
  void QQBindSuccess(uint32_t user_id, const char16_t* user_pass);
  void IMLoginSuccess(uint8_t net_type, uint32_t version, const char16_t* update_url, uint8_t max_client);
  void ReLoginIM();
  void IMLoginFailed(const char16_t* error_info);

  // ---- IClientSocketSink
  bool OnSocketConnect(int32_t err_code, const char16_t* err_desc, engine::IClientSocket* client_socket) override;
  bool OnSocketRead(const void* buffer, uint16_t data_size, engine::IClientSocket* client_socket) override;
  bool OnSocketClose(engine::IClientSocket* client_socket, bool is_close_by_server) override;
  void OnReConnectRoom(uint8_t type) override;

  // The heartbeat's reconnection: balancer hosts by name, in order.
  void ReConnectIM();

  // Leaving the program: LogOutIM unless logged in elsewhere, then the
  // socket is disconnected and released. The engine is closed by its owner
  // after this.
  void Shutdown();

  platform::Slot<engine::IClientSocket>& SocketSlot() { return FClientSocket; }
  bool InHall() const { return FInHall.load(); }
  bool ConnectIMStage() const { return FConnectIM.load(); }
  bool ReLogin() const { return FReLogin.load(); }
  bool IsYouke() const { return FIsYouke.load(); }
  bool QQLoginRunning() const { return FQQLogin.load(); }
  int ProxyIndex() const { return FProxyIndex.load(); }
  // A connect of the login runs or waits on a connect thread.
  bool ConnectsRunning() const;

 private:
  platform::RefPtr<engine::IClientSocket> socket() const { return FClientSocket.load(); }
  void NewSocket();
  // Runs `walk` on the connect thread (or here without one). It is given
  // the login's generation as it was asked for; a cancel changes it.
  void RunConnects(std::function<void(uint64_t generation)> walk);
  bool Current(uint64_t generation) const { return connect_generation_.load() == generation; }
  bool WalkBalancers(uint64_t generation);
  void WalkIMServers(uint64_t generation, const uint32_t (&ip)[3], const uint16_t (&port)[3]);
  bool ConnectByIndex(uint64_t generation, int index);
  // Ends the connect in hand, drops the rest and the reports still to come.
  void CancelConnects();
  // Cancels, then waits for every connect thread to end.
  void StopConnects();
  void IMLogin(int32_t user_id, const std::u16string& hash);
  template <class Fn>
  void with_engine(Fn&& fn) {
    if (ports_.engine) ports_.engine->call(std::forward<Fn>(fn));
  }

  HallLoginPorts ports_;
  platform::Slot<engine::IClientSocket> FClientSocket;
  std::atomic<bool> FConnectIM{false};
  std::atomic<bool> FInHall{false};
  std::atomic<bool> FQQLogin{false};
  std::atomic<bool> FReLogin{false};
  std::atomic<bool> FIsYouke{false};
  std::atomic<int> FProxyIndex{0};
  std::atomic<uint64_t> connect_generation_{0};
  std::atomic<bool> tick_connect_queued_{false};

  mutable std::mutex mutex_;  // guards the fields below
  LoginCredentials credentials_;
  uint32_t FBalancerIP[3]{};
  uint16_t FBalancerPort[3]{};
  uint32_t qq_user_id_ = 0;
  std::u16string qq_user_pass_;

  // Last, so that they go first: their jobs use everything above. A cancel
  // that finds a walk in hand retires its thread (it ends after the connect
  // it is in) and the next login starts on a fresh one at once. Both only
  // on the user-interface thread.
  std::unique_ptr<ConnectWorker> worker_;
  std::vector<std::unique_ptr<ConnectWorker>> retired_;
};

}  // namespace client
