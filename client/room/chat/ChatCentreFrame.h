#pragma once

// The centre and right side of the room window: the mic area, the public,
// private and to-me chat views, the chat input with its target list and tool
// bar, the font panel, and on the right the announcement, the account strip,
// the app list and the gift panel's place. The frame owns the chat target
// list and turns the input into a send request (blank check, word filter);
// what a request does is the room's (OnSendChat).
//
// The chat views come from a factory, so the frame is built and tested with
// views that need no web engine. User-interface thread only.

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/room/chat/ChatInput.h"
#include "client/room/RoomController.h"
#include "client/room/RoomPorts.h"
#include "common/Records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QToolButton;

namespace client::room {

class AnnouncementFrame;
class AppItemDelegate;
class GiftPanel;
class FontBar;
class RichEditEx;

// One chat view: the widget the frame lays out and the port it appends to.
struct ChatViewParts {
  QWidget* widget = nullptr;
  IChatViewPort* port = nullptr;
};
using ChatViewFactory = std::function<ChatViewParts(ViewRole role, QWidget* parent)>;
// The web chat views of the program (ChatView) for every role.
ChatViewFactory WebChatViews();

// Public mic 1's receive frame, as the chat centre drives it.
class IRecvMicFrame {
 public:
  virtual QWidget* widget() = 0;
  virtual void SetMicId(uint8_t mic_id) = 0;
  // The video background, the open-mic and closed-mic pictures.
  virtual void SetPictures(const QString& video, const QString& mic, const QString& closed) = 0;
  // The user whose media the frame receives; 0 when none.
  virtual uint32_t SenderId() const = 0;
  virtual void StopReceive() = 0;
  virtual void EnableCloseButton(bool enabled) = 0;

 protected:
  ~IRecvMicFrame() = default;
};

// The own send frame, shown over the mic the own user went up on.
class ISendMicFrame {
 public:
  virtual QWidget* widget() = 0;
  virtual void SetMicId(uint8_t mic_id) = 0;
  virtual void SetPictures(const QString& video, const QString& mic, const QString& closed) = 0;
  virtual void StopSend() = 0;

 protected:
  ~ISendMicFrame() = default;
};

// The splitter between the public and the private views.
class CentreSplitter final : public QSplitter {
 public:
  using QSplitter::QSplitter;
  // Moves the handle as a drag does (the moved signal fires).
  void Drag(int pos) { moveSplitter(pos, 1); }
};

class ChatCentreFrame final : public QWidget, public ChatCentre, public Announcement {
 public:
  // The chat request: target id (0 everybody) and nick, "悄悄话", the two
  // automatic flags and the filtered text with picture tokens. Returns
  // whether the text went out; only then is the input cleared.
  using SendChatEvent = std::function<bool(uint32_t user_id_to, std::u16string_view nick_to, bool stealthily,
                                           bool auto_reply, bool auto_welcome, std::u16string_view text)>;

  static constexpr int kHoverIntervalMs = 250;
  static constexpr int kRightWidth = 240;
  static constexpr int kMicAreaHeight = 2 + 295;
  static constexpr int kToolBarHeight = 30;
  static constexpr int kInputHeight = 82;
  static constexpr int kAnnouncementHeight = 120;
  static constexpr int kAccountHeight = 56;
  static constexpr int kAppBarHeight = 22;
  static constexpr int kPrivateButtonsRight = 25;
  static constexpr int kPrivateButtonsTop = 8;

  explicit ChatCentreFrame(ChatViewFactory views, QWidget* parent = nullptr);
  ~ChatCentreFrame() override;

  // ChatCentre
  IChatViewPort& PublicView() override { return *public_.port; }
  IChatViewPort& PrivateView() override { return *private_.port; }
  IChatViewPort& ToMeView() override { return *to_me_.port; }
  // The full reset: views, announcement, input, target list, hover timer,
  // own sending and mic 1's receiving.
  void ClearView() override;
  void ShowMoney(int64_t money) override;
  void SetChatGiftTarget(uint32_t user_id, std::u16string_view nick, bool select) override {
    SetChatGiftObject(user_id, nick, select);
  }
  void RemoveTarget(uint32_t user_id) override { DeleteUser(user_id); }
  // The gift panel's receivers.
  void AppendGiftUser(uint32_t user_id, std::u16string_view nick, bool select) override;
  void RemoveGiftUser(uint32_t user_id) override;
  void ClearGiftPanel() override;
  ChatTarget CurrentTarget() const override;
  // A picked emoticon file into the input.
  bool InsertEmotion(std::u16string_view file) override;
  // The tool bar: its width and the centre of its area on the screen.
  std::optional<PickerAnchor> EmotionAnchor() const override;

