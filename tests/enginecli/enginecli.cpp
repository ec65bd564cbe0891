// enginecli: one account through the hall's login and into one room with
// the engine library as the client program binds it (by file name from the
// program folder), every hall and room callback written to stdout as one
// JSON line. A fixture for tests and for trying a service by hand; it is not
// installed.
//
//   enginecli [--balancer HOST:PORT] --user ID --room ID [--say TEXT]
//             [--stay S] [--timeout S] [--gift-list FILE]
//
// --gift-list names the gift list as the client loads it (a file named
// GiftList.txt; the gift pictures are taken from its folder): the engine
// then knows the gifts a notice names, and the gift roll runs over an
// in-memory room configuration (default settings, nothing read or written),
// so gift, seal and firework lines can be driven from outside. Without it
// every gift notice names an unknown gift and shows nothing.
//
// The passwords come from ENGINECLI_PASSWORD and ENGINECLI_ROOM_PASSWORD,
// never from the command line (which other users of the machine can read).
//
// Exit codes: 0 done; 2 usage; 3 connection failed; 4 login refused;
// 5 time-out; 6 ended by the service.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/GiftList.h"
#include "common/UserConfigStore.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/FakeUiThread.h"
#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/Slot.h"
#include "platform/Text.h"
#include "tests/engine/support/HallDriver.h"
#include "tests/enginecli/Outcome.h"

