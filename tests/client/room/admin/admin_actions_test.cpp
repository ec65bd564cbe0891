// The administration actions over a recording engine, a rights table and
// recording dialogs: each menu item's engine call and codes, the rights and
// level checks made at each call, the kick and mic-time dialogs' answers, the
// dialogs opened with what they are given, and the address lookups.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/room/admin/AdminActions.h"
#include "client/room/members/MemberStore.h"
#include "common/BitSet.h"
#include "platform/Text.h"
#include "tests/engine/support/FakeEngine.h"

namespace client::room::admin {
namespace {

using ::engine::testing::FakeEngine;
using Calls = std::vector<std::string>;

// The own user's id. The fixture gives it to the hall record through set_me and to the room record
// through set_own, so a menu target with this id is the user himself in both.
constexpr uint32_t kOwn = 1001;
constexpr uint32_t kMember = 40;
constexpr uint32_t kOther = 41;   // holds mic 1 in some cases
constexpr uint32_t kAbsent = 77;  // not in the room

std::string u8(std::u16string_view t) {
  return platform::to_utf8(t);
}
// A refusal reaches the user as an engine call, so it lands in the same record as the requests.
// Comparing engine_calls() with a single tip therefore also proves that no request went out beside
// it.
std::string tip(std::u16string_view t) {
  return "ShowTips(" + u8(t) + ")";
}

// Builds a room user whose management level and mic state are the raw codes the tests vary. The
// address is held low byte first: 0x0100007F is 7F, 00, 00, 01, which the lookups receive as
// 127.0.0.1.
common::TUserInRoomInfo user(uint32_t id, std::u16string_view nick, uint8_t mng = 0, uint8_t mic = 0) {
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.NickName = nick;
  u.UserLevel.set_raw(3);
  u.State.MngLevel.set_raw(mng);
  u.State.MicState.set_raw(mic);
  u.UserIP = 0x0100007F;  // 127.0.0.1
  return u;
}

// Rights by target: the rights the own user holds over each user id.
class TableAuthority final : public Authority {
 public:
  // Ignores the acting user and looks only at the target, so a test states the rights over each id
  // directly. An id without an entry has no rights at all, the same as an id with an empty set.
  bool CheckOA(const common::TUserInRoomInfo&, const common::TUserInRoomInfo& target,
               uint8_t operate) const override {
    const auto it = rights.find(static_cast<uint32_t>(target.UserID));
    return it != rights.end() && it->second.count(operate) != 0;
  }
  std::map<uint32_t, std::set<uint8_t>> rights;
};

// Rights 1 to 15. Code 0 is left out on purpose: KickUserChecksTheRightOfEachKind uses it to mean
// that no right allows the kind.
std::set<uint8_t> AllRights() {
  std::set<uint8_t> all;
  for (uint8_t n = 1; n <= 15; ++n) all.insert(n);
  return all;
}

// One object stands in for four ports and writes them into one log, so the order between ports can
// be compared as well, for example that the profile card opens before the address lookup starts.
// What a dialog would answer is set in the fields beforehand; the address callback is kept for the
// test to run later.
class Recorder final : public UserMenuView, public Clipboard, public AdminDialogs, public AdminLookupPort {
 public:
  // UserMenuView
  void SetItems(const MenuTarget& target, const Visible& items) override {
    // Only the nickname goes into the log. The visible items are kept in `shown`, where the tests
    // ask for single items instead of comparing the whole set.
    log.push_back("menu(" + u8(target.nick) + ")");
    shown = items;
  }
  // Clipboard
  void SetText(std::u16string_view text) override { log.push_back("clipboard(" + u8(text) + ")"); }
  // AdminDialogs
  std::optional<KickAnswer> AskKick(bool with_hours) override {
    // The flag is logged because it is the visible difference between the timed kicks, which offer
    // hours, and a kick such as KickMac, which does not.
    log.push_back(std::string("kick.ask(") + (with_hours ? "hours" : "no hours") + ")");
    return kick;
  }
  void ShowInsertMic(const InsertMicList& list) override {
    // The mode's number comes first and then each entry in list order, so the one string checks
    // mode, filter and sorting together, as in "insert.show(0,丁(54),甲(51))".
    std::string text = "insert.show(" + std::to_string(static_cast<int>(list.Mode()));
    for (const auto& e : list.Entries()) text += "," + u8(e.text);
    log.push_back(text + ")");
  }
  std::optional<std::u16string> AskMicMinutes(uint8_t mic_id) override {
    log.push_back("minutes.ask(" + std::to_string(mic_id) + ")");
    return minutes;
  }
  void OpenProfileCard() override { log.push_back("card.open"); }
  void SetProfileAddress(std::u16string_view line) override { log.push_back("card.address(" + u8(line) + ")"); }
  void ShowRoomMng(const RoomMngShow& s) override {
    log.push_back("mng.show(" + std::to_string(s.room_id) + "," + std::to_string(s.room_state) + "," + u8(s.notice) +
                  "," + u8(s.advert) + "," + (s.relay_tab ? "relay" : "no relay") + ")");
  }
  void ShowRoomOwner(uint32_t room_id, const std::vector<common::TUserInRoomInfo>& users) override {
    log.push_back("owner.show(" + std::to_string(room_id) + "," + std::to_string(users.size()) + ")");
  }
  void ShowRoomSet(bool locked, std::u16string_view password) override {
    log.push_back(std::string("set.show(") + (locked ? "locked" : "open") + "," + u8(password) + ")");
  }
  void ShowUnban(const std::u16string& url) override { log.push_back("unban.show(" + u8(url) + ")"); }
  void ShowSeal(const MenuTarget& t) override { log.push_back("seal.show(" + std::to_string(t.id) + ")"); }
  // AdminLookupPort: answered by the test.
  void Address(Kind kind, std::u16string ip, std::function<void(std::u16string)> done) override {
    // The kind is logged as its number: 0 is what ViewIP asks for and 1 what the profile card asks
    // for. The two must stay apart, since a cancel names the kind it stops.
    log.push_back("lookup.address(" + std::to_string(static_cast<int>(kind)) + "," + u8(ip) + ")");
    // Kept, not run, so a test can check what happened before the answer and then deliver it. A
    // second lookup replaces the callback of the first.
    address_done = std::move(done);
  }
  void RelayRooms(uint32_t, std::function<void(std::vector<common::TLiveTransRoomInfo>)>) override {}
  void RelayRoom(uint32_t, std::function<void(std::optional<common::TGetTransRoomInfo>)>) override {}
  void Managers(uint32_t, std::function<void(std::vector<OwnerEntry>)>) override {}
  void Cancel(Kind kind) override { log.push_back("lookup.cancel(" + std::to_string(static_cast<int>(kind)) + ")"); }

