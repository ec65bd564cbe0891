#pragma once

// The hall's IClientHallViewSink: the engine calls it on its dispatch
// thread. Login callbacks go to HallLogin, which copies and posts; the
// others copy their arguments and post to the hall's rooms logic, except
// SetIsInRoom, which writes an atomic there.

#include <functional>

#include "client/shell/HallLogin.h"
#include "client/shell/HallRooms.h"
#include "engine/include/ClientHallViewSinkInf.h"

namespace client {

// What the hall does with the callbacks that have no logic of their own yet
// (the settings dialog's profile and password answers).
struct HallSinkExtras {
  std::function<void()> show_my_profile;
  std::function<void(bool ok)> profile_changed;
  std::function<void(bool ok)> password_changed;
};

class HallSink final : public platform::NotCounted<engine::IClientHallViewSink> {
 public:
  HallSink(HallLogin& login, HallRooms& rooms, std::function<bool(std::function<void()>)> post,
           HallSinkExtras extras = {})
      : login_(login), rooms_(rooms), post_(std::move(post)), extras_(std::move(extras)) {}

  void GetIMProxyAns(uint32_t ip1, uint32_t ip2, uint32_t ip3, uint16_t port1, uint16_t port2,
                     uint16_t port3) override {
    login_.GetIMProxyAns(ip1, ip2, ip3, port1, port2, port3);
  }
  void QQBindSuccess(uint32_t user_id, const char16_t* user_pass) override {
    login_.QQBindSuccess(user_id, user_pass);
  }
  void IMLoginSuccess(uint8_t net_type, uint32_t version, const char16_t* update_url,
                      uint8_t max_client) override {
    login_.IMLoginSuccess(net_type, version, update_url, max_client);
  }
  void ReLoginIM() override { login_.ReLoginIM(); }
  void IMLoginFailed(const char16_t* error_info) override { login_.IMLoginFailed(error_info); }

  void RoomLoginSuccess() override {
    post_([this] { rooms_.OnRoomLoginSuccess(); });
  }
  void RoomLoginFailed(const char16_t* error_info) override {
    post_([this, e = text(error_info)] { rooms_.OnRoomLoginFailed(e); });
  }
  void SetIsInRoom(bool is_in_room) override { rooms_.SetIsInRoom(is_in_room); }
  void ShowMyUserPerfile() override {
    if (extras_.show_my_profile) post_(extras_.show_my_profile);
  }
  void ShowChangeUserperfileTip(bool ok) override {
    if (extras_.profile_changed) post_([this, ok] { extras_.profile_changed(ok); });
  }
  void CloseRoomByKick(common::TKickType type) override {
    post_([this, type] { rooms_.OnKick(type); });
  }
  void ShowRoomPassForm(bool need_pass) override {
    post_([this, need_pass] { rooms_.OnRoomPassForm(need_pass); });
  }
  void ShowSetUserPassResult(bool result) override {
    if (extras_.password_changed) post_([this, result] { extras_.password_changed(result); });
  }
  void ShowNetDelay(uint32_t) override {}
  void ShowIMUserCount(int32_t) override {}
  void ShowSysteMsg(const char16_t* str) override {
    post_([this, s = text(str)] { rooms_.OnSystemMessage(s); });
  }

 private:
  static std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

  HallLogin& login_;
  HallRooms& rooms_;
  std::function<bool(std::function<void()>)> post_;
  HallSinkExtras extras_;
};

}  // namespace client
