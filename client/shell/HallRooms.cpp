/*
 * Turns what the user does in the hall's browsers and buttons into page addresses, engine calls
 * and view updates. Free functions build addresses and decide navigations without touching hall
 * state; the HallRooms methods fetch the account from the engine, ask those functions and carry
 * out the answer through the ports. Entering a room is spread over several calls: EnterRoom asks
 * for the room info, OnRoomPassForm sends the login, and OnRoomLoginSuccess or OnRoomLoginFailed
 * ends it. The hidden flag and the room id are kept between these steps. LeaveRoom is the common
 * way out for a room change, a kick and both exits.
 */
#include "client/shell/HallRooms.h"

#include <string>

#include "client/base/DailyLog.h"
#include "client/shell/ClientConstants.h"
#include "client/shell/LoginForm.h"
#include "common/AsciiText.h"
#include "common/Endpoints.h"
#include "common/GiftList.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace client {

namespace {

std::u16string decimal(int64_t v) { return platform::from_utf8(std::to_string(v)); }

// Strips spaces and tabs only. The result is a view into the argument, so the caller's string must
// outlive it.
std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// The host part of an http(s) address, lower-case ("host" or "host:port").
std::u16string host_of(std::u16string_view address) {
  const std::u16string low = common::AsciiLower(address);
  size_t start = 0;
  if (low.starts_with(u"http://")) {
    start = 7;
  } else if (low.starts_with(u"https://")) {
    start = 8;
  } else {
    return {};
  }
  const size_t end = low.find_first_of(u"/?#", start);
  return low.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

// The account page query: address, user id, password hash.
std::u16string account_address(std::u16string_view address, uint32_t user_id, std::u16string_view hash) {
  std::u16string format(GetUserQueryFormat());  // "%s?UserID=%d&UserPass=%s"
  std::u16string out;
  int arg = 0;
  // Placeholders are filled by position, not by their letter: the first gets the address, the
  // second the id, the third the hash. The character after a percent sign is always swallowed, so
  // a doubled percent would use up an argument, and a fourth placeholder vanishes.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      ++i;
      if (arg == 0) out += address;
      if (arg == 1) out += decimal(user_id);
      if (arg == 2) out += hash;
      ++arg;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

}  // namespace

std::u16string HallPageAddress(int32_t area, uint32_t user_id, std::u16string_view password_hash,
                               bool may_see_all_rooms) {
  // Only the area 0 address carries the password hash. Another area sends the id and a level flag:
  // area 5 for user 42 without the right ends in "areaid=5&userid=42&level=0".
  if (area == 0)
    return common::GetWebURL(1) + u"?UserName=" + decimal(user_id) + u"&PWD=" + std::u16string(password_hash);
  return common::GetWebURL(11) + u"areaid=" + decimal(area) + u"&userid=" + decimal(user_id) +
         (may_see_all_rooms ? u"&level=1" : u"&level=0");
}

std::u16string SearchAddress(std::u16string_view text, std::u16string_view hint, bool may_see_all_rooms) {
  const std::u16string_view t = trim(text);
  // The hint is compared after trimming, so the untouched search box counts as no search even with
  // blanks around it.
  if (t.empty() || t == hint) return {};
  return common::GetWebURL(11) + u"roomid=" + URLEncodeUTF8(t) + (may_see_all_rooms ? u"&level=1" : u"&level=0");
}

bool IsServiceAddress(std::u16string_view address) {
  const std::u16string host = host_of(address);
  if (host.empty()) return false;
  const auto settings = platform::settings();
  for (const char* key :
       {"MainSiteHost", "RoomSiteHost", "WorkSiteHost", "LoginSiteHost", "PaySiteHost", "UpdateSiteHost"}) {
    const std::string value = settings->string("Sites", key);
    // The whole host is compared, port included, so a subdomain or a different port does not
    // match. Keys without a value are skipped.
    if (!value.empty() && common::AsciiLower(platform::from_utf8(value)) == host) return true;
  }
  return false;
}

// The order of the tests decides. The fixed addresses come first, then an area link, and only then
// the game test, so an address holding both "areaid=" and "game" is treated as an area.
RoomListDecision RoomListNavigation(std::u16string_view address, bool is_guest, uint32_t user_id,
                                    std::u16string_view password_hash) {
  using K = RoomListDecision::Kind;
  if (address == u"about:blank" || address == common::GetWebURL(2)) return {K::Load};
  if (address == common::GetWebURL(1) || address == common::GetWebURL(3)) return {K::Cancel};
  const std::u16string low = common::AsciiLower(address);
  if (const size_t at = low.find(u"areaid="); at != std::u16string::npos) {
    // Skips the 7 characters of "areaid=" and reads up to the next ampersand or the end:
    // "areaid=12&x=1" gives 12. A value that does not parse, or is below 1, cancels the
    // navigation.
    const size_t from = at + 7;
    const size_t amp = low.find(u'&', from);
    const auto area = ParseAccount(std::u16string_view(low).substr(from, amp == std::u16string::npos ? amp : amp - from));
    if (area && *area >= 1) return {K::ShowArea, *area};
    return {K::Cancel};
  }
  // Only the service's own game pages get the account; any other address
  // that merely names a game is shown as a page.
  if (low.find(u"game") == std::u16string::npos || !IsServiceAddress(address))
    return {K::ShowPage, 0, std::u16string(address)};
  if (is_guest) return {K::GuestRefused};
  return {K::ShowGame, 0, account_address(address, user_id, password_hash)};
}

PageDecision PageNavigation(std::u16string_view address) {
  // The length test also protects the substr(7) below, which throws when the address is shorter
  // than 7 characters.
  if (address == u"about:blank" || address.size() < 7) return {};
  const std::u16string_view rest = address.substr(7);
  const size_t amp = rest.find(u'&');
  if (amp == std::u16string_view::npos) return {};
  const auto id = ParseAccount(rest.substr(0, amp));
  if (!id) return {};
  const bool hidden = amp + 1 < rest.size() && rest[amp + 1] == u'1';
  return {false, static_cast<uint32_t>(*id), hidden};
}

std::u16string KickText(common::TKickType type) {
  const auto t = static_cast<int>(type);
  if (t >= 0 && t <= 6) return u"您被踢出房间";
  if (type == common::TKickType::ktUserMax) return u"您已被其他会员挤出房间，办理会员享受更多特权。";
  return {};
}

HallRooms::HallRooms(HallRoomsPorts ports) : ports_(std::move(ports)) {}

// Asks the engine afresh on each call, so nothing here goes stale after a change of account data.
// Without an engine port the value-initialised record comes back.
common::TUserInHallInfo HallRooms::Me() const {
  common::TUserInHallInfo me{};
  with_engine([&](engine::IClientEngine& e) { me = e.GetMyInHallInfo(); });
  return me;
}

bool HallRooms::IsGuest() const { return Me().UserLevel.raw() == 0; }

// Without a rights port the answer is no, and the addresses then carry level=0.
bool HallRooms::may_see_all_rooms(const common::TUserInHallInfo& me) const {
  return ports_.has_hall_right && ports_.has_hall_right(me, kAllRoomsHallRight);
}

std::function<bool(const common::TUserInHallInfo& me, int right)> HallRightsOf(
    const platform::Slot<TAuthorityManager>& rights) {
  // Captures the slot by reference, so the slot must outlive the returned function. The slot is
  // loaded at each call, which lets rights that arrive or are replaced later take effect.
  return [&rights](const common::TUserInHallInfo& me, int right) {
    const auto held = rights.load();
    return held && held->ChcekUserHallRoomAuthoriy(me, right);
  };
}

void HallRooms::InitHallCtrl(bool account_login, const LoginSettings& login) {
  ports_.view->ShowRoomListAddress(common::GetWebURL(2));
  ShowHallPage(0);
  // The pages are already requested at this point, so guest logins or a missing store only skip
  // the settings part.
  if (!account_login || !ports_.config) return;
  const uint32_t id = Me().UserID;
  auto store = ports_.config->load();
  if (!store) return;
  // A throw from the store skips the remaining settings steps and is logged; the hall itself stays
  // usable.
  try {
    store->LoadRoomConfig(id);
    common::TNetType net{};
    with_engine([&](engine::IClientEngine& e) { net = e.GetMyNetType(); });
    store->SetLastLoginUser(id, static_cast<int>(net));
    store->SetUserLoginConfig(id, login.remember, StoredPassword(login.password_hash, login.remember),
                              login.auto_login);
    store->GetDevIndex(id);
    store->GetAudioDevIndex(id);
  } catch (const std::exception& e) {
    WriteDailyLog(std::string("login settings not saved: ") + e.what());
  }
}

void HallRooms::ShowHallPage(int32_t area) {
  FDistrictID = area;
  const auto me = Me();
  ports_.view->ShowHallAddress(HallPageAddress(area, me.UserID, me.szPassword.str(), may_see_all_rooms(me)));
}

// Answers true only for Load. In the other cases the room list browser must stay where it is,
// because the target opens elsewhere or not at all.
bool HallRooms::RoomListNavigate(std::u16string_view address) {
  const auto me = Me();
  const auto d = RoomListNavigation(address, me.UserLevel.raw() == 0, me.UserID, me.szPassword.str());
  using K = RoomListDecision::Kind;
  switch (d.kind) {
    case K::Load:
      return true;
    case K::Cancel:
      break;
    case K::ShowArea:
      ShowHallPage(d.area);
      break;
    case K::ShowPage:
      ports_.view->ShowHallAddress(d.address);
      break;
    case K::ShowGame:
      ports_.view->ShowGameAddress(d.address);
      break;
    case K::GuestRefused:
      ports_.view->ShowMessage(kGuestNoGame);
      break;
  }
  return false;
}

bool HallRooms::PageNavigate(std::u16string_view address) {
  const PageDecision d = PageNavigation(address);
  if (d.load) return true;
  EnterRoom(d.room_id, d.hidden);
  return false;
}

void HallRooms::Search(std::u16string_view text) {
  const auto me = Me();
  const std::u16string address = SearchAddress(text, kSearchHint, may_see_all_rooms(me));
  if (!address.empty()) ports_.view->ShowHallAddress(address);
}

void HallRooms::EnterRoom(uint32_t room_id, bool hidden) {
  // Kept for OnRoomPassForm, which turns it into the online state once the engine has answered.
  FIsHide = hidden;
  if (FIsInRoom.load()) {
    // Asking for the current room again only brings its page to the front; no new login is
    // started.
    if (room_id == room_id_) {
      ports_.view->ActivateRoomPage();
      return;
    }
    LeaveRoom();
    // Must follow LeaveRoom, which sets the id to 0.
    room_id_ = room_id;
    ports_.view->ShowEnteringTip(true);
    with_engine([&](engine::IClientEngine& e) { e.GetRoomInfo(room_id); });
    return;
  }
  // The window is created once, at the first entry. The flag also tells ShowMicOption and
  // OnDownloadFinished that there is a window to talk to.
  if (ports_.room_window && !room_window_made_) {
    ports_.room_window->EnsureCreated();
    room_window_made_ = true;
  }
  if (ports_.room_window) ports_.room_window->InitAVForm();
  room_id_ = room_id;
  ports_.view->ShowEnteringTip(true);
  with_engine([&](engine::IClientEngine& e) { e.GetRoomInfo(room_id); });
}

void HallRooms::OnRoomPassForm(bool need_pass) {
  const auto me = Me();
  const auto state = FIsHide ? common::TOnlineState::osHide : common::TOnlineState::osOnline;
  std::u16string room_pass;
  if (need_pass) {
    auto answer = ports_.dialogs ? ports_.dialogs->AskRoomPassword() : std::nullopt;
    // No answer means the dialog was cancelled or there are no dialogs: the connection is dropped
    // and the tip hidden. An empty password confirmed with OK is still an answer and goes on to
    // the login.
    if (!answer) {
      with_engine([](engine::IClientEngine& e) { e.DisconectTCP(); });
      ports_.view->ShowEnteringTip(false);
      return;
    }
    room_pass = std::u16string(trim(*answer));
  }
  // Guest here means user id 0, whereas IsGuest goes by user level 0.
  const uint8_t guest = me.UserID == 0 ? 1 : 0;
  with_engine([&](engine::IClientEngine& e) {
    e.LoginRoom(me.UserID, me.szPassword.str(), ports_.mac, room_pass, guest, false, state, true, true);
  });
}

void HallRooms::OnRoomLoginSuccess() {
  ports_.view->ShowEnteringTip(false);
  common::TRoomInfo room{};
  with_engine([&](engine::IClientEngine& e) { room = e.GetBaseRoomInfo(); });
  // The engine's id replaces the one asked for, so later comparisons in EnterRoom use the room
  // really entered.
  room_id_ = room.RoomID;
  const std::u16string name = room.RoomName.str();
  // An empty name would hide the button, so a blank room name is shown as a single space.
  ports_.view->SetRoomButton(trim(name).empty() ? std::u16string_view(u" ") : trim(name));
  if (ports_.room_window) ports_.room_window->RoomShown(name + u"(" + decimal(uint32_t{room.RoomID}) + u")");
  ports_.view->ActivateRoomPage();
  if (ports_.config) {
    ports_.config->call([](common::TUserConfigManager& store) {
      auto cfg = store.RoomConfig();
      cfg.AutoWelcome = false;
      store.SetRoomConfig(cfg);
    });
  }
}

void HallRooms::OnRoomLoginFailed(std::u16string error) {
  ports_.view->ShowEnteringTip(false);
  ports_.view->ShowMessage(error);
}

// The room window is called on both sides of the engine's logout, first while the room is still
// joined and then to clear up. The view and the state are reset after the try block, so an
// exception cannot leave the hall believing it is in a room.
void HallRooms::LeaveRoom() {
  try {
    if (ports_.room_window) ports_.room_window->BeforeLeave();
    with_engine([](engine::IClientEngine& e) { e.LogoutRoom(); });
    if (ports_.room_window) ports_.room_window->AfterLogout();
  } catch (...) {
    // Leaving goes on whatever the room window says.
  }
  ports_.view->ActivateHallPage();
  ports_.view->SetRoomButton(u"");
  FIsInRoom.store(false);
  room_id_ = 0;
  ports_.view->SetCaption(u"Ovra直播-" + decimal(Me().UserID));
}

void HallRooms::OnKick(common::TKickType type) {
  // The room is left for each kind of kick, including those without a text.
  LeaveRoom();
  const std::u16string text = KickText(type);
  if (!text.empty()) ports_.view->ShowMessage(text);
}

void HallRooms::OnSystemMessage(std::u16string text) {
  if (ports_.dialogs) ports_.dialogs->ShowSystemMessage(text);
}

void HallRooms::OnDownloadFinished(int32_t mission_id) {
  const TResType kind = ports_.mission_kind ? ports_.mission_kind(mission_id) : TResType::rtNone;
  if (kind == TResType::rtGiftList) {
    std::u16string folder = ports_.user_data_folder.u16string();
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    // The downloaded list is tested before the copy, so a list that fails does not overwrite the
    // one in the gift folder.
    if (!common::TGiftManager::TestLoadGiftOnly(folder)) return;
    std::error_code ec;
    std::filesystem::copy_file(ports_.user_data_folder / "GiftList.txt", ports_.gift_folder / "GiftList.txt",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      WriteDailyLog("gift list not copied: " + ec.message());
      return;
    }
    // The list can come after the room was entered (a slow line, a busy
    // service): the room takes it up now, or its gift lines, which name
    // their gifts from it, would stay away until the next entry.
    if (ports_.room_window != nullptr && room_window_made_) ports_.room_window->GiftListArrived();
  } else if (kind == TResType::rtLecture) {
    if (ports_.room_window) ports_.room_window->LoadLectureImg();
  }
}

void HallRooms::logout_and_close() {
  with_engine([](engine::IClientEngine& e) { e.LogOutIM(); });
  ports_.view->CloseHall();
}

void HallRooms::Exit() {
  // The exit dialog may let another close click through while it is open; the flag makes that
  // second call return at once. The guard object clears it on each way out, exceptions included.
  if (exiting_) return;
  exiting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{exiting_};
  // Inside a room the first close only returns to the hall. LeaveRoom clears the room flag, so the
  // next close reaches the exit choice.
  if (FIsInRoom.load()) {
    LeaveRoom();
    return;
  }
  uint8_t by_query = 0;
  if (ports_.config) ports_.config->call([&](common::TUserConfigManager& s) { by_query = s.RoomConfig().ExitByQuery; });
  int state = by_query;
  // A stored 1 or 2 is taken as the choice without asking. Any other value, or no store, asks the
  // user; without dialogs the state is 0 and the hall stays open.
  if (by_query != 1 && by_query != 2) state = ports_.dialogs ? ports_.dialogs->AskExit(Me().UserID) : 0;
  if (state == 1) {
    logout_and_close();
  } else if (state == 2) {
    // Started by its own absolute path, whatever the working folder.
    if (ports_.restart) ports_.restart();
    logout_and_close();
  }
}

// Unlike Exit, this leaves the room and closes the hall in one go, without a question.
void HallRooms::TrayExit() {
  if (FIsInRoom.load()) LeaveRoom();
  logout_and_close();
}

void HallRooms::OpenHomePage() {
  if (ports_.open_external) ports_.open_external(common::GetWebURL(0));
}

void HallRooms::OpenLianghao() {
  if (ports_.open_external) ports_.open_external(common::GetWebURL(21));
}

void HallRooms::OpenRecharge() {
  const auto me = Me();
  // Level 0 accounts get no recharge page; for the others the address carries the id and the
  // password hash.
  if (me.UserLevel.raw() == 0 || !ports_.open_external) return;
  ports_.open_external(common::GetWebURL(18) + u"?&userId=" + decimal(me.UserID) + u"&UserPass=" +
                       me.szPassword.str());
}

void HallRooms::OpenMyRooms() { ports_.view->ShowMyRoomsAddress(common::GetWebURL(10) + decimal(Me().UserID)); }

}  // namespace client
