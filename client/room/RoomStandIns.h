#pragma once

// Stand-ins for the pieces of the room that are not built yet. Each does the
// least that lets the room be used and seen: the README lists them, and none
// is the piece itself.
//   chat centre   private and to-me views side by side over the public one;
//                 ClearView clears them, nothing else
//   link actions  a daily-log line per link event (kind, link id); nothing sent
//   chat sender, mic views, sub-windows: nothing
//   announcement  the room title as a plain-text label
//   room options  scroll and automatic clear on, no automatic welcome

#include <QLabel>
#include <QPointer>
#include <QSplitter>

#include "client/room/ChatView.h"
#include "client/room/RoomPorts.h"

namespace client::room {

class SplitChatCentre final : public QSplitter, public ChatCentre {
 public:
  explicit SplitChatCentre(QWidget* parent = nullptr);
  IChatViewPort& PublicView() override { return *public_; }
  IChatViewPort& PrivateView() override { return *private_; }
  IChatViewPort& ToMeView() override { return *to_me_; }
  void ClearView() override;

  ChatView* public_view() const { return public_; }
  ChatView* private_view() const { return private_; }
  ChatView* to_me_view() const { return to_me_; }

 private:
  ChatView* public_;
  ChatView* private_;
  ChatView* to_me_;
};

class LoggingLinkActions final : public LinkActions {
 public:
  void OnLink(const LinkEvent& event) override;
};

class NoChatSender final : public ChatSender {};
class NoMicViews final : public MicViews {};
class NoRoomWindows final : public RoomWindows {};

class TitleLabel final : public QLabel, public Announcement {
 public:
  explicit TitleLabel(QWidget* parent = nullptr);
  void ShowTitle(std::u16string_view title) override;
};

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
