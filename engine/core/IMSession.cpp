#include "engine/core/IMSession.h"

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "engine/core/ClientEngine.h"
#include "engine/core/HandlerInstaller.h"
#include "engine/wire/BodyReader.h"
#include "engine/wire/BodyWriter.h"
#include "engine/wire/Commands.h"

namespace engine {

namespace {

constexpr size_t kLoginIMSize = 284;
constexpr size_t kBindQQSize = 188;
constexpr size_t kQQLoginSize = 218;
constexpr size_t kLogoutIMSize = 12;
constexpr size_t kExchangeProxySize = 12;
constexpr size_t kChangePassSize = 140;
constexpr size_t kIMUserCountSize = 8;
constexpr size_t kGetProfileSize = 20;
constexpr size_t kSetProfileSize = 814;
constexpr size_t kGetIMProxySize = 4;
// The profile request's last field, a constant the service expects.
constexpr uint32_t kProfileRequestMark = 999999;
// A hall record's nick holds 21 units; a profile's nick goes in with 20.
constexpr size_t kRecordNickUnits = 20;
// The address text that stands for "no adapter": the user id goes instead.
constexpr std::u16string_view kNoAdapter = u"000000000000";

std::u16string decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The own id and session, as every IM body carries them.
struct Own {
  uint32_t id;
  uint32_t session;
};
Own own(const EngineContext& context) {
  return context.records.read([](const EngineRecords& r) {
    return Own{uint32_t{r.my_hall.UserID}, uint32_t{r.my_hall.UserSession}};
  });
}

// A profile from a profile answer (the offsets of the answer's table).
common::TUserPerfile read_profile(wire::BodyReader& r) {
  common::TUserPerfile p;
  p.UserID = r.u32(8);
  p.FaceIndex = r.u32(12);
  p.UserAge = static_cast<uint16_t>(DecimalOrZero(r.fixed_text(16, 10)));
  p.NickName = r.fixed_text(36, 20);
  p.Mood = r.fixed_text(76, 100);
  p.Birthday = r.f64(276);
  p.UserSex = r.fixed_text(284, 4);
  p.Animal = r.fixed_text(292, 4);
  p.Constellation = r.fixed_text(300, 12);
  p.Bloodtype = r.fixed_text(324, 4);
  p.Country = r.fixed_text(332, 50);
  p.State = r.fixed_text(432, 50);
  p.City = r.fixed_text(532, 50);
  p.SelfIntroduction = r.fixed_text(632, 100);
  return p;
}

void on_im_proxy_ans(EngineContext& context, wire::BodyReader r) {
  const uint32_t ip1 = r.u32(4), ip2 = r.u32(10), ip3 = r.u32(16);
  const uint16_t port1 = r.u16(8), port2 = r.u16(14), port3 = r.u16(20);
  context.hall_sink.call(
      [&](IClientHallViewSink& s) { s.GetIMProxyAns(ip1, ip2, ip3, port1, port2, port3); });
}

void on_login_im_ans(EngineContext& context, wire::BodyReader r) {
  const uint8_t result = r.u8(4);
  if (result != 0) {
    const std::u16string text(IMLoginErrorText(result));
    context.hall_sink.call([&](IClientHallViewSink& s) { s.IMLoginFailed(text.c_str()); });
    return;
  }
  const auto record = r.record<common::TUserInHallInfo>(5);
  context.records.write([&](EngineRecords& rec) { rec.my_hall = record; });
  const uint8_t net_type = r.u8(273);
  const uint32_t version = r.u32(274);
  const uint8_t max_clients = r.u8(280);
  // A terminated copy: the body's text may end without its zero.
  const std::u16string url = r.text(wire::TextForm::ZeroTerminated, 281);
  context.hall_sink.call(
      [&](IClientHallViewSink& s) { s.IMLoginSuccess(net_type, version, url.c_str(), max_clients); });
}

void on_shake_hands_ans(EngineContext& context, wire::BodyReader r) {
  const int32_t count = r.i32(8);
  context.hall_sink.call([&](IClientHallViewSink& s) { s.ShowIMUserCount(count); });
}

void on_relogin(EngineContext& context, MessageHandler& handler, wire::BodyReader r) {
  if (r.u32(4) != own(context).id) return;
  handler.with_state([](MessageHandler::RoomState& s) { s.stop_im_shake_hands = true; });
  context.hall_sink.call([](IClientHallViewSink& s) { s.ReLoginIM(); });
}

void on_bind_qq_ans(EngineContext& context, wire::BodyReader r) {
  const uint32_t user_id = r.u32(4);
  if (user_id == 0) return;
  const std::u16string pass = r.fixed_text(8, 33);
  context.hall_sink.call([&](IClientHallViewSink& s) { s.QQBindSuccess(user_id, pass.c_str()); });
}

void on_system_msg(EngineContext& context, wire::BodyReader r) {
  // The hall reads the text up to its first zero: trim what it will see.
  std::u16string text = r.text(wire::TextForm::Len32, 4);
  text = TrimBlanks(text.substr(0, text.find(u'\0')));
  context.hall_sink.call([&](IClientHallViewSink& s) { s.ShowSysteMsg(text.c_str()); });
}

void on_change_pass_ans(EngineContext& context, wire::BodyReader r) {
  const bool result = r.boolean(68);
  if (result) {
    const std::u16string pass = r.fixed_text(4, 32);
    context.records.write([&](EngineRecords& rec) { rec.my_hall.szPassword = pass; });
  }
  context.hall_sink.call([&](IClientHallViewSink& s) { s.ShowSetUserPassResult(result); });
}

void on_get_profile_ans(EngineContext& context, wire::BodyReader r) {
  const uint32_t requester = r.u32(4);
  const common::TUserPerfile profile = read_profile(r);
  if (profile.UserID == requester) {
    context.records.write([&](EngineRecords& rec) {
      rec.my_profile = profile;
      rec.new_profile = profile;
    });
    context.hall_sink.call([](IClientHallViewSink& s) { s.ShowMyUserPerfile(); });
    return;
  }
  const auto user = context.records.find_user(profile.UserID);
  if (!user) return;
  const auto level = user->UserLevel.value_or(common::TUserLevel{});
  const auto star = user->State.ConsumeStar.value_or(common::TConsumeStar{});
  context.room_sink.call([&](IClientRoomViewSink& s) { s.ShowUserInfo(profile, level, star); });
}

void on_set_profile_ans(EngineContext& context, MessageHandler& handler, wire::BodyReader r) {
  const bool result = r.boolean(4);
  struct Outcome {
    bool changed;
    uint32_t face;
    std::u16string nick;
  };
  const Outcome outcome = context.records.write([&](EngineRecords& rec) {
    const bool changed = rec.new_profile.FaceIndex != rec.my_profile.FaceIndex ||
                         rec.new_profile.NickName != rec.my_profile.NickName;
    if (result) rec.my_profile = rec.new_profile;
    const auto face = static_cast<int32_t>(rec.my_profile.FaceIndex);
    const std::u16string_view nick = std::u16string_view(rec.my_profile.NickName).substr(0, kRecordNickUnits);
    rec.my_hall.nFaceIndex = face;
    rec.my_room.HeadImgIndex = face;
    rec.my_hall.szNickName = nick;
    rec.my_room.NickName = nick;
    return Outcome{changed, rec.my_profile.FaceIndex, rec.my_profile.NickName};
  });
  const bool in_room = handler.with_state([](const MessageHandler::RoomState& s) { return s.is_in_room; });
  if (result && outcome.changed && in_room) {
    handler.SendUpdateNickAndHead();
    context.room_sink.call([&](IClientRoomViewSink& s) {
      s.UpdateNickAndHead(static_cast<int32_t>(outcome.face), outcome.nick.c_str());
    });
  }
  context.hall_sink.call([&](IClientHallViewSink& s) { s.ShowChangeUserperfileTip(result); });
}

}  // namespace

std::u16string_view IMLoginErrorText(uint8_t code) {
  static constexpr std::array<std::u16string_view, 5> kTexts = {u"账号或密码错误！", u"您被禁止登录！",
                                                                u"已达到最大人数！", u"禁止游客登录！",
                                                                u"此账号已绑定其他电脑，暂时不能登录！"};
  if (code >= 1 && code <= kTexts.size()) return kTexts[code - 1];
  return {};
}

std::u16string TrimBlanks(std::u16string_view text) {
  return std::u16string(common::TrimBlanks(text));
}

std::u16string LoginAddress(int64_t id, std::u16string_view mac) {
  return mac == kNoAdapter ? decimal(id) : std::u16string(mac);
}

int32_t DecimalOrZero(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

void InstallIMHandlers(MessageHandler& handler, std::shared_ptr<EngineContext> context) {
  const HandlerInstaller install(handler, context);
  install(wire::CMD_GET_IM_PROXY_ANS, on_im_proxy_ans);
  install(wire::CMD_LOGIN_IM_ANS, on_login_im_ans);
  install(wire::CMD_IM_SHAKE_HANDS_ANS, on_shake_hands_ans);
  install(wire::CMD_RELOGIN_IM, on_relogin);
  install(wire::CMD_BIND_QQ_ANS, on_bind_qq_ans);
  install(wire::CMD_SYSTEM_MSG, on_system_msg);
  install(wire::CMD_CHANGE_USER_PASS_ANS, on_change_pass_ans);
  install(wire::CMD_GET_USER_PERFILE_ANS, on_get_profile_ans);
  install(wire::CMD_SET_USER_PERFILE_ANS, on_set_profile_ans);
  // The user count answer carries nothing the client shows.
  install(wire::CMD_GET_IM_USER_COUNT_ANS, [](EngineContext&, wire::BodyReader) {});
}

// ---------------------------------------------------------------- the IM slots

namespace {

// A body of `size` bytes with its id, filled in by `fill`, on the IM
// connection.
template <class Fill>
void send_im_body(ClientEngine& engine, size_t size, uint32_t id, Fill&& fill) {
  wire::BodyWriter b(size);
  b.u32(0, id);
  fill(b);
  if (auto bytes = b.finish()) engine.SendIMPack(*bytes);
}

}  // namespace

void ClientEngine::GetIMProxy() {
  send_im_body(*this, kGetIMProxySize, wire::CMD_GET_IM_PROXY, [](wire::BodyWriter&) {});
}

// The serial-number argument is not sent: the machine identifier goes in its
// place.
void ClientEngine::LoginIM(int32_t user_id, Text user_pass, Text mac, Text) {
  send_im_body(*this, kLoginIMSize, wire::CMD_LOGIN_IM, [&](wire::BodyWriter& b) {
    b.i32(4, user_id);
    b.fixed_text(110, 33, user_pass);
    b.fixed_text(176, 13, LoginAddress(user_id, mac));
    b.fixed_text(202, 41, GetMachineGUID());
  });
}

void ClientEngine::QQLoginIM(int32_t qq_id, Text qq_name, Text mac, Text) {
  send_im_body(*this, kQQLoginSize, wire::CMD_BIND_QQ, [&](wire::BodyWriter& b) {
    b.i32(4, qq_id);
    b.fixed_text(8, 51, qq_name);
    b.fixed_text(110, 13, LoginAddress(qq_id, mac));
    b.fixed_text(136, 41, GetMachineGUID());
  });
}

void ClientEngine::BindQQ(Text open_id, Text nick_name) {
  send_im_body(*this, kBindQQSize, wire::CMD_BIND_QQ, [&](wire::BodyWriter& b) {
    b.fixed_text(4, 41, open_id);
    b.fixed_text(86, 51, nick_name);
  });
}

void ClientEngine::LogOutIM() {
  const Own me = own(*context_);
  send_im_body(*this, kLogoutIMSize, wire::CMD_LOGOUT_IM, [&](wire::BodyWriter& b) {
    b.u32(4, me.id);
    b.u32(8, me.session);
  });
}

void ClientEngine::ExchageProxyIM() {
  const Own me = own(*context_);
  send_im_body(*this, kExchangeProxySize, wire::CMD_EXCHANGE_PROXY, [&](wire::BodyWriter& b) {
    b.u32(4, me.id);
    b.u32(8, 0);
  });
}

void ClientEngine::ChangeUserPass(Text old_pass, Text new_pass) {
  const Own me = own(*context_);
  send_im_body(*this, kChangePassSize, wire::CMD_CHANGE_USER_PASS, [&](wire::BodyWriter& b) {
    b.u32(4, me.id);
    b.u32(8, me.session);
    b.fixed_text(12, 32, old_pass);
    b.fixed_text(76, 32, new_pass);
  });
}

void ClientEngine::GetIMUserCount() {
  const Own me = own(*context_);
  send_im_body(*this, kIMUserCountSize, wire::CMD_GET_IM_USER_COUNT,
               [&](wire::BodyWriter& b) { b.u32(4, me.id); });
}

void ClientEngine::SendGetUserPerfile(uint32_t user_id) {
  const Own me = own(*context_);
  send_im_body(*this, kGetProfileSize, wire::CMD_GET_USER_PERFILE, [&](wire::BodyWriter& b) {
    b.u32(4, me.id);
    b.u32(8, user_id);
    b.u32(12, me.session);
    b.u32(16, kProfileRequestMark);
  });
}

void ClientEngine::SetUserPerfie(const common::TUserPerfile& p) {
  const Own me = own(*context_);
  if (p.UserID != me.id) return;
  send_im_body(*this, kSetProfileSize, wire::CMD_SET_USER_PERFILE, [&](wire::BodyWriter& b) {
    b.u32(4, me.id);
    b.u32(8, me.session);
    b.u32(12, p.FaceIndex);
    b.u16(16, p.UserAge);
    b.fixed_text(18, 20, p.NickName);
    b.fixed_text(58, 100, p.Mood);
    b.f64(258, p.Birthday);
    b.fixed_text(266, 4, p.UserSex);
    b.fixed_text(274, 4, p.Animal);
    b.fixed_text(282, 12, p.Constellation);
    b.fixed_text(306, 4, p.Bloodtype);
    b.fixed_text(314, 50, p.Country);
    b.fixed_text(414, 50, p.State);
    b.fixed_text(514, 50, p.City);
    b.fixed_text(614, 100, p.SelfIntroduction);
  });
  context_->records.write([&](EngineRecords& r) { r.new_profile = p; });
}

common::TUserPerfile ClientEngine::GetMyUserPerfile(uint32_t) {
  return context_->records.read([](const EngineRecords& r) {
    common::TUserPerfile copy = r.my_profile;
    // Before the first profile answer the hall's face is the one to show.
    if (copy.UserID == 0) copy.FaceIndex = static_cast<uint32_t>(int32_t{r.my_hall.nFaceIndex});
    return copy;
  });
}

}  // namespace engine
