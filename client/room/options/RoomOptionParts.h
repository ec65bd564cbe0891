#pragma once

// The room's pickers, templates, options and pages, made and wired for one
// room window: the emoticon picker (on first use), the horn window and its
// header button, the seal picker, the quick replies, the option menus, the
// lecturer panel with its lookup, and the header and account buttons
// (收藏, 分享, 充值, 我的帐户). The room window hands its ports here and takes
// the ports these pieces implement. User-interface thread only.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "client/room/RoomActionPorts.h"
#include "client/room/RoomPorts.h"
#include "common/MemoryRecords.h"
#include "engine/include/ClientEngineInf.h"
#include "platform/Slot.h"

class QPushButton;
namespace common {
class TUserConfigManager;
}
namespace client {
class MyAccountWindow;
class TMsgEditManager;
class TSealManager;
struct TLectureJSON;
}

namespace client::room {

class ChatCentreFrame;
class EmotionForm;
class HornWindow;
class LectureLookup;
class LecturePanel;
class QuickReplyList;
class RoomChatActions;
class RoomOptionMenus;
class SealPicker;

// The service's pages the room opens in the program's own windows.
class WebPages {
 public:
  virtual void ShowWeb(const std::u16string& address, bool scroll_bars) = 0;
  // The account page of the own user (registered users only).
  virtual void ShowMyAccount(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id) = 0;

 protected:
  ~WebPages() = default;
};

// What the program gives the room's option pieces.
struct OptionSetup {
  // The per-user template store, asked at each use (null before login).
  std::function<std::shared_ptr<TMsgEditManager>()> templates;
  // The seal list, asked at each use.
  std::function<std::shared_ptr<TSealManager>()> seals;
  // The lecturer lookup (blocking HTTP; run on a worker here).
  std::function<TLectureJSON(uint32_t user_id)> lecture_info;
  std::filesystem::path mic_folder;  // "DefLecture.png"
  // The user's own browser (the recharge page).
  std::function<void(const std::u16string& address)> open_external;
  // The program's page windows; null: the share page goes to the browser
  // and "我的帐户" stays disabled.
  WebPages* web_pages = nullptr;
};

// The shell's web windows as the room's page port.
class ShellWebPages final : public WebPages {
 public:
  explicit ShellWebPages(QWidget* owner) : owner_(owner) {}
  void ShowWeb(const std::u16string& address, bool scroll_bars) override;
  void ShowMyAccount(uint32_t user_id, const std::u16string& password_hash, uint32_t room_id) override;

 private:
  QWidget* owner_;
  QPointer<MyAccountWindow> account_;
};

class RoomOptionParts {
 public:
  struct Deps {
    QWidget* room = nullptr;
    platform::Slot<engine::IClientEngine>* engine = nullptr;
    platform::Slot<common::TUserConfigManager>* config = nullptr;
    QString emotion_folder;
    ChatCentreFrame* centre = nullptr;
    IChatViewPort* horn = nullptr;
    // Runs work on the room's thread after what is queued now.
    std::function<void(std::function<void()>)> later;
    OptionSetup setup;
  };

  explicit RoomOptionParts(Deps deps);
  ~RoomOptionParts();

  // Ports for the room and its chat actions.
  RoomOptions* options() const;
  EmotionPicker* emotion_picker();
  QuickReplyWindow* quick_reply() const;
  DialogInput* horn_dialog() const;
  // The mic views as the room sees them: every call goes to `inner`, and a
  // change of the user on mic 1 asks for the lecturer.
  MicViews* WrapMics(MicViews* inner);

  // The chat actions the pickers report to (once they exist).
  void SetActions(RoomChatActions* actions) { actions_ = actions; }
  // Enables and binds the chat centre's emoticon, quick-reply, clear,
  // settings and account buttons.
  void WireCentre();
  // The marks of the options menu from the stored configuration.
  void RoomShown();

  // The room header's part: the lecturer panel and the 收藏 / 分享 buttons.
  QWidget* header_part() const { return header_; }
  QPushButton* btnSpeaker() const { return speaker_; }
  QPushButton* btnCollect() const { return collect_; }
  QPushButton* btnHompage() const { return homepage_; }
  LecturePanel* lecture_panel() const { return lecture_; }
  RoomOptionMenus* menus() const { return menus_.get(); }
  HornWindow* horn_window() const { return horn_window_; }
  QuickReplyList* quick_reply_list() const { return quick_; }
  EmotionForm* emotion_form() const { return emotion_form_; }
  SealPicker* seal_picker() const { return seal_; }

  // The horn window, prices asked again.
  void ShowHorn();
  // The seal picker for a member ("盖章").
  void ShowSealPicker(uint32_t user_id);
  void OpenRecharge();
  void OpenShare();
  void OpenMyAccount();
  // The user on mic 1 changed (0: nobody).
  void MicOneChanged(uint32_t user_id);

 private:
  class Emotion;
  class Mics;
  platform::RefPtr<engine::IClientEngine> engine() const;
  void ShowLecture(const TLectureJSON& info);

  Deps deps_;
  RoomChatActions* actions_ = nullptr;
  std::unique_ptr<RoomOptionMenus> menus_;
  std::unique_ptr<Emotion> emotion_;
  EmotionForm* emotion_form_ = nullptr;  // owned (top-level, freed here)
  HornWindow* horn_window_ = nullptr;    // likewise
  QuickReplyList* quick_ = nullptr;      // likewise
  SealPicker* seal_ = nullptr;           // likewise
  std::shared_ptr<TSealManager> seal_list_;
  uint32_t seal_target_ = 0;
  std::unique_ptr<ShellWebPages> own_pages_;
  QWidget* header_ = nullptr;
  LecturePanel* lecture_ = nullptr;
  QPushButton* collect_ = nullptr;
  QPushButton* homepage_ = nullptr;
  QPushButton* speaker_ = nullptr;
  std::unique_ptr<Mics> mics_;
  std::unique_ptr<LectureLookup> lookup_;
  std::filesystem::path lecture_photo_;
  uint32_t mic_one_ = 0;
};

}  // namespace client::room