  std::vector<std::string> log;
  Visible shown;
  // Empty unless a test fills it, which is the answer of a dialog closed with Cancel. The same
  // holds for `minutes`.
  std::optional<KickAnswer> kick;
  std::optional<std::u16string> minutes;
  std::function<void(std::u16string)> address_done;
};

// Wires AdminActions to the fakes with a setting in which everything is allowed; each test then
// takes away the one thing it is about. `actions` is declared last so that it is destroyed first,
// before the authority, member store, recorder and engine slot whose addresses it was given.
struct Fixture {
  Fixture() {
    // Level 3 passes the manager checks. Tests call own(2) for the lowest level that still passes
    // in these cases and own(1) for one that is refused.
    own(3);
    engine->add_user(user(kMember, u"小明"));
    engine->add_user(user(kOther, u"小红"));
    common::TUserInHallInfo me{};
    me.UserID = kOwn;
    me.szPassword = u"0123456789abcdef0123456789abcdef";
    engine->set_me(me);
    common::TRoomInfo room{};
    room.RoomID = 7001;
    room.RoomPassword = u"8888";
    room.ExtInfo.RoomType = 1;
    // These two bits make up the state that OpeningTheDialogs expects as 8200: 0x2000 for the lock
    // plus 0x08 for the VIP room, 8192 + 8.
    common::set_bit(room.RoomState, common::TRoomStateType::rsVipRoom);
    common::set_bit(room.RoomState, common::TRoomStateType::rsLocked);
    engine->set_room(room);
    authority.rights[kMember] = AllRights();
    authority.rights[kOther] = AllRights();
    // The absent member gets every right too, so when nothing is sent for him the reason is his
    // absence and not a missing right.
    authority.rights[kAbsent] = AllRights();
    AdminActions::Deps deps;
    deps.engine = &engine_slot;
    deps.authority = &authority;
    deps.members = &members;
    deps.menu = &rec;
    deps.clipboard = &rec;
    deps.dialogs = &rec;
    deps.lookups = &rec;
    // Reads the set at the time of the call, so a test may open a private view after the actions
    // were built.
    deps.private_view_exists = [this](uint32_t id) { return private_views.count(id) != 0; };
    deps.room_notice = [] { return std::u16string(u"公告"); };
    deps.room_advert = [] { return std::u16string(u"广告"); };
    deps.unban_endpoint = u"http://room.example/DeblockInfo.aspx?";
    actions = std::make_unique<AdminActions>(std::move(deps));
  }
  // Replaces the own user's room record. Calling it between two requests imitates a promotion or
  // demotion while a dialog is open.
  void own(uint8_t mng, uint8_t mic = 0) { engine->set_own(user(kOwn, u"自己", mng, mic)); }
  // Returns the calls since the last time and clears the record, so each expectation covers only
  // the steps just before it. A call made only for its effect throws away what the setup produced.
  Calls engine_calls() {
    Calls out;
    for (const auto& c : engine->record.calls()) out.push_back(c.name + "(" + c.args + ")");
    engine->record.clear();
    return out;
  }
  Calls dialog_calls() {
    // A moved-from vector is valid but its contents are unspecified, so the log is cleared
    // explicitly before it is used again.
    Calls out = std::move(rec.log);
    rec.log.clear();
    return out;
  }