  // Announcement: the engine's room title scrolls in the announcement.
  void ShowTitle(std::u16string_view title) override;

  // Lays out the mic area with its pictures and starts the hover timer.
  void SetViewStyle(int type, const QString& video_picture, int width, const QString& mic_picture,
                    const QString& closed_picture);
  // Before every room entry: the hover timer runs again (a reset stopped it).
  void RoomEntered();
  // The app list's icon spacing.
  void SetPosation();
  void SetSendFramePos(int index);
  void SetChatGiftObject(uint32_t user_id, std::u16string_view nick, bool is_add);
  void DeleteUser(uint32_t user_id);
  void CloseReceiver(uint32_t user_id);

  // The send button and Enter.
  void SendMessageText();

  // The word filter (the room's global list); null: none.
  void SetFilters(std::shared_ptr<const std::vector<std::u16string>> filters) { filters_ = std::move(filters); }
  // The folder emoticon tokens of the input are looked up in.
  void SetEmotionFolder(const QString& folder);
  // Shows the stored chat font in the font bar and the input, firing nothing.
  void InitFont(const common::TSysFontStyle& style);
  // Where the hover timer reads the cursor (global coordinates).
  void SetCursorSource(std::function<QPoint()> cursor) { cursor_ = std::move(cursor); }
  QPoint CursorPos() const { return cursor_(); }
  // Swaps in the real mic frames (the frame does not own them: they are its
  // children or someone else's).
  void SetMicFrames(IRecvMicFrame* mic1, ISendMicFrame* send);

  // Events.
  void SetOnSendChat(SendChatEvent handler) { on_send_chat_ = std::move(handler); }
  void SetOnChangeFont(std::function<void(const common::TSysFontStyle&)> handler) {
    on_change_font_ = std::move(handler);
  }
  void SetOnSendAccalim(std::function<void(uint32_t)> handler) { on_send_accalim_ = std::move(handler); }
  void SetOnShowTip(std::function<void(std::u16string_view)> handler) { on_show_tip_ = std::move(handler); }
  void SetOnPopuClearHtmlMenu(std::function<void()> handler) { on_clear_menu_ = std::move(handler); }
  // The emoticon button (window type 0, the chat input).
  void SetOnShowEmotionForm(std::function<void(int)> handler) { on_show_emotion_ = std::move(handler); }
  // The broadcast button (the room tells a non-manager he may not).
  void SetOnShowRoomNotice(std::function<void()> handler) { on_room_notice_ = std::move(handler); }
  // The quick-reply button, with the cursor (global coordinates).
  void SetOnShowQuickReply(std::function<void(QPoint)> handler) { on_quick_reply_ = std::move(handler); }
  // An app of the app list double-clicked (its id, item id 0).
  void SetOnOpenApp(std::function<void(int32_t app_id, int32_t item_id)> handler) {
    on_open_app_ = std::move(handler);
  }
  // The app list: one item per app (name, icon by the app's index).
  struct AppItem {
    int32_t id = 0;
    QString name;
    QPixmap icon;
  };
  void LoadAppList(const std::vector<AppItem>& apps);

  // The hover timer's step: the private panel's buttons follow the cursor.
  void CheckHover();

