#pragma once

// The gift picker of the room's chat centre: the gifts of the service's gift
// list as icons on four group tabs ("热门" "友谊" "爱情" "豪华": tab i shows
// GroupID i + 1), a quantity (typed, or one of the fourteen presets), a
// receiver among the room's users, and "赠送". It never talks to the engine:
// gives go out through its events and the room checks and sends them. A
// hover hint shows the gift's name, price, share, affordable count,
// description and picture. User-interface thread only.
//
// A click on an icon selects it; Enter gives nothing: only "赠送" gives.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/room/gifts/GiftReceivers.h"
#include "common/MemoryRecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QStandardItemModel;
class QTabBar;
class QToolButton;

namespace client {
class PictureList;
}

namespace client::room {

class GiftHintWindow;

using GiftCatalogue = std::vector<common::TGiftInfo>;

class GiftPanel final : public QWidget {
 public:
  static constexpr int kBarHeight = 30;
  static constexpr int kTabHeight = 22;
  static constexpr int kGrid = 66;
  // The selection background behind the selected icon: this fill inside a
  // darker edge.
  static inline const QColor kSelectedFill = QColor(255, 228, 170);

  explicit GiftPanel(QWidget* parent = nullptr);
  ~GiftPanel() override;

  // The own user, the picture folder, the catalogue (in list order) and its
  // pictures (index = catalogue position; neither owned, both kept alive by
  // the caller while the panel shows them). An empty view selects the first
  // tab and shows group 1; a filled one is refreshed (late pictures show).
  void InitGive(uint32_t user_id, std::u16string_view nick, const QString& picture_folder,
                std::shared_ptr<const GiftCatalogue> gifts, const PictureList* pictures);
  void InitPage(int group);
  void AppendUser(uint32_t user_id, std::u16string_view nick, bool add);
  void DeleteUser(uint32_t user_id);
  void ClearView();
  void SetLockVisible(bool visible);

  // The width the bottom bar needs to show every control whole (the
  // receiver box with the placeholder's text, the lock counted as shown);
  // narrower, the receiver box gives up width first.
  int BarWidth() const;

  // The "赠送" button.
  void Give();

  // Events (the room window assigns them).
  std::function<void(uint32_t receiver, int32_t gift_id, int32_t count, std::u16string_view word, bool hide)>
      OnGiveGift;
  std::function<void(uint8_t type, bool hide, int32_t count, int32_t gift_id)> OnSendFire;
  std::function<int64_t(int64_t price)> OnGetBuyCount;
  std::function<void(std::u16string_view tip)> OnShowTip;

  // Parts, for the room and for tests.
  QTabBar* tabs() const { return tabs_; }
  QListView* view() const { return view_; }
  QComboBox* quantity() const { return quantity_; }
  QToolButton* preset_button() const { return preset_button_; }
  QListWidget* presets() const { return presets_; }
  QComboBox* receivers() const { return receivers_box_; }
  QCheckBox* secret() const { return secret_; }
  QToolButton* lock() const { return lock_; }
  QPushButton* give_button() const { return give_; }
  GiftHintWindow* hint() const { return hint_; }
  const GiftReceivers& receiver_list() const { return receivers_; }
  // The gift of the selected icon, or null.
  const common::TGiftInfo* SelectedGift() const;
  // The hover step at a point of the view's viewport (global: the pointer).
  void HoverAt(const QPoint& at, const QPoint& global);
  void HideHint();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();
  // The bar's widths: the controls but the receiver box, and that box whole.
  struct BarWidths {
    int fixed = 0;
    int receiver = 0;
    int give = 0;
  };
  BarWidths MeasureBar() const;
  void SyncReceivers();
  void ShowPresets();
  void PickPreset(int row);

  QTabBar* tabs_ = nullptr;
  QListView* view_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QListWidget* presets_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* quantity_label_ = nullptr;
  QComboBox* quantity_ = nullptr;
  QToolButton* preset_button_ = nullptr;
  QLabel* to_label_ = nullptr;
  QComboBox* receivers_box_ = nullptr;
  QCheckBox* secret_ = nullptr;
  QToolButton* lock_ = nullptr;
  QPushButton* give_ = nullptr;
  GiftHintWindow* hint_ = nullptr;

  uint32_t user_id_ = 0;
  std::u16string nick_;
  QString folder_;
  std::shared_ptr<const GiftCatalogue> gifts_;
  const PictureList* pictures_ = nullptr;
  GiftReceivers receivers_;
  int hovered_ = -1;    // catalogue index of the hovered icon
  int last_given_ = -1;  // catalogue index of the gift last given
  bool syncing_ = false;
};

}  // namespace client::room
