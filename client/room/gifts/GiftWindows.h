#pragma once

// The free-standing gift windows: the gift window ("赠送礼物": the gift
// panel's icons, a left press gives at once) and the runway window
// ("赠言礼物": flying gifts with a dedication). Neither is offered to the
// user today; the room opens them through its operations. Both show the
// gift panel's hover hint with the share in "点". Top-level windows without
// owner. User-interface thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/MemoryRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabBar;

namespace client {
class PictureList;
}

namespace client::room {

class GiftHintWindow;
using GiftCatalogue = std::vector<common::TGiftInfo>;

// The icons both windows show: 62 × 62 cells of the catalogue's pictures.
class GiftIconView;

// The height the hint goes below the pointer: the cursor picture's (20
// when the cursor has none).
int CursorPictureHeight();

class GiftWindow final : public QWidget {
 public:
  static constexpr int kWidth = 520;

  explicit GiftWindow(QWidget* parent = nullptr);
  ~GiftWindow() override;

  void InitGive(uint32_t user_id, std::u16string_view nick, std::shared_ptr<const GiftCatalogue> gifts,
                const PictureList* pictures, const QString& folder);
  void AppendUser(uint32_t id, std::u16string_view nick, bool is_add);
  void DeleteUser(uint32_t id);
  void ClearView();
  // A left press on the icon at `row` (the view's selection).
  void PressIcon(int row);
  // The hover step over the icon view.
  void HoverAt(const QPoint& at, const QPoint& global);
  void HideHint();

  std::function<void(uint32_t receiver, int32_t gift_id, int32_t count, std::u16string_view word, bool hide)>
      OnGiveGift;
  std::function<int64_t(int64_t price)> OnGetBuyCount;

  QTabBar* tabs() const { return tabs_; }
  QListWidget* view() const;
  QComboBox* receivers() const { return receivers_; }
  QComboBox* quantity() const { return quantity_; }
  QLineEdit* price() const { return price_; }
  GiftHintWindow* hint() const { return hint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillGroup(int group);
  void SyncReceivers();

  QTabBar* tabs_ = nullptr;
  GiftIconView* icons_ = nullptr;
  QComboBox* receivers_ = nullptr;
  QComboBox* quantity_ = nullptr;
  QLineEdit* price_ = nullptr;
  GiftHintWindow* hint_ = nullptr;
  uint32_t user_id_ = 0;
  std::u16string nick_;
  QString folder_;
  std::shared_ptr<const GiftCatalogue> gifts_;
  const PictureList* pictures_ = nullptr;
  std::vector<std::pair<uint32_t, std::u16string>> users_;
  int selected_user_ = -1;
  int hovered_ = -1;
  int last_given_ = -1;
  bool syncing_ = false;
};

class RunwayGiftWindow final : public QWidget {
 public:
  explicit RunwayGiftWindow(QWidget* parent = nullptr);
  ~RunwayGiftWindow() override;

  // Once: the gifts marked to fly, without fireworks.
  void InitGiftList(const QString& folder, std::shared_ptr<const GiftCatalogue> gifts, const PictureList* pictures);
  void AddUser(uint32_t id, std::u16string_view nick, bool is_add);
  void DeleteUser(uint32_t id);
  // "确定": sends and closes, or does nothing.
  void Confirm();
  void HoverAt(const QPoint& at, const QPoint& global);
  void HideHint();

  std::function<void(uint32_t receiver, int32_t gift_id, int32_t count, std::u16string_view word, bool hide)>
      OnSendGift;
  std::function<int64_t(int64_t price)> OnGetBuyCount;

  QListWidget* view() const;
  QComboBox* receivers() const { return receivers_; }
  QComboBox* quantity() const { return quantity_; }
  QLineEdit* word() const { return word_; }
  QCheckBox* hide_box() const { return hide_; }
  GiftHintWindow* hint() const { return hint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  GiftIconView* icons_ = nullptr;
  QComboBox* receivers_ = nullptr;
  QComboBox* quantity_ = nullptr;
  QLineEdit* word_ = nullptr;
  QCheckBox* hide_ = nullptr;
  GiftHintWindow* hint_ = nullptr;
  QString folder_;
  std::shared_ptr<const GiftCatalogue> gifts_;
  std::vector<uint32_t> ids_;
  int hovered_ = -1;
};

}  // namespace client::room
