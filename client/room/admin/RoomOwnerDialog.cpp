#include "client/room/admin/RoomOwnerDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "client/room/admin/DialogParts.h"
#include "common/Color.h"

namespace client::room::admin {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 420;
constexpr int kRowHeight = 28;
constexpr int32_t kSelectedBgr = 16761197;
constexpr int32_t kEvenBgr = 16642787;
constexpr int32_t kOddBgr = 16640981;
constexpr int kIdRole = Qt::UserRole;
constexpr int kNickRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;

QColor FromBgr(int32_t bgr) {
  return QColor::fromRgb(common::bgr_to_rgb(bgr));
}

QPushButton* Button(QWidget* parent, const char* text, int x, int y, int w = 70) {
  return ButtonAt(parent, QString::fromUtf8(text), x, y, w);
}

}  // namespace

void ManagerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QRect r = option.rect;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->fillRect(r, FromBgr(selected ? kSelectedBgr : (index.row() % 2 == 0 ? kEvenBgr : kOddBgr)));
  QStyleOptionButton box;
  box.rect = QRect(r.left() + 8, r.top() + (r.height() - 16) / 2, 16, 16);
  box.state = QStyle::State_Enabled | (index.data(kCheckedRole).toBool() ? QStyle::State_On : QStyle::State_Off);
  QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
  painter->setPen(Qt::black);
  const QString id = QString(temporary_ ? QStringLiteral("临时管理员ID：%1") : QStringLiteral("管理员ID：%1"))
                         .arg(index.data(kIdRole).toUInt());
  const QString nick = (temporary_ ? QStringLiteral("临时管理员昵称：") : QStringLiteral("管理员昵称：")) +
                       index.data(kNickRole).toString();
  painter->drawText(QRect(r.left() + 40, r.top(), 160, r.height()), Qt::AlignVCenter | Qt::AlignLeft, id);
  painter->drawText(QRect(r.left() + 200, r.top(), r.width() - 200, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    nick);
  painter->restore();
}

QSize ManagerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

int ManagerRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(model_.Rows(tab_).size());
}

QVariant ManagerRowsModel::data(const QModelIndex& index, int role) const {
  const auto& rows = model_.Rows(tab_);
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows.size()) return {};
  const ManagerRow& row = rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case kIdRole: return row.user_id;
    case kNickRole: return Q(row.nick);
    case kCheckedRole: return row.checked;
    default: return {};
  }
}

void ManagerRowsModel::Reload() {
  beginResetModel();
  endResetModel();
}

void ManagerRowsModel::CheckChanged(int row) {
  const int count = rowCount();
  if (count == 0 || row >= count) return;
  const QList<int> roles{kCheckedRole};
  if (row < 0) {
    emit dataChanged(index(0, 0), index(count - 1, 0), roles);
  } else {
    emit dataChanged(index(row, 0), index(row, 0), roles);
  }
}

RoomOwnerDialog::RoomOwnerDialog(AdminLookupPort* lookups, QWidget* parent) : QDialog(parent), lookups_(lookups) {
  setWindowTitle(QStringLiteral("室主功能"));
  setFixedSize(kWidth, kHeight);
  tabs_ = new QTabWidget(this);
  tabs_->setGeometry(8, 8, kWidth - 16, kHeight - 16);
  tabs_->addTab(MakeListPage(RoomOwnerModel::Tab::Managers, managers_, true), QString());
  tabs_->addTab(MakeVicePage(), QStringLiteral("副室管理"));
  tabs_->addTab(MakeListPage(RoomOwnerModel::Tab::TempManagers, temp_, false), QString());
  Reload(RoomOwnerModel::Tab::Managers);
  Reload(RoomOwnerModel::Tab::TempManagers);
  RefreshVice();
}

QWidget* RoomOwnerDialog::MakeListPage(RoomOwnerModel::Tab tab, QListView*& list, bool search) {
  auto* page = new QWidget;
  auto* all = Button(page, "全选", 12, 10);
  auto* none = Button(page, "取消", 88, 10);
  auto* remove = Button(page, "删除", 164, 10);
  if (search) {
    find_ = new QLineEdit(page);
    find_->setGeometry(300, 10, 140, 28);
    auto* go = Button(page, "查找", 448, 10, 68);
    connect(find_, &QLineEdit::textChanged, this, [this](const QString& text) {
      model_.FindChanged(text.toStdU16String());
      Reload(RoomOwnerModel::Tab::Managers);
    });
    connect(go, &QPushButton::clicked, this, [this] { Find(); });
  }
  list = new QListView(page);
  list->setGeometry(12, 46, 504, 310);
  // Every row is as high as the next: the view never measures them one by one.
  list->setUniformItemSizes(true);
  // The rows are drawn to the list's width: nothing to scroll sideways.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setItemDelegate(new ManagerRowDelegate(tab == RoomOwnerModel::Tab::TempManagers, list));
  auto* rows = new ManagerRowsModel(model_, tab, list);
  list->setModel(rows);
  (tab == RoomOwnerModel::Tab::Managers ? manager_rows_ : temp_rows_) = rows;
  connect(list, &QListView::pressed, this, [this, tab](const QModelIndex& index) { Toggle(tab, index.row()); });
  connect(all, &QPushButton::clicked, this, [this, tab] { CheckAll(tab, true); });
  connect(none, &QPushButton::clicked, this, [this, tab] { CheckAll(tab, false); });
  connect(remove, &QPushButton::clicked, this, [this, tab] { Delete(tab); });
  return page;
}

