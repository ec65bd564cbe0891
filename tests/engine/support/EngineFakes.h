/*
 * Lets engine tests run without a network or windows by scripting the connection and logging what
 * the engine tells its views. A test sets the Connect answers and installs a sink, lets the engine
 * run, then reads snapshots or waits for a number of sends or calls. The socket and the call log
 * reach their recorded state through a Signal, since the engine may act on one thread while the
 * test looks from another. Each view method turns its arguments into text and hands them to a
 * CallRecord, which stores the call and then runs the test's hook. Callbacks to a sink or hook run
 * outside the Signal, so they may call back into these objects.
 */
#pragma once

// Stand-ins for the engine's tests: a room or IM connection that records
// what is sent and answers Connect from a script, and hall and room sinks
// that record every call with its arguments and thread.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/include/ClientEngineInf.h"
#include "engine/include/ClientHallViewSinkInf.h"
#include "engine/include/ClientRoomViewSinkInf.h"
#include "engine/include/ClientSocketInf.h"
#include "platform/Text.h"
#include "tests/engine/transport/TransportFixtures.h"

namespace engine::testing {

using transport::testing::Signal;

// A connection that never touches the network.
class FakeSocket final : public platform::RefCounted<IClientSocket, IClientSocketLoss> {
 public:
  // Address and port are kept exactly as passed to Connect, with no change of byte order, so
  // expected values must use the caller's form.
  struct ConnectCall {
    uint32_t ip;
    uint16_t port;
  };

  static platform::RefPtr<FakeSocket> create() { return platform::make_ref<FakeSocket>(); }

  // Connect answers: by address ("ip:port" → result); unlisted addresses
  // answer `default_connect`.
  void script_connect(uint32_t ip, uint16_t port, bool result) {
    // An answer is not used up: it serves every later Connect to that address until scripted
    // again. The port is part of the key, so scripting port 8000 leaves port 8001 of the same
    // address at the default.
    signal_.update([&] { script_[{ip, port}] = result; });
  }
  void set_default_connect(bool result) {
    // The default starts as false, so without a script or this call every Connect fails.
    signal_.update([&] { default_connect_ = result; });
  }

  // Returns a copy with one entry per recorded SendData call, in order; packets are neither merged
  // nor split.
  std::vector<std::vector<uint8_t>> sent() const {
    // The const_cast lets a const getter use the Signal; the lambda only copies.
    return const_cast<Signal&>(signal_).read([&] { return sent_; });
  }
  std::vector<ConnectCall> connects() const {
    return const_cast<Signal&>(signal_).read([&] { return connects_; });
  }
  int disconnects() const {
    return const_cast<Signal&>(signal_).read([&] { return disconnects_; });
  }
  // Counts all packets since the socket was created, because the list is never cleared. After two
  // sends, waiting for the next one takes a count of 3, not 1. Sends that are refused or not kept
  // do not count.
  bool wait_sent(size_t count) {
    return signal_.wait([&] { return sent_.size() >= count; });
  }
  // The pointer carries no reference of its own, so it is good only while the socket or someone
  // else still holds the sink.
  platform::IUnknown* sink() const {
    return const_cast<Signal&>(signal_).read([&]() -> platform::IUnknown* { return sink_.get(); });
  }