namespace enginecli {
namespace {

using engine::IClientHallViewSink;
using engine::IClientRoomViewSink;
using nlohmann::json;

// Printed after each parse error. The balancer stands in brackets because the settings can supply
// it; user and room have no such fallback.
constexpr std::string_view kUsage =
    "usage: enginecli [--balancer HOST:PORT] --user ID --room ID [--say TEXT] [--stay S] [--timeout S] "
    "[--gift-list FILE]";
// The name the engine reads a gift list by, in the folder it is given.
constexpr std::string_view kGiftListName = "GiftList.txt";

// What parse() hands to run(). The zeros for user, room and port are placeholders: parse() refuses
// a command line that leaves out the user or the room, and a balancer port that is still 0 at the
// end.
struct Options {
  std::string balancer_host;
  uint16_t balancer_port = 0;
  int32_t user = 0;
  uint32_t room = 0;
  // Absent means that no chat line is sent; the room is entered and left all the same.
  std::optional<std::u16string> say;
  // Zero leaves as soon as the room is entered: Outcome::wait sets the end of the stay to now + 0
  // and returns kDone in the same pass.
  std::chrono::seconds stay{0};
  // Limits the way into the room and not the whole run: with a timeout of 30 and a stay of 60, an
  // entry after 10 s ends the run at about 70 s.
  std::chrono::seconds timeout{30};
  // The folder of the gift list, with a trailing separator.
  std::optional<std::u16string> gift_folder;
};

// Reads a plain decimal number from 0 to `max`; signs, blanks and an empty text give nullopt. The
// limit of 18 digits keeps v below 10^18, which int64_t can hold, so the multiplication cannot
// overflow before `max` is compared. With max 65535, "65535" passes and "65536" does not.
std::optional<int64_t> number(std::string_view text, int64_t max) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// Parses the command line; an error text on a bad one.
std::variant<Options, std::string> parse(int argc, char** argv) {
  Options o;
  // The settings are read first so that --balancer, handled in the loop below, replaces both
  // values.
  const auto settings = platform::settings();
  o.balancer_host = settings->string("Login", "BalancerHost1");
  o.balancer_port = static_cast<uint16_t>(settings->integer("Login", "BalancerPort1"));
  bool have_user = false;
  bool have_room = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Each option takes a value, so this test can come before the name is looked at. An unknown
    // name in last place is therefore reported as a missing value, not as an unknown argument.
    if (i + 1 >= argc) return "missing value after " + std::string(arg);
    const std::string_view value = argv[++i];
    if (arg == "--balancer") {
      // The last colon splits host from port, so a host may contain colons itself. "hall:9000"
      // gives "hall" and 9000; "hall" has no port, ":9000" has no host, and "hall:0" has a port
      // nobody can connect to, so all three are refused.
      const size_t colon = value.rfind(':');
      const auto port = colon == std::string_view::npos ? std::nullopt : number(value.substr(colon + 1), 65535);
      if (!port || *port == 0 || colon == 0) return "--balancer wants HOST:PORT";
      o.balancer_host = std::string(value.substr(0, colon));
      o.balancer_port = static_cast<uint16_t>(*port);
    } else if (arg == "--user") {
      // The user id is kept signed, so it ends at 2147483647, while a room id may use the whole
      // unsigned range up to 4294967295. With these limits the casts lose nothing.
      const auto v = number(value, INT32_MAX);
      if (!v) return "--user wants a number";
      o.user = static_cast<int32_t>(*v);
      have_user = true;
    } else if (arg == "--room") {
      const auto v = number(value, UINT32_MAX);
      if (!v) return "--room wants a number";
      o.room = static_cast<uint32_t>(*v);
      have_room = true;
    } else if (arg == "--say") {
      o.say = platform::from_utf8(value);
    } else if (arg == "--gift-list") {
      namespace fs = std::filesystem;
      // Made absolute first: a bare "GiftList.txt" has an empty parent path, and the engine is
      // handed the folder, not the file.
      const fs::path file = fs::absolute(fs::path(value));
      std::error_code ec;
      // Only the folder travels on to the engine, so a file with another name would pass here and
      // then not be the one that is read.
      if (file.filename() != kGiftListName) return "--gift-list wants a file named " + std::string(kGiftListName);
      if (!fs::is_regular_file(file, ec)) return "--gift-list: no such file " + file.string();
      // Appending an empty path element is what puts the separator at the end of the folder.
      const std::u16string folder = platform::from_utf8((file.parent_path() / "").string());
      // A trial load into a manager that is thrown away. A list that cannot be loaded or holds no
      // gift thus ends the program as a usage error, before any login, instead of showing up later
      // as notices without gifts.
      common::TGiftManager probe;
      if (!probe.LoadGiftOnly(folder) || probe.GiftInfoList()->Gifts.empty()) {
        return "--gift-list: no gift in " + file.string();
      }
      o.gift_folder = folder;
    } else if (arg == "--stay" || arg == "--timeout") {
      // Shared by both options; the upper limit is one day, 86400 seconds, and zero is accepted
      // for either.
      const auto v = number(value, 24 * 3600);
      if (!v) return std::string(arg) + " wants seconds";
      (arg == "--stay" ? o.stay : o.timeout) = std::chrono::seconds(*v);
    } else {
      return "unknown argument " + std::string(arg);
    }
  }
  if (!have_user || !have_room) return "--user and --room are required";
  // Tested after the loop because host and port may come from the settings or from the option, and
  // only now is it settled which values count.
  if (o.balancer_host.empty() || o.balancer_port == 0) return "no balancer: give --balancer HOST:PORT";
  return o;
}

// An unset variable and an empty one give the same empty text, so a password that was not supplied
// is no error here; the login goes on with an empty one.
std::u16string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? platform::from_utf8(v) : std::u16string();
}

