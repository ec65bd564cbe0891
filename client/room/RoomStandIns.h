#pragma once

// Stand-ins for the pieces of the room that are not built yet. Each does the
// least that lets the room be used and seen: the README lists them, and none
// is the piece itself.
//   member list   plain-text "nick(id)" rows, filled when the initial list is
//                 complete, live after; LocationUser selects
//   mic views, sub-windows: nothing
//   room options  scroll and automatic clear on, no automatic welcome

#include <QListWidget>
#include <QPointer>
#include <map>

#include "client/room/ChatView.h"
#include "client/room/RoomPorts.h"

namespace client::room {

class PlainMemberList final : public QListWidget, public MemberList {
 public:
  explicit PlainMemberList(QWidget* parent = nullptr);
  void AddUser(const MemberRow& row) override;
  void UpdateUserInfo(const MemberUpdate& update) override;
  void DeleteUser(uint32_t user_id) override;
  void DeleteAllUser() override;
  void ShowUsers() override;
  void LocationUser(uint32_t user_id) override;
  void ResetMicOrder(std::span<const uint32_t> /*mic_users*/) override {}

 private:
  struct Member {
    std::u16string nick;
    bool visible = true;
    QListWidgetItem* item = nullptr;
  };
  void ShowRow(uint32_t id, Member& m);
  std::map<uint32_t, Member> members_;
  bool live_ = false;
};

class NoMicViews final : public MicViews {};
class NoRoomWindows final : public RoomWindows {};

class DefaultRoomOptions final : public RoomOptions {
 public:
  bool EnableScroll() const override { return true; }
  bool EnableClear() const override { return true; }
  AutoWelcome AutoWelcomeSetting() const override { return {}; }
};

// Asks for attention on the hall window while the program is not active.
class HallAttention final : public Attention {
 public:
  explicit HallAttention(QWidget* hall) : hall_(hall) {}
  void Alert() override;
  int alerts() const { return alerts_; }

 private:
  QPointer<QWidget> hall_;
  int alerts_ = 0;
};

}  // namespace client::room