QWidget* RoomOwnerDialog::MakeVicePage() {
  auto* page = new QWidget;
  for (std::size_t i = 0; i < kViceSlots; ++i) {
    const int y = 20 + static_cast<int>(i) * 44;
    auto* caption = new QLabel(QStringLiteral("副室ID："), page);
    caption->setGeometry(20, y, 70, 26);
    vice_edits_[i] = new QLineEdit(page);
    vice_edits_[i]->setGeometry(94, y, 150, 26);
    vice_nicks_[i] = new QLabel(QStringLiteral("副室昵称："), page);
    vice_nicks_[i]->setTextFormat(Qt::PlainText);
    vice_nicks_[i]->setGeometry(260, y, 260, 26);
    connect(vice_edits_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      // Digits only in every slot: anything else is refused as typed.
      if (!model_.SetViceText(i, text.toStdU16String())) vice_edits_[i]->setText(Q(model_.Vice()[i].id_text));
    });
  }
  auto* hint = new QLabel(QStringLiteral("提示：如需取消，副室ID设为0保存即可"), page);
  hint->setGeometry(20, 200, 400, 26);
  auto* save = Button(page, "保存", 20, 240);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  return page;
}

void RoomOwnerDialog::InitRoomMng(uint32_t room_id) {
  model_.LoadManagers({});
  if (find_ != nullptr) {
    const QSignalBlocker block(find_);
    find_->clear();
  }
  Reload(RoomOwnerModel::Tab::Managers);
  RefreshVice();
  if (lookups_ == nullptr) return;
  lookups_->Managers(room_id, [this](std::vector<OwnerEntry> entries) {
    model_.LoadManagers(entries);
    Reload(RoomOwnerModel::Tab::Managers);
    RefreshVice();
  });
}

void RoomOwnerDialog::InitRoomTempMng(const std::vector<common::TUserInRoomInfo>& users) {
  model_.LoadTempManagers(users);
  Reload(RoomOwnerModel::Tab::TempManagers);
}

ManagerRowsModel* RoomOwnerDialog::RowsOf(RoomOwnerModel::Tab tab) const {
  return tab == RoomOwnerModel::Tab::Managers ? manager_rows_ : temp_rows_;
}

void RoomOwnerDialog::Reload(RoomOwnerModel::Tab tab) {
  QListView* list = tab == RoomOwnerModel::Tab::Managers ? managers_ : temp_;
  const int current = list->currentIndex().row();
  RowsOf(tab)->Reload();
  if (current >= 0 && current < RowsOf(tab)->rowCount()) list->setCurrentIndex(RowsOf(tab)->index(current, 0));
  tabs_->setTabText(tab == RoomOwnerModel::Tab::Managers ? 0 : 2, Q(model_.Caption(tab)));
}

void RoomOwnerDialog::RefreshVice() {
  for (std::size_t i = 0; i < kViceSlots; ++i) {
    if (vice_edits_[i]->text() != Q(model_.Vice()[i].id_text)) vice_edits_[i]->setText(Q(model_.Vice()[i].id_text));
    vice_nicks_[i]->setText(Q(model_.Vice()[i].nick_label).isEmpty() ? QStringLiteral("副室昵称：")
                                                                    : Q(model_.Vice()[i].nick_label));
  }
}

void RoomOwnerDialog::Toggle(RoomOwnerModel::Tab tab, int row) {
  if (row < 0) return;
  model_.Toggle(tab, static_cast<std::size_t>(row));
  RowsOf(tab)->CheckChanged(row);
}

void RoomOwnerDialog::CheckAll(RoomOwnerModel::Tab tab, bool checked) {
  model_.CheckAll(tab, checked);
  RowsOf(tab)->CheckChanged(-1);
}

void RoomOwnerDialog::Delete(RoomOwnerModel::Tab tab) {
  if (!OnBatchDeleteMng) return;
  for (const auto& batch : model_.DeleteBatches(tab)) OnBatchDeleteMng(batch.level, batch.ids);
}

void RoomOwnerDialog::Find() {
  model_.Find(find_->text().toStdU16String());
  Reload(RoomOwnerModel::Tab::Managers);
}

void RoomOwnerDialog::Save() {
  const ViceChange change = model_.Save();
  if (OnBatchSetFRoomOwner) OnBatchSetFRoomOwner(change.del, change.add);
}

void RoomOwnerDialog::hideEvent(QHideEvent* event) {
  if (lookups_ != nullptr) lookups_->Cancel(AdminLookupPort::Kind::Managers);
  QDialog::hideEvent(event);
}

}  // namespace client::room::admin