// One JSON line per call, whole lines only.
class Printer {
 public:
  // `args` is the list of the callback's arguments in their order. SetIsInRoom(true) prints
  // {"args":[true],"name":"SetIsInRoom","sink":"hall","slot":10}, since the JSON library sorts the
  // keys by name.
  void line(const char* sink, int slot, const char* name, json args) {
    // The text is built before the lock is taken, to hold the lock for the output alone. The
    // `replace` handler turns bytes that are not valid UTF-8 into the replacement character; the
    // default handler would throw out of an engine callback.
    const std::string text =
        json{{"sink", sink}, {"slot", slot}, {"name", name}, {"args", std::move(args)}}.dump(
            -1, ' ', false, json::error_handler_t::replace);
    // Text, newline and flush stay under one lock, so callbacks from several threads cannot mix
    // their lines. The flush lets a reader at the other end of a pipe see each line at once.
    std::lock_guard lock(m_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_;
};

// A null pointer prints as an empty text, so the output does not tell null and empty apart.
std::string utf8(const char16_t* s) { return s == nullptr ? std::string() : platform::to_utf8(s); }
int raw(auto e) { return static_cast<int>(e); }

// The hall sink: prints, passes the call on to the driver's own sink (the
// login goes on from there) and tells the run what happened.
class HallSink final : public platform::RefCounted<IClientHallViewSink> {
 public:
  // Holds plain references and owns nothing: the printer, the driver's sink and the Outcome have
  // to live until the engine makes its last call here.
  HallSink(Printer& out, IClientHallViewSink& next, Outcome& run) : out_(out), next_(next), run_(run) {}

  void GetIMProxyAns(uint32_t a, uint32_t b, uint32_t c, uint16_t d, uint16_t e, uint16_t f) override {
    out_.line("hall", 3, "GetIMProxyAns", {a, b, c, d, e, f});
    next_.GetIMProxyAns(a, b, c, d, e, f);
  }
  void QQBindSuccess(uint32_t id, const char16_t* pass) override {
    // Only the printed copy hides the password; the driver's sink gets the real one in the next
    // call.
    out_.line("hall", 4, "QQBindSuccess", {id, "<hidden>"});
    next_.QQBindSuccess(id, pass);
  }
  void IMLoginSuccess(uint8_t n, uint32_t v, const char16_t* url, uint8_t m) override {
    out_.line("hall", 5, "IMLoginSuccess", {n, v, utf8(url), m});
    next_.IMLoginSuccess(n, v, url, m);
    // Runs the hook that sends the driver into the room. It comes after next_, so the driver has
    // dealt with the login itself before it is asked to enter.
    run_.im_logged_in();
  }
  void ReLoginIM() override {
    // An explicit empty array: empty braces would make a JSON null, and readers would find no list
    // under "args".
    out_.line("hall", 6, "ReLoginIM", json::array());
    next_.ReLoginIM();
    // finish() wakes the thread waiting in run(), which may then tear the login down, so the call
    // is passed to the driver first. The methods below that end the run keep the same order.
    run_.finish(kEndedByService, "the account logged in elsewhere");
  }
  void IMLoginFailed(const char16_t* e) override {
    out_.line("hall", 7, "IMLoginFailed", {utf8(e)});
    next_.IMLoginFailed(e);
    run_.finish(kRefused, "IM login refused: " + utf8(e));
  }
  void RoomLoginSuccess() override {
    out_.line("hall", 8, "RoomLoginSuccess", json::array());
    // No report to the Outcome here: the stay does not start with the login's success but with
    // UserListFinished in the room sink.
    next_.RoomLoginSuccess();
  }
  void RoomLoginFailed(const char16_t* e) override {
    out_.line("hall", 9, "RoomLoginFailed", {utf8(e)});
    next_.RoomLoginFailed(e);
    // A string cannot be built from a null pointer, so null becomes the empty text, which
    // RoomFailureCode sorts under kRefused. The text for a server time-out gives kTimedOut
    // instead.
    const std::u16string text = e != nullptr ? e : u"";
    run_.finish(RoomFailureCode(text), "room login failed: " + utf8(e));
  }
  void SetIsInRoom(bool v) override {
    out_.line("hall", 10, "SetIsInRoom", {v});
    next_.SetIsInRoom(v);
  }
  void ShowMyUserPerfile() override {
    out_.line("hall", 11, "ShowMyUserPerfile", json::array());
    next_.ShowMyUserPerfile();
  }
  void ShowChangeUserperfileTip(bool ok) override {
    out_.line("hall", 12, "ShowChangeUserperfileTip", {ok});
    next_.ShowChangeUserperfileTip(ok);
  }
  void CloseRoomByKick(common::TKickType t) override {
    out_.line("hall", 13, "CloseRoomByKick", {raw(t)});
    next_.CloseRoomByKick(t);
    run_.finish(kEndedByService, "closed by the room");
  }
  void ShowRoomPassForm(bool need) override {
    out_.line("hall", 14, "ShowRoomPassForm", {need});
    next_.ShowRoomPassForm(need);
  }
  void ShowSetUserPassResult(bool r) override {
    out_.line("hall", 15, "ShowSetUserPassResult", {r});
    next_.ShowSetUserPassResult(r);
  }
  void ShowNetDelay(uint32_t d) override {
    out_.line("hall", 16, "ShowNetDelay", {d});
    next_.ShowNetDelay(d);
  }
  void ShowIMUserCount(int32_t c) override {
    out_.line("hall", 17, "ShowIMUserCount", {c});
    next_.ShowIMUserCount(c);
  }
  void ShowSysteMsg(const char16_t* s) override {
    out_.line("hall", 18, "ShowSysteMsg", {utf8(s)});
    next_.ShowSysteMsg(s);
  }

 private:
  Printer& out_;
  IClientHallViewSink& next_;
  Outcome& run_;
};

class RoomSink final : public platform::RefCounted<IClientRoomViewSink> {
 public:
  // Room calls have no second sink to go to, so they are printed and no more, apart from
  // UserListFinished, which moves the run on, and CheckUserOA, which has to answer. Slots count
  // from 3 as in the hall sink; a line is identified by sink and slot together.
  RoomSink(Printer& out, Outcome& run) : out_(out), run_(run) {}

  void UserEnterRoom(int32_t id, bool show) override { out_.line("room", 3, "UserEnterRoom", {id, show}); }
  void InitPublicMicInfo(uint8_t m) override { out_.line("room", 4, "InitPublicMicInfo", {m}); }
  void UserUpMic(uint32_t id, common::TMicState s, int32_t o) override {
    out_.line("room", 5, "UserUpMic", {id, raw(s), o});
  }
  void UserDownMic(uint32_t id, common::TMicState s) override { out_.line("room", 6, "UserDownMic", {id, raw(s)}); }
  void SetMyWawaCount(int32_t c, common::TMicState s) override {
    out_.line("room", 7, "SetMyWawaCount", {c, raw(s)});
  }
  void DisplaySendGift(const char16_t* i) override { out_.line("room", 8, "DisplaySendGift", {utf8(i)}); }
  void ClearGiftViewMessage() override { out_.line("room", 9, "ClearGiftViewMessage", json::array()); }
  void SetTransSateList(std::span<const engine::TTransStateItem> l) override {
    // Prints the length of the list, not its items.
    out_.line("room", 10, "SetTransSateList", {l.size()});
  }
  void SetTransView(uint8_t s, uint32_t r) override { out_.line("room", 11, "SetTransView", {s, r}); }
  void UpdateUserMicOrder(uint32_t id, int32_t o) override { out_.line("room", 12, "UpdateUserMicOrder", {id, o}); }
  void UserSwitchMic(uint8_t m, bool o) override { out_.line("room", 13, "UserSwitchMic", {m, o}); }
  void UserManageMic(uint8_t m, bool g, bool me) override { out_.line("room", 14, "UserManageMic", {m, g, me}); }
  void UserAddMicTime(uint8_t m, int32_t t, bool me) override { out_.line("room", 15, "UserAddMicTime", {m, t, me}); }
  void StarRecvPrivateMic(const common::TUserMicInfo& i) override {
    out_.line("room", 16, "StarRecvPrivateMic", {uint32_t{i.UserID}});
  }
  void UserExitRoom(uint32_t id, uint8_t t) override { out_.line("room", 17, "UserExitRoom", {id, t}); }
  void UpdateNickAndHead(int32_t f, const char16_t* n) override {
    out_.line("room", 18, "UpdateNickAndHead", {f, utf8(n)});
  }
  void ShowSelfInfo(int32_t id, int32_t f, const char16_t* n, uint8_t l, uint8_t m, uint8_t s, int64_t mo,
                    int64_t t) override {
    out_.line("room", 19, "ShowSelfInfo", {id, f, utf8(n), l, m, s, mo, t});
  }
  void UpdateUserMoney(int64_t m, int64_t t) override { out_.line("room", 20, "UpdateUserMoney", {m, t}); }
  void AddInfoToView(const char16_t* i, uint8_t t) override { out_.line("room", 21, "AddInfoToView", {utf8(i), t}); }
  void ShowUserIPInfo(const char16_t* i) override { out_.line("room", 22, "ShowUserIPInfo", {utf8(i)}); }
  void SetRoomText(const char16_t* i, uint8_t t) override { out_.line("room", 23, "SetRoomText", {utf8(i), t}); }
  void ShowRunway(const char16_t* i) override { out_.line("room", 24, "ShowRunway", {utf8(i)}); }
  void ClearView(common::TMicState s) override { out_.line("room", 25, "ClearView", {raw(s)}); }
  void ClearViewBySelf(common::TMicState s) override { out_.line("room", 26, "ClearViewBySelf", {raw(s)}); }
  void ClearGiftView() override { out_.line("room", 27, "ClearGiftView", json::array()); }
  void ShowRoomTitle(const char16_t* t) override { out_.line("room", 28, "ShowRoomTitle", {utf8(t)}); }
  void AddBounInfo(uint32_t id, const char16_t* n, int32_t g, int32_t a, int32_t b, int32_t c, bool h,
                   const char16_t* gn, int32_t p) override {
    out_.line("room", 29, "AddBounInfo", {id, utf8(n), g, a, b, c, h, utf8(gn), p});
  }
  void ShowCollectRoomTip(bool ok) override { out_.line("room", 30, "ShowCollectRoomTip", {ok}); }
  void UpdateUserState(uint32_t id) override { out_.line("room", 31, "UpdateUserState", {id}); }
  void ShowFireWorks(const char16_t* s, uint8_t t, int32_t c) override {
    out_.line("room", 32, "ShowFireWorks", {utf8(s), t, c});
  }
  void CheckAutoReply(uint32_t id) override { out_.line("room", 33, "CheckAutoReply", {id}); }
  void CloseAllAV(common::TMicState s) override { out_.line("room", 34, "CloseAllAV", {raw(s)}); }
  void SetVoiceCount(int32_t c) override { out_.line("room", 35, "SetVoiceCount", {c}); }
  void SetMoneyWawaCount(int32_t c) override { out_.line("room", 36, "SetMoneyWawaCount", {c}); }
  void FlashMyWindow() override { out_.line("room", 37, "FlashMyWindow", json::array()); }
  void ShowRewordEffict(int32_t c, const char16_t* n, int32_t g) override {
    out_.line("room", 38, "ShowRewordEffict", {c, utf8(n), g});
  }
  void ShowUserInfo(const common::TUserPerfile& p, common::TUserLevel l, common::TConsumeStar c) override {
    out_.line("room", 39, "ShowUserInfo", {p.UserID, raw(l), raw(c)});
  }
  void UserListFinished() override {
    out_.line("room", 40, "UserListFinished", json::array());
    // The signal that the room is ready: through the hook set in run() it leads to the chat line
    // and the start of the stay. If it does not come, the run ends with kTimedOut.
    run_.list_finished();
  }
  bool CheckUserOA(uint32_t id, uint8_t op) override {
    out_.line("room", 41, "CheckUserOA", {id, op});
    // The engine waits for an answer here, and this client says yes for any user and any
    // operation.
    return true;
  }
  void SetMicManage(bool m) override { out_.line("room", 42, "SetMicManage", {m}); }
  void ChangeUserAVSendState(uint32_t id, common::TMicState s, uint8_t m, bool a, bool v) override {
    out_.line("room", 43, "ChangeUserAVSendState", {id, raw(s), m, a, v});
  }
  void RefreshRoomMng(common::TMngLevel l) override { out_.line("room", 44, "RefreshRoomMng", {raw(l)}); }
  void ResetNewMicOrder(std::span<const uint32_t> o) override {
    // The ids themselves become the argument list, so an order of 5 and 7 prints as "args":[5,7]
    // without a further level.
    out_.line("room", 45, "ResetNewMicOrder", json(std::vector<uint32_t>(o.begin(), o.end())));
  }
  void ReSendAV(const common::TUserMicInfo& i, common::TMicState s) override {
    out_.line("room", 46, "ReSendAV", {uint32_t{i.UserID}, raw(s)});
  }
  void ReReceiveAV(const common::TUserMicInfo& i, common::TMicState s, uint32_t id) override {
    out_.line("room", 47, "ReReceiveAV", {uint32_t{i.UserID}, raw(s), id});
  }

 private:
  Printer& out_;
  Outcome& run_;
};

// Loads the engine, hooks both sinks to it and starts the login with ConnectBalancer. From there
// the callbacks carry the run: IMLoginSuccess leads to EnterRoom, UserListFinished to the chat
// line and the stay. This thread meanwhile blocks in Outcome::wait, whose result is the exit code.
int run(const Options& o) {
  // From the program's own folder: the settings may move the program folder
  // (logs) elsewhere.
  auto library = platform::Library::open(platform::executable_folder(), "libLinkcore.so");
  // A library that cannot be loaded, lacks the entry point or yields no engine shares exit code 3
  // with an unreachable service; only the text on stderr tells them apart, and the last case
  // prints none.
  if (!library) {
    std::cerr << "enginecli: cannot load libLinkcore.so: " << platform::Library::last_error() << "\n";
    return kConnectionFailed;
  }
  auto* create = library->function<engine::CreateClientEngineFn>("CreateClientEngine");
  if (create == nullptr) {
    std::cerr << "enginecli: libLinkcore.so has no CreateClientEngine\n";
    return kConnectionFailed;
  }
  // Starts as null so that a create call that delivers nothing can be recognised.
  engine::IClientEngine* raw_engine = nullptr;
  create(&raw_engine);
  if (raw_engine == nullptr) return kConnectionFailed;
  // Declared after `library`, so the library object, which the engine's code comes from, is
  // destroyed later than this pointer.
  auto engine = platform::RefPtr<engine::IClientEngine>::adopt(raw_engine);

  const std::u16string password = env_text("ENGINECLI_PASSWORD");
  const std::u16string room_password = env_text("ENGINECLI_ROOM_PASSWORD");

  Printer out;
  Outcome outcome;
  platform::FakeUiThread ui;
  // Answers 0 to whatever message arrives. The target is here for its handle, through which the
  // steps below are posted to the user-interface thread.
  platform::MessageTarget target(ui.dispatcher(), [](uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });

  // With a gift list: the gifts and their pictures, and the configuration
  // store the gift roll steps only with.
  platform::Slot<common::TUserConfigManager> config_slot;
  // The engine receives the address of config_slot, so the slot is declared outside this block and
  // outside the next one, and is still there when the engine is released at the end.
  if (o.gift_folder) {
    engine->InitGiftManager(*o.gift_folder);
    engine->SetImgPath(u"", u"", *o.gift_folder, u"", u"");
    config_slot.store(std::make_shared<common::TUserConfigManager>(std::filesystem::path()));
    engine->SetUserConfigManager(&config_slot);
  }

  // Declared before the inner block because the block's end matters: it destroys the driver, the
  // sinks and their slots while the engine still exists, and the code has to survive that.
  int code = kDone;
  {
    engine::testing::HallDriver driver(*engine,
                                       {.user_id = o.user, .password = password, .room_password = room_password});
    // Wraps the driver's own sink: the engine calls this one, and the driver sees each hall call
    // through it.
    auto hall = platform::make_ref<HallSink>(out, driver.hall_sink(), outcome);
    auto room = platform::make_ref<RoomSink>(out, outcome);
    platform::Slot<IClientHallViewSink> hall_slot;
    platform::Slot<IClientRoomViewSink> room_slot;
    // The engine is given the slots and not the sinks, so they are filled before it learns of
    // them.
    hall_slot.store(hall);
    room_slot.store(room);
    engine->SetClientHallViewSink(&hall_slot);
    engine->SetClientRoomViewSink(&room_slot);

    // The hall's steps run on its user-interface thread, as the client's do.
    // The driver answers every password question with LoginRoom.
    outcome.on_im_login([&] { driver.EnterRoom(o.room); });
    // The step is posted, not run inside the callback. entered() follows SendChatMessage in the
    // same closure, because with a stay of 0 it lets the waiting thread log out at once, and the
    // line has to be handed to the engine before that. Both hooks are set before ConnectBalancer,
    // as Outcome reads them without its lock.
    outcome.on_list_finished([&] {
      platform::post(target.handle(), [&] {
        if (o.say) engine->SendChatMessage(0, 2, *o.say);
        outcome.entered();
      });
    });

    // No early return on failure: finish() records the end, wait() then returns it at once, and
    // the message and the unhooking of the sinks below are reached on the same path as for other
    // failures.
    if (!driver.ConnectBalancer(o.balancer_host, o.balancer_port)) {
      outcome.finish(kConnectionFailed, "cannot connect to the balancer " + o.balancer_host + ":" +
                                            std::to_string(o.balancer_port));
    }
    // A failed IM connect reaches only the driver's own record.
    auto im_failed = [&]() -> std::optional<std::pair<int, std::string>> {
      // Called from wait() after each wake-up, at least every 100 ms or so, with the Outcome's
      // lock released, so callbacks can still report while the record is searched.
      for (const auto& call : driver.record().named("OnSocketConnect")) {
        // What follows the first comma is the connect result, with "0" for success: "7,0" passes,
        // "7,111" ends the run. Without a comma, find() gives npos, npos + 1 wraps to 0 and the
        // whole text is compared.
        if (call.args.substr(call.args.find(',') + 1) != "0") {
          return std::pair{kConnectionFailed, std::string("cannot connect to the IM service")};
        }
      }
      return std::nullopt;
    };
    code = outcome.wait(o.timeout, o.stay, im_failed);
    // Only a stay that ran its full time logs out, leaving the room before the IM service. After a
    // failure or an end set by the service, the run goes straight to unhooking.
    if (code == kDone) {
      ui.run([&] {
        engine->LogoutRoom();
        engine->LogOutIM();
      });
    } else {
      // Goes to stderr so that stdout carries nothing but JSON lines.
      std::cerr << "enginecli: " << outcome.message() << "\n";
    }
    // Has to come before the closing brace: the slots the engine was given are destroyed there.
    engine->SetSinkNil();
  }
  // Released by hand, since otherwise it would outlive config_slot, the user-interface thread, the
  // Outcome and the printer, which were declared after it and are destroyed first.
  engine.reset();
  return code;
}

}  // namespace
}  // namespace enginecli

int main(int argc, char** argv) {
  auto parsed = enginecli::parse(argc, argv);
  // A text in the variant means a bad command line; it ends with code 2 before the engine library
  // is loaded or any connection is made.
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "enginecli: " << *error << "\n" << enginecli::kUsage << "\n";
    return enginecli::kUsageError;
  }
  return enginecli::run(std::get<enginecli::Options>(parsed));
}
