#pragma once

// The ports of the room's chat actions (RoomChatActions) beyond the room's
// own (RoomPorts.h): the windows it posts to, the desktop, and the pieces
// that open from the chat (user menu, emoticon picker, quick replies, the
// horn and notice dialogs). Called on the user-interface thread only. A
// port the room does not set (tests that need only part of the room) keeps
// its no-op default.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "client/room/RoomPorts.h"
#include "platform/Messages.h"

namespace client::room {

// The hall window: a room link asks it to enter another room.
class HallPort {
 public:
  virtual void PostEnterRoom(uint32_t room_id) = 0;

 protected:
  ~HallPort() = default;
};

// The room window's own queue: a user link locates the user in the member
// list once the view's click callback has returned.
class RoomQueuePort {
 public:
  virtual void PostLocateUser(uint32_t user_id) = 0;

 protected:
  ~RoomQueuePort() = default;
};

// Both as window messages: 2027 to the hall (wParam the room id, lParam 0:
// not hidden) and 2024 to the room window (wParam the user id). The hall's
// handle is read at each post (the hall registers after the room is wired).
class WindowMessagePosts final : public HallPort, public RoomQueuePort {
 public:
  static constexpr uint32_t kEnterRoom = 2027;
  static constexpr uint32_t kLocateUser = 2024;

  WindowMessagePosts(std::function<platform::WindowHandle()> hall, platform::WindowHandle room)
      : hall_(std::move(hall)), room_(room) {}
  void PostEnterRoom(uint32_t room_id) override;
  void PostLocateUser(uint32_t user_id) override;

 private:
  std::function<platform::WindowHandle()> hall_;
  platform::WindowHandle room_;
};

// Opens a folder in the desktop's file manager.
class DesktopOpener {
 public:
  virtual void OpenFolder(const std::filesystem::path& folder) = 0;
  // The desktop's viewer opens a file (a snapshot).
  virtual void OpenFile(const std::filesystem::path& file) = 0;

 protected:
  ~DesktopOpener() = default;
};

// The room's user menu at a screen point, with that user as its target.
class UserMenu {
 public:
  virtual void Popup(uint32_t /*user_id*/, ScreenPoint /*at*/) {}

 protected:
  ~UserMenu() = default;
};

// Which input the emoticon picker serves.
enum class EmotionWindow : uint8_t { Chat = 0, Notice = 1, Horn = 2 };

// The emoticon picker: made once on first use, with its picks going to the
// actions' Do...InsertEmotion and its group check to DoCheckEmotionLevel.
class EmotionPicker {
 public:
  virtual ScreenSize Size() const { return {465, 238}; }
  virtual void Show(EmotionWindow /*type*/, ScreenPoint /*top_left*/) {}

 protected:
  ~EmotionPicker() = default;
};

// The quick-reply window: made once, its choice going to DoSendQuickMsg.
class QuickReplyWindow {
 public:
  virtual ScreenSize Size() const { return {}; }
  virtual void Show(ScreenPoint /*top_left*/) {}

 protected:
  ~QuickReplyWindow() = default;
};

// The horn and notice dialogs' inputs, when the dialog exists.
class DialogInput {
 public:
  virtual bool InsertEmotion(std::u16string_view /*file*/) { return false; }
  // Where the picker is anchored (the dialog's font bar); none while the
  // dialog does not exist.
  virtual std::optional<PickerAnchor> EmotionAnchor() const { return std::nullopt; }

 protected:
  ~DialogInput() = default;
};

// The notice dialog, opened by the chat centre's broadcast button.
class NoticeDialog : public DialogInput {
 public:
  virtual void Show() {}

 protected:
  ~NoticeDialog() = default;
};

struct ChatActionPorts {
  HallPort* hall = nullptr;
  RoomQueuePort* room_queue = nullptr;
  DesktopOpener* desktop = nullptr;
  UserMenu* user_menu = nullptr;
  EmotionPicker* emotion_picker = nullptr;
  QuickReplyWindow* quick_reply = nullptr;
  DialogInput* horn_dialog = nullptr;
  NoticeDialog* notice_dialog = nullptr;
  // The red-envelope and app links go to the gift side.
  LinkActions* gift_links = nullptr;
};

}  // namespace client::room