  // Holds a reference to the sink, as the transport does.
  bool SetSocketSink(platform::IUnknown* unknown) override {
    auto fresh = platform::query<IClientSocketSink>(unknown);
    // After the swap, fresh holds the previous sink and releases it when this function returns.
    // Its destructor, if this was the last reference, thus runs outside the Signal.
    signal_.update([&] { sink_.swap(fresh); });
    return true;
  }
  // This getter and the four after it answer constants whatever was sent; recorded traffic is seen
  // through sent().
  void* GetSocketSink(const platform::Guid&, uint32_t) override { return nullptr; }
  uint32_t GetLastSendTick() override { return 0; }
  uint32_t GetLastRecvTick() override { return 0; }
  uint32_t GetSendPacketCount() override { return 0; }
  uint32_t GetRecvPacketCount() override { return 0; }
  // With `report`, every Connect ends as the transport's does: the sink's
  // OnSocketConnect on the calling thread, successful or not (off by
  // default: most tests look at the connect calls only).
  void set_report_connect(bool report) {
    signal_.update([&] { report_connect_ = report; });
  }
  // Connects by host name: recorded; they answer `default_connect`.
  std::vector<std::pair<std::u16string, uint16_t>> host_connects() const {
    return const_cast<Signal&>(signal_).read([&] { return host_connects_; });
  }
  bool Connect(std::u16string_view host, uint16_t port) override {
    bool result = false;
    signal_.update([&] {
      host_connects_.emplace_back(std::u16string(host), port);
      result = default_connect_;
    });
    // Called after the update has ended, because the sink may answer by calling SendData or
    // DisConnect on this socket, which enter the Signal again. Connect returns to its caller only
    // when the sink is done.
    report(result);
    return result;
  }
  bool Connect(uint32_t ip, uint16_t port) override {
    bool result = false;
    signal_.update([&] {
      connects_.push_back({ip, port});
      auto it = script_.find({ip, port});
      // The exact address and port pair is looked up first. If only port 8000 is scripted true, a
      // call to port 8001 falls back to default_connect_. The call is recorded either way.
      result = it != script_.end() ? it->second : default_connect_;
    });
    report(result);
    return result;
  }
  bool SendData(const void* data, uint16_t data_size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bool accepted = true;
    signal_.update([&] {
      accepted = accept_sends_;
      // The bytes are copied, so the caller may reuse its buffer. A refused send returns false and
      // leaves no trace; with keeping switched off, an accepted send still returns true but is not
      // stored.
      if (accepted && keep_sent_) sent_.emplace_back(p, p + data_size);
    });
    return accepted;
  }
  // Off: sends are refused, as by a connection that is not up.
  void set_accept_sends(bool accept) {
    signal_.update([&] { accept_sends_ = accept; });
  }
  // A long run (a fuzz target) takes sends without keeping them.
  void set_keep_sent(bool keep) {
    signal_.update([&] { keep_sent_ = keep; });
  }
  void report(bool connected) {
    platform::RefPtr<IClientSocketSink> sink;
    bool on = false;
    signal_.update([&] {
      // Copying the reference keeps the sink alive through the call below, even if the callback
      // installs another sink.
      sink = sink_;
      on = report_connect_;
    });
    // Success is code 0 with empty text, failure is 111 with "Connection refused". Nothing happens
    // when reporting is off or no sink is set.
    if (on && sink) sink->OnSocketConnect(connected ? 0 : 111, connected ? u"" : u"Connection refused", this);
  }
  bool DisConnect(bool) override {
    // Only counts: the sink is not told and stays installed, and later Connect and SendData calls
    // are answered as before.
    signal_.update([&] { ++disconnects_; });
    return true;
  }
  // Counted; the owner's reconnection is the test's to drive.
  void DropAsLost() override {
    signal_.update([&] { ++drops_; });
  }
  int drops() const {
    return const_cast<Signal&>(signal_).read([&] { return drops_; });
  }