  // Parts, by their roles.
  QWidget* view_widget(ViewRole role) const;
  IChatViewPort* view_port(ViewRole role) const;
  // The parts of a view of the frame's own (none for the horn, the room's).
  const ChatViewParts* PartsOf(ViewRole role) const;
  AnnouncementFrame* announcement() const { return announcement_; }
  RichEditEx* edtChat() const { return input_; }
  FontBar* frameFont() const { return font_bar_; }
  QWidget* pnlFont() const { return font_panel_; }
  QWidget* pnlPrivate() const { return private_panel_; }
  QWidget* pnlPriveteBtn() const { return private_buttons_; }
  QWidget* pnlPublic() const { return public_panel_; }
  QWidget* pnlBottom() const { return bottom_; }
  QWidget* pnlToolbg() const { return tool_bar_; }
  CentreSplitter* splitter() const { return splitter_; }
  QComboBox* cmbUserNickTo() const { return targets_box_; }
  QCheckBox* cbPrivate() const { return private_check_; }
  QPushButton* btnSend() const { return send_; }
  QToolButton* btnFont() const { return font_button_; }
  QToolButton* btnEmotion() const { return emotion_; }
  QToolButton* btnZan() const { return cheer_; }
  QToolButton* btnClear() const { return clear_menu_; }
  QToolButton* btnRoomNotice() const { return room_notice_; }
  QToolButton* btnQuickReply() const { return quick_reply_; }
  QToolButton* btnToMeMsg() const { return to_me_toggle_; }
  QToolButton* btnClearPrivate() const { return clear_private_; }
  QPushButton* btnRecharge() const { return recharge_; }
  QPushButton* btnMyAccount() const { return my_account_; }
  QPushButton* btnSettings() const { return settings_; }
  QLabel* lblUserMoney() const { return money_; }
  QListView* lvApp() const { return apps_; }
  AppItemDelegate* app_delegate() const { return app_delegate_; }
  QWidget* pnlApp() const { return app_panel_; }
  // The left part: mic area, views and input, without the right column.
  QWidget* pnlCenter() const { return centre_; }
  GiftPanel* Giftpanel() const { return gift_panel_; }
  const ChatTargetList& targets() const { return targets_; }
  uint32_t target_id() const { return targets_.target_id(); }
  double splitter_share() const { return share_; }
  bool hover_running() const { return hover_.isActive(); }
  IRecvMicFrame& mic1() const { return *mic1_; }
  ISendMicFrame& send_frame() const { return *send_frame_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The hover timer runs only while the frame is shown.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildCentre(const ChatViewFactory& views);
  void BuildBottom();
  void BuildRight();
  void Layout();
  void LayoutCentreViews();
  void SplitterMoved();
  void ShowTargets();
  void ToggleFontPanel();
  void PlaceFontPanel();
  void ShowToMe(bool to_me);
  void MoneyHover(bool inside);
  void Tip(std::u16string_view tip);

  // The three views (children of their panels).
  ChatViewParts public_;
  ChatViewParts private_;
  ChatViewParts to_me_;

  QWidget* centre_ = nullptr;
  QWidget* mic_area_ = nullptr;
  CentreSplitter* splitter_ = nullptr;
  QWidget* public_panel_ = nullptr;
  QWidget* private_panel_ = nullptr;
  QWidget* private_buttons_ = nullptr;
  QToolButton* clear_private_ = nullptr;
  QToolButton* to_me_toggle_ = nullptr;
  QWidget* font_panel_ = nullptr;
  FontBar* font_bar_ = nullptr;
  QWidget* bottom_ = nullptr;
  QWidget* tool_bar_ = nullptr;
  QToolButton* font_button_ = nullptr;
  QToolButton* emotion_ = nullptr;
  QToolButton* cheer_ = nullptr;
  QToolButton* clear_menu_ = nullptr;
  QToolButton* room_notice_ = nullptr;
  QComboBox* targets_box_ = nullptr;
  QWidget* input_area_ = nullptr;
  RichEditEx* input_ = nullptr;
  QPushButton* send_ = nullptr;
  QCheckBox* private_check_ = nullptr;
  QToolButton* quick_reply_ = nullptr;

  QWidget* right_ = nullptr;
  AnnouncementFrame* announcement_ = nullptr;
  QWidget* account_ = nullptr;
  QLabel* money_caption_ = nullptr;
  QLabel* money_ = nullptr;
  QLabel* level_image_ = nullptr;
  QPushButton* recharge_ = nullptr;
  QPushButton* my_account_ = nullptr;
  QPushButton* settings_ = nullptr;
  QWidget* app_panel_ = nullptr;
  QListView* apps_ = nullptr;
  QStandardItemModel* app_model_ = nullptr;
  AppItemDelegate* app_delegate_ = nullptr;
  GiftPanel* gift_panel_ = nullptr;

  IRecvMicFrame* mic1_ = nullptr;
  ISendMicFrame* send_frame_ = nullptr;
  int send_index_ = 0;

  ChatTargetList targets_;
  std::shared_ptr<const std::vector<std::u16string>> filters_;
  double share_ = 0.5;
  QTimer hover_;
  bool hover_wanted_ = false;  // started by the room, not stopped since
  void StartHover();
  std::function<QPoint()> cursor_;

  SendChatEvent on_send_chat_;
  std::function<void(const common::TSysFontStyle&)> on_change_font_;
  std::function<void(uint32_t)> on_send_accalim_;
  std::function<void(std::u16string_view)> on_show_tip_;
  std::function<void()> on_clear_menu_;
  std::function<void(int)> on_show_emotion_;
  std::function<void()> on_room_notice_;
  std::function<void(QPoint)> on_quick_reply_;
  std::function<void(int32_t, int32_t)> on_open_app_;
};

}  // namespace client::room
