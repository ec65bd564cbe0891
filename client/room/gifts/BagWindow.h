#pragma once

// The bag ("道具"): votes (gift 777) the user gives to other users of the
// room. Receivers come from the room as users are chosen; the quantity is
// typed or taken from the presets; "赠送" raises OnSendVoice and the window
// stays open. A top-level window without owner, dragged by its strip.
// User-interface thread only.

#include <QWidget>
#include <functional>

#include "client/room/gifts/BagModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace client::room {

class BagWindow final : public QWidget {
 public:
  explicit BagWindow(const common::TGiftList* gifts, QWidget* parent = nullptr);

  void SetInfo(uint8_t kind);
  void SetVoiceInfo(int32_t count);
  void AddUser(uint32_t id, std::u16string_view nick, bool is_add);
  void DeleteUser(uint32_t id);
  void ClearView();
  // "赠送".
  void Send();
  // The preset list shown and focused; a click copies its number.
  void ShowPresets();
  void PickPreset(int row);

  std::function<void(uint32_t receiver, int32_t count)> OnSendVoice;
  std::function<void(uint32_t receiver, int32_t count)> OnSendCashWawa;

  const BagModel& model() const { return model_; }
  QComboBox* users() const { return users_; }
  QLineEdit* quantity() const { return quantity_; }
  QListWidget* presets() const { return presets_; }
  QLabel* name_label() const { return name_; }
  QLabel* price_label() const { return price_; }
  QLabel* count_label() const { return count_; }
  QPushButton* send_button() const { return send_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncUsers();
  void ShowTexts();

  BagModel model_;
  QWidget* strip_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* count_ = nullptr;
  QComboBox* users_ = nullptr;
  QLineEdit* quantity_ = nullptr;
  QPushButton* preset_button_ = nullptr;
  QListWidget* presets_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* close_ = nullptr;
  bool syncing_ = false;
};

}  // namespace client::room