 private:
  // Guards all the fields below; new code should touch them only inside its update, read or wait.
  Signal signal_;
  std::map<std::pair<uint32_t, uint16_t>, bool> script_;
  bool default_connect_ = false;
  bool keep_sent_ = true;
  bool accept_sends_ = true;
  std::vector<ConnectCall> connects_;
  std::vector<std::pair<std::u16string, uint16_t>> host_connects_;
  bool report_connect_ = false;
  std::vector<std::vector<uint8_t>> sent_;
  int disconnects_ = 0;
  int drops_ = 0;
  // A counted reference: if the sink also holds this socket, the two keep each other alive until
  // one lets go.
  platform::RefPtr<IClientSocketSink> sink_;
};

// One sink call: its name, its arguments as text, its thread.
struct SinkCall {
  std::string name;
  // Arguments are joined by commas, and commas inside a text are not escaped, so compare the whole
  // string rather than splitting it.
  std::string args;
  std::thread::id thread;
};

// A log shared by the thread that makes the calls and the test that reads or waits for them.
class CallRecord {
 public:
  void add(std::string name, std::string args) {
    std::function<void(const SinkCall&)> hook;
    // The thread id is taken here, on the thread that called the sink, so a test can check where
    // the engine delivers its calls.
    SinkCall call{std::move(name), std::move(args), std::this_thread::get_id()};
    signal_.update([&] {
      // Stored before the hook runs, so a hook that reads the log already finds its own call
      // there.
      calls_.push_back(call);
      hook = hook_;
    });
    // Runs on a copy and outside the Signal, so the hook may read the log, replace itself or drive
    // the engine. The sink method has not returned yet, so a slow hook holds up its caller.
    if (hook) hook(call);
  }
  std::vector<SinkCall> calls() { return signal_.read([&] { return calls_; }); }
  // Keeps the order of the calls and returns an empty list when the name never occurred.
  std::vector<SinkCall> named(const std::string& name) {
    return signal_.read([&] {
      std::vector<SinkCall> out;
      for (const auto& c : calls_) {
        if (c.name == name) out.push_back(c);
      }
      return out;
    });
  }
  // Calls made before the wait count as well, back to the last clear(). To wait for a further
  // call, clear first or ask for a higher count.
  bool wait_for(const std::string& name, size_t count = 1) {
    return signal_.wait([&] {
      return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                               [&](const SinkCall& c) { return c.name == name; })) >= count;
    });
  }
  // Runs inside every call, after it was recorded, on the caller's thread.
  void set_hook(std::function<void(const SinkCall&)> hook) {
    // An empty function switches the hook off. A call that already took its copy may still run the
    // old one.
    signal_.update([&] { hook_ = std::move(hook); });
  }
  void clear() {
    // The hook stays set.
    signal_.update([&] { calls_.clear(); });
  }

 private:
  Signal signal_;
  std::vector<SinkCall> calls_;
  std::function<void(const SinkCall&)> hook_;
};

// A null pointer is written as <null>, so a log tells it apart from an empty string.
inline std::string text(const char16_t* s) { return s == nullptr ? std::string("<null>") : platform::to_utf8(s); }
template <class... A>
std::string join(const A&... a) {
  // Appends the arguments from left to right, with a comma once out holds text. For example,
  // join(5, true, text(nullptr)) gives "5,1,<null>".
  std::string out;
  ((out += (out.empty() ? "" : ","), out += [](const auto& v) {
     // Text is taken as it is. Since v is a const reference, its type must be decayed before the
     // enum test that follows, or no enum would be recognised.
     if constexpr (std::is_convertible_v<decltype(v), std::string>) {
       return std::string(v);
     } else if constexpr (std::is_enum_v<std::decay_t<decltype(v)>>) {
       // Enums appear as their number, so expected strings contain integers and not enumerator
       // names.
       return std::to_string(static_cast<int>(v));
     } else {
       // A uint8_t is written as a number and not as a character: 65 gives "65". A bool gives 1 or
       // 0.
       return std::to_string(v);
     }
   }(a)),
   ...);
  return out;
}

// Calls are logged under the method's own name, with arguments in declaration order; a method
// without arguments logs an empty string.
class RecordingHallSink final : public platform::RefCounted<IClientHallViewSink> {
 public:
  static platform::RefPtr<RecordingHallSink> create() { return platform::make_ref<RecordingHallSink>(); }
  CallRecord record;

