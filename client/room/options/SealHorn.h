#pragma once

// Two room sub-windows that prepare a paid action: the seal picker ("盖章":
// a stamp shown on another user's row for some minutes, from four groups of
// seal pictures) and the horn window ("发送喇叭": a rich-text line for the
// area or the whole site). Both are made once by the room and reused.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "client/room/RoomActionPorts.h"
#include "common/MemoryRecords.h"
#include "platform/Slot.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace common {
class TUserConfigManager;
}
namespace client {
class HtmlItemView;
class TSealManager;
}

namespace client::room {

class FontBar;
class RichEditEx;

class SealPicker final : public QWidget {
 public:
  // `seals`: the seal list (loaded on first use; null: nothing is known).
  explicit SealPicker(TSealManager* seals, QWidget* parent = nullptr);

  // Clears the fields and loads the page of the selected group.
  void InitData();
  // The chosen seal's group and id ("确定"), for the room to send.
  std::function<void(int32_t group_id, int32_t seal_id)> OnSendSeal;

  // A pick reported by the page (also for tests).
  void SelectSeal(int32_t seal_id);
  void Confirm();
  const common::TSealItem& SealItem() const { return item_; }

  QTabBar* tabSeal() const { return tabs_; }
  HtmlItemView* wbvwx1() const { return view_; }
  QLineEdit* edtName() const { return name_; }
  QLineEdit* edtPrice() const { return price_; }
  QLineEdit* edtTime() const { return time_; }
  QPushButton* btnOk() const { return ok_; }

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LoadGroup();
  void ClearFields();

  TSealManager* seals_;
  bool loaded_ = false;
  common::TSealItem item_{};
  QTabBar* tabs_;
  HtmlItemView* view_;
  QLineEdit* name_;
  QLineEdit* price_;
  QLineEdit* time_;
  QPushButton* ok_;
};

class HornWindow final : public QWidget, public DialogInput {
 public:
  static constexpr uint8_t kSmallHorn = 7;
  static constexpr uint8_t kLargeHorn = 8;
  static constexpr int kMaxLength = 100;

  // `config`: where the horn font is kept (empty slot: the bar's default);
  // `emotion_folder`: where the input's picture tokens are found.
  HornWindow(platform::Slot<common::TUserConfigManager>* config, const QString& emotion_folder,
             QWidget* parent = nullptr);

  // Prices in coins, as the engine has them (asked at each show).
  void SetHornMoneyInfo(int32_t small_horn, int32_t large_horn);

  std::function<void(uint8_t info_type, bool with_room, const std::u16string& html)> OnSendHorn;
  std::function<void(EmotionWindow type)> OnShowEmotion;
  // Message boxes (caption "信息提示"); tests record them.
  std::function<void(const QString& text)> OnMessage;

  // DialogInput
  bool InsertEmotion(std::u16string_view file) override;
  std::optional<PickerAnchor> EmotionAnchor() const override;

  void Send();

  QRadioButton* rbSmall() const { return small_; }
  QRadioButton* rbLarge() const { return large_; }
  QLabel* lblShorn() const { return small_price_; }
  QLabel* lblLhorn() const { return large_price_; }
  FontBar* frameFont() const { return font_bar_; }
  RichEditEx* edtHorn() const { return edit_; }
  QCheckBox* cbRoomID() const { return room_; }
  QPushButton* btnSend() const { return send_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  platform::Slot<common::TUserConfigManager>* config_;
  QRadioButton* small_;
  QRadioButton* large_;
  QLabel* small_price_;
  QLabel* large_price_;
  FontBar* font_bar_;
  RichEditEx* edit_;
  QCheckBox* room_;
  QPushButton* send_;
};

}  // namespace client::room
