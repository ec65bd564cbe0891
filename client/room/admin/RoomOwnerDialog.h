#pragma once

// The room owner dialog ("室主功能"): the room's managers from the service's
// lookup (checked ones removed, a search by id or nickname), the four vice
// owners edited as ids and saved as one replacement, and the temporary
// managers present in the room (checked ones removed). Removals and the
// replacement leave through events.

#include <QAbstractListModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <array>
#include <functional>
#include <span>

#include "client/room/admin/AdminActions.h"
#include "client/room/admin/RoomOwnerModel.h"

class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;

namespace client::room::admin {

// Draws a manager row: its background by selection and parity, a check box,
// the id and the nickname.
class ManagerRowDelegate final : public QStyledItemDelegate {
 public:
  ManagerRowDelegate(bool temporary, QObject* parent) : QStyledItemDelegate(parent), temporary_(temporary) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool temporary_;
};

// One tab's rows straight from the owner model, without a widget item per
// row: a list of a few hundred thousand managers shows at once, and a check
// toggled repaints that row alone.
class ManagerRowsModel final : public QAbstractListModel {
 public:
  ManagerRowsModel(const RoomOwnerModel& model, RoomOwnerModel::Tab tab, QObject* parent)
      : QAbstractListModel(parent), model_(model), tab_(tab) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The rows were replaced (a load, a search).
  void Reload();
  // Row `row`'s check changed; all rows' when `row` is negative.
  void CheckChanged(int row);

 private:
  const RoomOwnerModel& model_;
  RoomOwnerModel::Tab tab_;
};

class RoomOwnerDialog final : public QDialog {
 public:
  explicit RoomOwnerDialog(AdminLookupPort* lookups, QWidget* parent = nullptr);

  // Before each show: the managers of the room from the service.
  void InitRoomMng(uint32_t room_id);
  // The temporary managers among the room's users.
  void InitRoomTempMng(const std::vector<common::TUserInRoomInfo>& users);

  // The buttons.
  void Delete(RoomOwnerModel::Tab tab);
  void CheckAll(RoomOwnerModel::Tab tab, bool checked);
  void Find();
  void Save();
  // A row pressed: its check toggles.
  void Toggle(RoomOwnerModel::Tab tab, int row);

  std::function<void(uint8_t level, std::span<const uint32_t> ids)> OnBatchDeleteMng;
  std::function<void(std::span<const uint32_t> del, std::span<const uint32_t> add)> OnBatchSetFRoomOwner;

  const RoomOwnerModel& model() const { return model_; }
  QTabWidget* tabs() const { return tabs_; }
  QListView* lvRoomMng() const { return managers_; }
  QListView* lvTempMng() const { return temp_; }
  QLineEdit* edtFind() const { return find_; }
  QLineEdit* edtR(std::size_t slot) const { return vice_edits_[slot]; }
  QLabel* lblNick(std::size_t slot) const { return vice_nicks_[slot]; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* MakeListPage(RoomOwnerModel::Tab tab, QListView*& list, bool search);
  QWidget* MakeVicePage();
  ManagerRowsModel* RowsOf(RoomOwnerModel::Tab tab) const;
  // A tab's rows were replaced: its list and caption.
  void Reload(RoomOwnerModel::Tab tab);
  // The vice-owner slots as the model holds them.
  void RefreshVice();

  AdminLookupPort* lookups_;
  RoomOwnerModel model_;
  QTabWidget* tabs_;
  QListView* managers_ = nullptr;
  QListView* temp_ = nullptr;
  ManagerRowsModel* manager_rows_ = nullptr;
  ManagerRowsModel* temp_rows_ = nullptr;
  QLineEdit* find_ = nullptr;
  std::array<QLineEdit*, kViceSlots> vice_edits_{};
  std::array<QLabel*, kViceSlots> vice_nicks_{};
};

}  // namespace client::room::admin