  void GetIMProxyAns(uint32_t a, uint32_t b, uint32_t c, uint16_t d, uint16_t e, uint16_t f) override {
    record.add("GetIMProxyAns", join(a, b, c, d, e, f));
  }
  void QQBindSuccess(uint32_t id, const char16_t* pass) override { record.add("QQBindSuccess", join(id, text(pass))); }
  void IMLoginSuccess(uint8_t n, uint32_t v, const char16_t* url, uint8_t m) override {
    record.add("IMLoginSuccess", join(n, v, text(url), m));
  }
  void ReLoginIM() override { record.add("ReLoginIM", ""); }
  void IMLoginFailed(const char16_t* e) override { record.add("IMLoginFailed", text(e)); }
  void RoomLoginSuccess() override { record.add("RoomLoginSuccess", ""); }
  void RoomLoginFailed(const char16_t* e) override { record.add("RoomLoginFailed", text(e)); }
  void SetIsInRoom(bool v) override { record.add("SetIsInRoom", join(v)); }
  void ShowMyUserPerfile() override { record.add("ShowMyUserPerfile", ""); }
  void ShowChangeUserperfileTip(bool ok) override { record.add("ShowChangeUserperfileTip", join(ok)); }
  void CloseRoomByKick(common::TKickType t) override { record.add("CloseRoomByKick", join(t)); }
  void ShowRoomPassForm(bool need) override { record.add("ShowRoomPassForm", join(need)); }
  void ShowSetUserPassResult(bool r) override { record.add("ShowSetUserPassResult", join(r)); }
  void ShowNetDelay(uint32_t d) override { record.add("ShowNetDelay", join(d)); }
  void ShowIMUserCount(int32_t c) override { record.add("ShowIMUserCount", join(c)); }
  void ShowSysteMsg(const char16_t* s) override { record.add("ShowSysteMsg", text(s)); }
};

class RecordingRoomSink final : public platform::RefCounted<IClientRoomViewSink> {
 public:
  static platform::RefPtr<RecordingRoomSink> create() { return platform::make_ref<RecordingRoomSink>(); }
  CallRecord record;

