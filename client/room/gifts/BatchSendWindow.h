#pragma once

// The batch window ("群刷"): one gift, in one quantity, to many users of the
// room at once (at most 200), with quick selections by class. Rows are
// rebuilt from a copy of the room's users at every ShowUsers; "确定" checks
// in order and raises OnBatchSend with the 200-slot id array. Refusals are
// the engine's tips or message boxes. User-interface thread only.

#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <span>

#include "client/room/gifts/BatchGiftModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStandardItemModel;
class QTreeView;

namespace client {
class FrameList;
}

namespace client::room {

using GiftCatalogue = std::vector<common::TGiftInfo>;

// Row colours (blue-green-red numbers as the service's skins give them).
inline constexpr uint32_t kBatchSelectedBgr = 16761197;
inline constexpr uint32_t kBatchEvenBgr = 16642787;
inline constexpr uint32_t kBatchOddBgr = 16640981;

class BatchSendWindow final : public QWidget {
 public:
  struct Deps {
    std::function<std::vector<common::TUserInRoomInfo>()> users;  // a copy of the room's users
    BatchGiftModel::IsRobot is_robot;
    BatchGiftModel::OrderOf order;
    std::function<void(std::u16string_view)> show_tip;  // the engine's tips
    std::function<void(const QString&)> show_box;       // a message box ("信息提示")
    const FrameList* level_icons = nullptr;             // by user level
    const FrameList* manager_icons = nullptr;           // by manager level
  };

  explicit BatchSendWindow(Deps deps, QWidget* parent = nullptr);
  ~BatchSendWindow() override;

  // The catalogue and gift folder (pictures "<folder><id>.bmp").
  void SetGifts(std::shared_ptr<const GiftCatalogue> gifts, const QString& folder);
  void SetUserList(uint32_t own_id) { own_id_ = own_id; }
  void ShowUsers();
  void DeleteUser(uint32_t id);
  void ClearView() {}
  // "确定".
  void Confirm();
  void Select(BatchSelection box);

  std::function<void(int32_t gift_id, int32_t count, int32_t user_count, std::span<const uint32_t> ids)> OnBatchSend;

  const BatchGiftModel& model() const { return model_; }
  QTreeView* list() const { return list_; }
  QComboBox* gift_type() const { return gift_type_; }
  QComboBox* gift_name() const { return gift_name_; }
  QComboBox* quantity() const { return quantity_; }
  QLabel* count_label() const { return count_; }
  QLabel* total_label() const { return total_; }
  QLabel* price_label() const { return price_; }
  QCheckBox* box(BatchSelection which) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillGifts(int group);
  void GiftChanged();
  void UpdateTotal();
  void SyncRows();
  const common::TGiftInfo* SelectedGift() const;

  Deps deps_;
  BatchGiftModel model_;
  uint32_t own_id_ = 0;
  std::shared_ptr<const GiftCatalogue> gifts_;
  std::vector<const common::TGiftInfo*> shown_gifts_;
  QString folder_;
  QComboBox* gift_type_ = nullptr;
  QComboBox* gift_name_ = nullptr;
  QComboBox* quantity_ = nullptr;
  QLabel* picture_ = nullptr;
  QLabel* gift_label_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* total_ = nullptr;
  QTreeView* list_ = nullptr;
  QStandardItemModel* rows_ = nullptr;
  std::array<QCheckBox*, 10> boxes_{};
};

}  // namespace client::room