  platform::RefPtr<FakeEngine> engine = FakeEngine::create();
  platform::Slot<::engine::IClientEngine> engine_slot{engine};
  TableAuthority authority;
  MemberStore members;
  Recorder rec;
  std::set<uint32_t> private_views;
  std::unique_ptr<AdminActions> actions;
};

// The scripted kick answer offers 5 hours to all four kick items. KickTime and KickIPTime send the
// 5, while KickOnly and KickMac send 0 whatever the answer holds. The items with an empty list
// only reach a dialog or the clipboard; ViewIP belongs there because its engine call waits for an
// address that is not delivered here.
TEST(AdminActions, EachMenuItemSendsItsCodes) {
  struct Case {
    MenuAction action;
    Calls engine;
  };
  using A = MenuAction;
  const std::vector<Case> cases = {
      {A::SendToMicOne, {"SetUserMic(40,0,1)"}},
      {A::PrepareMic, {"SetUserMic(40,3,0)"}},
      {A::AcceptMsg, {"SetUserStateData(40,8,1)"}},
      {A::RefuseMsg, {"SetUserStateData(40,8,0)"}},
      {A::NoSpeak, {"SendManageUser(40,4)"}},
      {A::UnSetNoSpeak, {"SendManageUser(40,5)"}},
      {A::SetUserHorn, {"SendManageUser(40,6)"}},
      {A::UnSetUserHorn, {"SendManageUser(40,7)"}},
      {A::SetMng, {"SendManageUser(40,2)"}},
      {A::UnSetMng, {"SendManageUser(40,3)"}},
      {A::SetTempMng, {"SendManageUser(40,0)"}},
      {A::UnSetTempMng, {"SendManageUser(40,1)"}},
      {A::ViewUserMoney, {"GetUserMoney(40)"}},
      {A::RecvPrivateMic, {"RecvPrivateMicReq(40)"}},
      {A::RecvAcceptMic, {"RecvPrivateMicReq(40)"}},
      {A::KickOnly, {"SendKickUser(40,0,0,扰乱房间秩序)"}},
      {A::KickTime, {"SendKickUser(40,1,5,扰乱房间秩序)"}},
      {A::KickIPTime, {"SendKickUser(40,3,5,扰乱房间秩序)"}},
      {A::KickMac, {"SendKickUser(40,5,0,扰乱房间秩序)"}},
      {A::ViewUserInfo, {"SendGetUserPerfile(40)"}},
      {A::SetSeal, {}},
      {A::CopyUserID, {}},
      {A::CopyUserNick, {}},
      {A::InsertMic, {}},
      {A::ViewIP, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.rec.kick = AdminDialogs::KickAnswer{u"5", u"扰乱房间秩序"};
    f.actions->DoSetMenuItem(kMember, u"小明");
    // Drops whatever choosing the target recorded, so that the comparison below sees the calls of
    // Act alone.
    f.engine_calls();
    f.dialog_calls();
    f.actions->Act(c.action);
    EXPECT_EQ(f.engine_calls(), c.engine) << Caption(c.action);
  }
}

TEST(AdminActions, DialogItemsOpenWhatTheyShould) {
  Fixture f;
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.dialog_calls();
  f.actions->CopyUserID();
  f.actions->CopyUserNick();
  f.actions->SetSeal();
  EXPECT_EQ(f.dialog_calls(), (Calls{"clipboard(40)", "clipboard(小明)", "seal.show(40)"}));
  // The profile: the card opens, the address is looked up, the profile asked.
  f.actions->ViewUserInfo();
  EXPECT_EQ(f.dialog_calls(), (Calls{"card.open", "lookup.address(1,127.0.0.1)"}));
  // The lookup is answered by hand. The line for the card is the IP, two blanks and the address
  // found. The SendGetUserPerfile expected further down was already sent before this answer, so
  // the profile does not wait for the address.
  f.rec.address_done(u"本地 网络");
  EXPECT_EQ(f.dialog_calls(), (Calls{"card.address(127.0.0.1  本地 网络)"}));
  EXPECT_EQ(f.engine_calls(), (Calls{"SendGetUserPerfile(40)"}));
  // The address goes to the chat view.
  f.actions->ViewIP();
  EXPECT_EQ(f.dialog_calls(), (Calls{"lookup.address(0,127.0.0.1)"}));
  f.rec.address_done(u"本地");
  EXPECT_EQ(f.engine_calls(), (Calls{"ShowUserIPToAddress(40,127.0.0.1,本地)"}));
}

TEST(AdminActions, ProfileWithoutAddressRightCancelsAnOlderAddress) {
  Fixture f;
  // The profile right alone: the card may open, but no address may be asked for. The lookup of
  // that kind is cancelled instead, so an answer still on its way for an earlier member cannot
  // appear on this member's card.
  f.authority.rights[kMember] = {kRightProfile};
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.dialog_calls();
  f.actions->ViewUserInfo();
  EXPECT_EQ(f.dialog_calls(), (Calls{"card.open", "lookup.cancel(1)"}));
  EXPECT_EQ(f.engine_calls(), (Calls{"SendGetUserPerfile(40)"}));
}

TEST(AdminActions, ItemsWithoutTheirRightAreRefusedAtTheCall) {
  // A menu shown before the rights changed: nothing goes out.
  using A = MenuAction;
  for (const A action : {A::SendToMicOne, A::PrepareMic, A::NoSpeak, A::UnSetNoSpeak, A::SetUserHorn,
                         A::UnSetUserHorn, A::SetMng, A::UnSetMng, A::SetTempMng, A::UnSetTempMng, A::ViewUserMoney,
                         A::ViewIP, A::ViewUserInfo, A::RecvPrivateMic, A::InsertMic}) {
    Fixture f;
    // Choosing the target still works without rights; the refusal has to come from the action
    // itself. Exactly one tip and an empty dialog log mean that neither a request nor a dialog
    // such as the profile card or the insert list got through.
    f.authority.rights[kMember].clear();
    f.actions->DoSetMenuItem(kMember, u"小明");
    f.dialog_calls();
    f.actions->Act(action);
    EXPECT_EQ(f.engine_calls(), (Calls{tip(kNoMenuRight)})) << Caption(action);
    EXPECT_EQ(f.dialog_calls(), Calls{}) << Caption(action);
  }
  for (const A action : {A::KickOnly, A::KickTime, A::KickIPTime, A::KickMac}) {
    Fixture f;
    // A filled answer, so that the missing request cannot be explained by a cancelled dialog. The
    // kicks refuse with a text of their own, kKickRefused, and not with the tip of the other
    // items.
    f.rec.kick = AdminDialogs::KickAnswer{u"2", u"x"};
    f.authority.rights[kMember].clear();
    f.actions->DoSetMenuItem(kMember, u"小明");
    f.actions->Act(action);
    EXPECT_EQ(f.engine_calls(), (Calls{tip(kKickRefused)})) << Caption(action);
  }
}

TEST(AdminActions, MicOneHeldByAnotherNeedsTheMicRightOverHim) {
  Fixture f;
  // With mic 1 taken, sending a member there displaces its holder, so two checks apply. All rights
  // over the member himself are kept; only those over the holder change, first to none and then to
  // the mic right alone, which is enough.
  f.engine->set_mic_user(1, kOther);
  f.authority.rights[kOther] = {};
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.engine_calls();
  f.actions->SendToMicOne();
  EXPECT_EQ(f.engine_calls(), (Calls{tip(kNoMenuRight)}));
  f.authority.rights[kOther] = {kRightMic};
  f.actions->SendToMicOne();
  EXPECT_EQ(f.engine_calls(), (Calls{"SetUserMic(40,0,1)"}));
}

TEST(AdminActions, PrivateMicsNeverForOneselfOrAnOpenView) {
  Fixture f;
  f.private_views.insert(kMember);
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.actions->RecvAcceptMic();
  f.actions->RecvPrivateMic();
  EXPECT_EQ(f.engine_calls(), Calls{});
  // Rights over oneself are granted and no private view is open for this id, so the only thing
  // left to stop the request is that the target is the own user. Both refusals are silent: a tip
  // would show up as an engine call.
  f.authority.rights[kOwn] = AllRights();
  f.actions->DoSetMenuItem(kOwn, u"自己");
  f.actions->RecvAcceptMic();
  f.actions->RecvPrivateMic();
  EXPECT_EQ(f.engine_calls(), Calls{});
}

TEST(AdminActions, OwnTargetIsNeverManagedOrKicked) {
  Fixture f;
  // Full rights over the own id, so the refusals below come from the identity check. They do give
  // a tip, unlike the private mic items. Clearing a seal works the other way round: it is sent for
  // oneself, and for another member nothing happens, not even a tip.
  f.authority.rights[kOwn] = AllRights();
  f.rec.kick = AdminDialogs::KickAnswer{u"1", u"x"};
  f.actions->DoSetMenuItem(kOwn, u"自己");
  f.engine_calls();
  f.actions->NoSpeak();
  f.actions->SetTempMng();
  f.actions->KickOnly();
  EXPECT_EQ(f.engine_calls(), (Calls{tip(kNoMenuRight), tip(kNoMenuRight), tip(kKickRefused)}));
  // Only one's own seal is cleared.
  f.actions->UnSetSeal();
  EXPECT_EQ(f.engine_calls(), (Calls{"CancelSeal(1001)"}));
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.actions->UnSetSeal();
  EXPECT_EQ(f.engine_calls(), Calls{});
}

// The hours arrive as text. What does not parse, and what is below 1, becomes 1: "abc", "0" and
// "-3" all send one hour, while "24" goes as it is. An empty reason is no obstacle and is sent
// empty.
TEST(AdminActions, KickDialogAnswers) {
  struct Case {
    std::optional<AdminDialogs::KickAnswer> answer;
    Calls engine;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}},  // Cancel
      {AdminDialogs::KickAnswer{u"abc", u"刷屏"}, {"SendKickUser(40,1,1,刷屏)"}},
      {AdminDialogs::KickAnswer{u"0", u"刷屏"}, {"SendKickUser(40,1,1,刷屏)"}},
      {AdminDialogs::KickAnswer{u"-3", u"刷屏"}, {"SendKickUser(40,1,1,刷屏)"}},
      {AdminDialogs::KickAnswer{u"24", u""}, {"SendKickUser(40,1,24,)"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.rec.kick = c.answer;
    f.actions->DoSetMenuItem(kMember, u"小明");
    f.dialog_calls();
    f.actions->KickTime();
    EXPECT_EQ(f.dialog_calls(), (Calls{"kick.ask(hours)"}));
    EXPECT_EQ(f.engine_calls(), c.engine);
  }
  Fixture f;
  // The answer says 7 hours, but this kind is permanent in the request: the dialog is asked
  // without hours and 0 is sent.
  f.rec.kick = AdminDialogs::KickAnswer{u"7", u"x"};
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.dialog_calls();
  f.actions->KickMac();
  EXPECT_EQ(f.dialog_calls(), (Calls{"kick.ask(no hours)"}));
  EXPECT_EQ(f.engine_calls(), (Calls{"SendKickUser(40,5,0,x)"}));
}

TEST(AdminActions, KickUserChecksTheRightOfEachKind) {
  using common::TKickType;
  struct Case {
    TKickType type;
    uint8_t right;  // the right the kind needs; 0: never sent
  };
  const std::vector<Case> cases = {
      {TKickType::ktDropOnly, kRightKick},         {TKickType::ktDropTime, kRightKick},
      {TKickType::ktDropDisable, kRightKick},      {TKickType::ktDropDisableIPTime, kRightBanAddress},
      {TKickType::ktDropDisableIP, kRightBanAddress}, {TKickType::ktDropDisableMac, kRightKickMac},
      {TKickType::ktDropDisableSN, 0},             {TKickType::ktTimeOut, 0},
  };
  for (const auto& c : cases) {
    // The absent id is included because DoKickUser, unlike the menu items, takes an id typed into
    // a dialog and does not need the member to be in the room.
    for (const uint32_t receiver : {kMember, kAbsent}) {
      Fixture f;
      const std::string sent = "SendKickUser(" + std::to_string(receiver) + "," +
                               std::to_string(static_cast<int>(c.type)) + ",2,r)";
      // Every right but the one the kind needs: refused.
      auto all_but = AllRights();
      // For the kinds marked 0 this erases nothing, since AllRights starts at 1. They are refused
      // even with every right held.
      all_but.erase(c.right);
      f.authority.rights[receiver] = all_but;
      f.actions->DoKickUser(receiver, c.type, 2, u"r");
      EXPECT_EQ(f.engine_calls(), (Calls{tip(kKickRefused)})) << static_cast<int>(c.type);
      // Now only the needed right. For the kinds marked 0 the table would even answer yes to code
      // 0, and they must still be refused, so the refusal cannot depend on asking the authority.
      f.authority.rights[receiver] = {c.right};
      f.actions->DoKickUser(receiver, c.type, 2, u"r");
      EXPECT_EQ(f.engine_calls(), c.right == 0 ? Calls{tip(kKickRefused)} : Calls{sent}) << static_cast<int>(c.type);
    }
  }
  Fixture f;
  // Id 0 names nobody and gets the wrong-account text instead of the rights text.
  f.actions->DoKickUser(0, TKickType::ktDropOnly, 0, u"r");
  EXPECT_EQ(f.engine_calls(), (Calls{tip(u"输入账号错误！")}));
}

TEST(AdminActions, MuteFromTheDialogNeedsTheSpeakRight) {
  Fixture f;
  // The kick right does not cover muting. The refusal uses the kick text here, since the request
  // comes from the management dialog and not from the menu.
  f.authority.rights[kMember] = {kRightKick};
  f.actions->DoSetUserNoSpeak(kMember);
  EXPECT_EQ(f.engine_calls(), (Calls{tip(kKickRefused)}));
  f.authority.rights[kMember] = {kRightNoSpeak};
  f.actions->DoSetUserNoSpeak(kMember);
  EXPECT_EQ(f.engine_calls(), (Calls{"SendManageUser(40,4)"}));
  f.actions->DoSetUserNoSpeak(0);
  EXPECT_EQ(f.engine_calls(), (Calls{tip(u"输入账号错误！")}));
}

TEST(AdminActions, RoomRequestsNeedAManagerAtEachCall) {
  const engine::TTransStateItem items[] = {{7101, 1}, {7102, 0}};
  // The same five requests run before and after the demotion, so the second run shows that the
  // level is read at each call and not once when a dialog opens.
  auto requests = [&](AdminActions& a) {
    a.DoChangeRoomState(0x40, 1);
    a.DoSetTransRoom(7101, 1);
    a.DoBatchSetTransState(items);
    a.DoGetTransStateList();
    a.DoSendLockRoom(true, u"8888");
  };
  Fixture f;
  f.own(2);
  requests(*f.actions);
  EXPECT_EQ(f.engine_calls(), (Calls{"SendChangeRoomState(64,1)", "SetTransState(7101,1)", "BatchSetTransRoomState(2)",
                                     "SendGetTransState()", "SetRoomLockState(1,8888)"}));
  // Demoted while the dialogs are open.
  f.own(1);
  requests(*f.actions);
  // Parentheses, not braces: five copies of the tip, one for each request.
  EXPECT_EQ(f.engine_calls(), Calls(5, tip(kNoManageRight)));
}

TEST(AdminActions, OwnerRequestsGoAsGiven) {
  Fixture f;
  // A level that RoomRequestsNeedAManagerAtEachCall shows as refused; these two requests pass
  // without a check on the client.
  f.own(1);  // the service judges these
  const uint32_t ids[] = {5, 6, 7};
  // Recorded as level 2, three ids, first 5 and last 7.
  f.actions->DoBatchDeleteMng(2, ids);
  // Four slots, matched by position: 12 leaves the second slot and 13 takes it. The zeros mark
  // slots without a change and have to be kept, or the ids would move to another slot.
  const uint32_t del[] = {0, 12, 0, 0};
  const uint32_t add[] = {0, 13, 0, 0};
  f.actions->DoBatchSetFRoomOwner(del, add);
  EXPECT_EQ(f.engine_calls(), (Calls{"BatchDeleteMng(2,3,5,7)", "BatchSetFRoomOwner(0,12,0,0|0,13,0,0)"}));
}

TEST(AdminActions, OpeningTheDialogs) {
  Fixture f;
  f.own(1);
  f.actions->ShowRoomMng();
  f.actions->ShowRoomSet();
  // Two openings but one tip: one of the two refuses without a word, and neither dialog opens.
  EXPECT_EQ(f.engine_calls(), (Calls{tip(kNoManageRight)}));
  EXPECT_EQ(f.dialog_calls(), Calls{});
  f.own(2);
  f.actions->ShowRoomMng();
  f.actions->ShowRoomSet();
  f.actions->ShowRoomOwner();
  f.actions->ShowDelDisableForm();
  EXPECT_EQ(f.engine_calls(), Calls{});
  // The three users are the own user and the two members. The unban address is the endpoint with
  // the room id, the own id and the stored password text appended.
  EXPECT_EQ(f.dialog_calls(),
            (Calls{"mng.show(7001,8200,公告,广告,relay)", "set.show(locked,8888)", "owner.show(7001,3)",
                   "unban.show(http://room.example/DeblockInfo.aspx?RoomID=7001&userId=1001&userpass="
                   "0123456789abcdef0123456789abcdef)"}));
}

TEST(AdminActions, InsertMicListsQueuedVisibleMembersInOrder) {
  Fixture f;
  auto row = [](uint32_t id, std::u16string nick, uint8_t mic, uint8_t online) {
    MemberRow r;
    r.user_id = id;
    r.nick_name = std::move(nick);
    r.mic_state = mic;
    r.online_state = online;
    return r;
  };
  f.members.AddUser(row(51, u"甲", 2, 0));
  f.members.AddUser(row(52, u"乙", 0, 0));
  f.members.AddUser(row(53, u"丙", 2, 3));  // hidden
  f.members.AddUser(row(54, u"丁", 1, 0));
  MemberUpdate order;
  // Gives 51 the order 7 while 54 keeps the one it was added with, so 54 comes first although it
  // was added later. Of the others, 52 has mic state 0 and is not queued, and 53 is left out as
  // hidden.
  order.user_id = 51;
  order.nick_name = u"甲";
  order.mic_state = 2;
  order.mic_order_index = 7;
  f.members.UpdateUserInfo(order);
  f.actions->DoSetMenuItem(kMember, u"小明");
  f.dialog_calls();
  f.actions->InsertMic();
  EXPECT_EQ(f.dialog_calls(), (Calls{"insert.show(0,丁(54),甲(51))"}));
  // The ids picked go out as the last argument. The code before them separates the two ways: 1
  // inserts, 2 moves.
  f.actions->DoInsertUserMic(51);
  f.actions->DoMoveUserMic(54);
  EXPECT_EQ(f.engine_calls(), (Calls{"SetUserMic(40,1,51)", "SetUserMic(40,2,54)"}));
}

// The text must be a positive number. Anything else ends silently, in contrast to the kick hours,
// which fall back to 1.
TEST(AdminActions, MicTimeMinutes) {
  struct Case {
    std::optional<std::u16string> text;
    Calls engine;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}}, {u"abc", {}}, {u"0", {}}, {u"-5", {}}, {u"3", {"SetUserPublicMic(2,4,3,0,1)"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.rec.minutes = c.text;
    f.actions->DoAddMicTime(2);
    EXPECT_EQ(f.dialog_calls(), (Calls{"minutes.ask(2)"}));
    EXPECT_EQ(f.engine_calls(), c.engine);
  }
}

TEST(AdminActions, MenuTargetAndItems) {
  Fixture f;
  // An empty target does nothing.
  f.actions->DoSetMenuItem(0, u"小明");
  f.actions->DoSetMenuItem(kMember, u"");
  EXPECT_EQ(f.dialog_calls(), Calls{});
  // The state bit decides which item of a pair is offered: a member who can speak gets the mute
  // item and not the one that lifts a mute.
  f.engine->set_user_state(kMember, common::TUserStateType::usCanSpeak);
  f.actions->DoSetMenuItem(kMember, u"小明");
  EXPECT_EQ(f.dialog_calls(), (Calls{"menu(小明)"}));
  EXPECT_TRUE(Shown(f.rec.shown, MenuAction::NoSpeak));
  EXPECT_FALSE(Shown(f.rec.shown, MenuAction::UnSetNoSpeak));
  EXPECT_TRUE(Shown(f.rec.shown, MenuAction::KickMac));
  // A member who left: nothing but the copy of the target.
  f.actions->DoSetMenuItem(kAbsent, u"走了");
  EXPECT_EQ(f.rec.shown.count(), 0u);
  // All rights over him are held, yet nothing is sent and no tip appears, because there is no
  // longer a room record to act on.
  f.actions->NoSpeak();
  EXPECT_EQ(f.engine_calls(), Calls{});
}

// The insert-mic list is modeless: whoever the menu targets by the time of
// the double click, the pick goes for the member the list was opened for,
// with the mic right checked over him at the pick.
TEST(AdminActions, InsertMicPickGoesForTheMemberTheListWasOpenedFor) {
  struct Case {
    const char* name;
    bool right_kept;  // the mic right over 小明 still held at the pick
    bool gone;        // 小明 left before the pick
    Calls engine;
  };
  const std::vector<Case> cases = {
      {"kept", true, false, {"SetUserMic(40,1,51)", "SetUserMic(40,2,54)"}},
      {"right lost", false, false, {"ShowTips(您没有权限执行此操作！)", "ShowTips(您没有权限执行此操作！)"}},
      {"left the room", true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.actions->DoSetMenuItem(kMember, u"小明");
    f.actions->InsertMic();
    // Another member chosen in the list while the insert list stays open.
    f.actions->DoSetMenuItem(kOther, u"小红");
    // The rights over the new menu target stay complete, so a check made over the wrong member
    // would let the pick through and fail the case.
    if (!c.right_kept) f.authority.rights[kMember].erase(kRightMic);
    if (c.gone) f.engine->remove_user(kMember);
    f.engine_calls();
    f.actions->DoInsertUserMic(51);
    f.actions->DoMoveUserMic(54);
    EXPECT_EQ(f.engine_calls(), c.engine);
    // The pick uses the remembered member without turning the menu back to him.
    EXPECT_EQ(f.actions->target().id, kOther);
  }
}

}  // namespace
}  // namespace client::room::admin