  void UserEnterRoom(int32_t id, bool show) override { record.add("UserEnterRoom", join(id, show)); }
  void InitPublicMicInfo(uint8_t m) override { record.add("InitPublicMicInfo", join(m)); }
  void UserUpMic(uint32_t id, common::TMicState s, int32_t o) override { record.add("UserUpMic", join(id, s, o)); }
  void UserDownMic(uint32_t id, common::TMicState s) override { record.add("UserDownMic", join(id, s)); }
  void SetMyWawaCount(int32_t c, common::TMicState s) override { record.add("SetMyWawaCount", join(c, s)); }
  void DisplaySendGift(const char16_t* i) override { record.add("DisplaySendGift", text(i)); }
  void ClearGiftViewMessage() override { record.add("ClearGiftViewMessage", ""); }
  void SetTransSateList(std::span<const TTransStateItem> l) override {
    // The span only views the caller's list, so its items are written out during the call. Two
    // items 5,1 and 6,0 are logged as "2:5,1;6,0", and an empty list as "0:".
    std::string items;
    for (const TTransStateItem& i : l) items += (items.empty() ? "" : ";") + join(i.RoomID, i.State);
    record.add("SetTransSateList", join(l.size()) + ":" + items);
  }
  void SetTransView(uint8_t s, uint32_t r) override { record.add("SetTransView", join(s, r)); }
  void UpdateUserMicOrder(uint32_t id, int32_t o) override { record.add("UpdateUserMicOrder", join(id, o)); }
  void UserSwitchMic(uint8_t m, bool o) override { record.add("UserSwitchMic", join(m, o)); }
  void UserManageMic(uint8_t m, bool g, bool me) override { record.add("UserManageMic", join(m, g, me)); }
  void UserAddMicTime(uint8_t m, int32_t t, bool me) override { record.add("UserAddMicTime", join(m, t, me)); }
  void StarRecvPrivateMic(const common::TUserMicInfo& i) override {
    // Only the user's ID is logged from the struct. It is copied into a plain uint32_t because
    // join takes its arguments by reference.
    record.add("StarRecvPrivateMic", join(uint32_t{i.UserID}));
  }
  void UserExitRoom(uint32_t id, uint8_t t) override { record.add("UserExitRoom", join(id, t)); }
  void UpdateNickAndHead(int32_t f, const char16_t* n) override { record.add("UpdateNickAndHead", join(f, text(n))); }
  void ShowSelfInfo(int32_t id, int32_t f, const char16_t* n, uint8_t l, uint8_t m, uint8_t s, int64_t mo,
                    int64_t t) override {
    record.add("ShowSelfInfo", join(id, f, text(n), l, m, s, mo, t));
  }
  void UpdateUserMoney(int64_t m, int64_t t) override { record.add("UpdateUserMoney", join(m, t)); }
  void AddInfoToView(const char16_t* i, uint8_t t) override { record.add("AddInfoToView", join(text(i), t)); }
  void ShowUserIPInfo(const char16_t* i) override { record.add("ShowUserIPInfo", text(i)); }
  void SetRoomText(const char16_t* i, uint8_t t) override { record.add("SetRoomText", join(text(i), t)); }
  void ShowRunway(const char16_t* i) override { record.add("ShowRunway", text(i)); }
  void ClearView(common::TMicState s) override { record.add("ClearView", join(s)); }
  void ClearViewBySelf(common::TMicState s) override { record.add("ClearViewBySelf", join(s)); }
  void ClearGiftView() override { record.add("ClearGiftView", ""); }
  void ShowRoomTitle(const char16_t* t) override { record.add("ShowRoomTitle", text(t)); }
  void AddBounInfo(uint32_t id, const char16_t* n, int32_t g, int32_t a, int32_t b, int32_t c, bool h,
                   const char16_t* gn, int32_t p) override {
    record.add("AddBounInfo", join(id, text(n), g, a, b, c, h, text(gn), p));
  }
  void ShowCollectRoomTip(bool ok) override { record.add("ShowCollectRoomTip", join(ok)); }
  void UpdateUserState(uint32_t id) override { record.add("UpdateUserState", join(id)); }
  void ShowFireWorks(const char16_t* s, uint8_t t, int32_t c) override {
    record.add("ShowFireWorks", join(text(s), t, c));
  }
  void CheckAutoReply(uint32_t id) override { record.add("CheckAutoReply", join(id)); }
  void CloseAllAV(common::TMicState s) override { record.add("CloseAllAV", join(s)); }
  void SetVoiceCount(int32_t c) override { record.add("SetVoiceCount", join(c)); }
  void SetMoneyWawaCount(int32_t c) override { record.add("SetMoneyWawaCount", join(c)); }
  void FlashMyWindow() override { record.add("FlashMyWindow", ""); }
  void ShowRewordEffict(int32_t c, const char16_t* n, int32_t g) override {
    record.add("ShowRewordEffict", join(c, text(n), g));
  }
  void ShowUserInfo(const common::TUserPerfile& p, common::TUserLevel l, common::TConsumeStar c) override {
    // Of the whole profile only the ID is kept, followed by the two enum values or numbers passed
    // beside it.
    record.add("ShowUserInfo", join(p.UserID, l, c));
  }
  void UserListFinished() override { record.add("UserListFinished", ""); }
  bool CheckUserOA(uint32_t id, uint8_t op) override {
    record.add("CheckUserOA", join(id, op));
    // Read after the call was recorded and its hook has run, so a hook can still choose the answer
    // for this very call.
    return oa_answer;
  }
  void SetMicManage(bool m) override { record.add("SetMicManage", join(m)); }
  void ChangeUserAVSendState(uint32_t id, common::TMicState s, uint8_t m, bool a, bool v) override {
    record.add("ChangeUserAVSendState", join(id, s, m, a, v));
  }
  void RefreshRoomMng(common::TMngLevel l) override { record.add("RefreshRoomMng", join(l)); }
  // Logs only how many IDs came, not their order: the lists 9,4 and 4,9 both give "2".
  void ResetNewMicOrder(std::span<const uint32_t> o) override { record.add("ResetNewMicOrder", join(o.size())); }
  void ReSendAV(const common::TUserMicInfo& i, common::TMicState s) override {
    record.add("ReSendAV", join(uint32_t{i.UserID}, s));
  }
  void ReReceiveAV(const common::TUserMicInfo& i, common::TMicState s, uint32_t id) override {
    // The ID from the struct comes first and the separate id argument last.
    record.add("ReReceiveAV", join(uint32_t{i.UserID}, s, id));
  }

  // What CheckUserOA returns. It is a plain field outside the record's Signal, so set it before
  // calls can arrive from another thread, or from the hook.
  bool oa_answer = true;
};

}  // namespace engine::testing
