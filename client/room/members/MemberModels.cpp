/*
 * Presents the member store to Qt as two flat, one-column models: the source in arrival order and
 * the proxy in view order. Neither keeps rows of its own; they read the store on demand and turn
 * its Begin and End reports into Qt's row signals. The store must therefore send Begin before it
 * changes its data and End right after, and it must outlive both models.
 */
#include "client/room/members/MemberModels.h"

namespace client::room {

QVariant MemberData(const MemberRecord& m, int role) {
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdU16String(m.nick_name);
    case kMemberIdRole:
      return static_cast<uint>(m.user_id);
    // Passes the address, not a copy, so m has to be the store's own record and never a temporary.
    case kMemberRecordRole:
      return QVariant::fromValue(reinterpret_cast<quintptr>(&m));
    default:
      return {};
  }
}

MemberListModel::MemberListModel(MemberStore& store, QObject* parent) : QAbstractListModel(parent), store_(store) {
  store_.AddObserver(this);
}

MemberListModel::~MemberListModel() {
  store_.RemoveObserver(this);
}

int MemberListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows of a flat list have no children.
  return parent.isValid() ? 0 : store_.member_count();
}

QVariant MemberListModel::data(const QModelIndex& index, int role) const {
  // Also refuses an index of another model or a row past the end, so member_at gets a valid row.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  return MemberData(store_.member_at(index.row()), role);
}

void MemberListModel::BeginAddMember(int row) {
  beginInsertRows({}, row, row);
}
void MemberListModel::EndAddMember() {
  endInsertRows();
}
void MemberListModel::BeginRemoveMember(int row) {
  beginRemoveRows({}, row, row);
}
void MemberListModel::EndRemoveMember() {
  endRemoveRows();
}
void MemberListModel::MemberChanged(int row) {
  const QModelIndex i = index(row, 0);
  // No roles are named, which tells views that all of them may have changed.
  emit dataChanged(i, i);
}
void MemberListModel::BeginReset(bool members_too) {
  // A reset of the view alone leaves the members as they are, so the source keeps its indexes.
  // Begin and End must get the same flag, or Qt's reset calls do not pair up.
  if (members_too) beginResetModel();
}
void MemberListModel::EndReset(bool members_too) {
  if (members_too) endResetModel();
}

MemberViewProxy::MemberViewProxy(MemberListModel& source, QObject* parent)
    : QAbstractProxyModel(parent), store_(source.store()) {
  // The base class does not pass on the source's row signals; row changes reach the view through
  // the observer calls below.
  setSourceModel(&source);
  store_.AddObserver(this);
}

MemberViewProxy::~MemberViewProxy() {
  store_.RemoveObserver(this);
}

QModelIndex MemberViewProxy::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= store_.view_size()) return {};
  return createIndex(row, column);
}

QModelIndex MemberViewProxy::parent(const QModelIndex& /*child*/) const {
  return {};
}

int MemberViewProxy::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : store_.view_size();
}

int MemberViewProxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 1;
}

bool MemberViewProxy::hasChildren(const QModelIndex& parent) const {
  // The base version asks the source model, which would still report children when a search
  // matches nobody.
  return !parent.isValid() && store_.view_size() > 0;
}

QModelIndex MemberViewProxy::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || proxy.model() != this || proxy.row() >= store_.view_size()) return {};
  // Goes through the record: if the first member in the view was the fifth to arrive, proxy row 0
  // maps to source row 4.
  return sourceModel()->index(store_.ArrivalRow(store_.view_at(proxy.row())), 0);
}

QModelIndex MemberViewProxy::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid() || source.row() >= store_.member_count()) return {};
  const int pos = store_.ViewPos(store_.member_at(source.row()));
  // A member left out by the tab or search has position -1 and so no proxy index.
  return pos < 0 ? QModelIndex() : index(pos, 0);
}

QVariant MemberViewProxy::data(const QModelIndex& index, int role) const {
  // Straight from the view, not through the source's row search.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  return MemberData(store_.view_at(index.row()), role);
}

void MemberViewProxy::BeginViewInsert(int pos) {
  beginInsertRows({}, pos, pos);
}
void MemberViewProxy::EndViewInsert() {
  endInsertRows();
}
void MemberViewProxy::BeginViewRemove(int pos) {
  beginRemoveRows({}, pos, pos);
}
void MemberViewProxy::EndViewRemove() {
  endRemoveRows();
}
void MemberViewProxy::BeginViewMove(int from, int before) {
  // Qt counts the target before the move: in five rows, moving row 2 to the end means before = 5.
  // A target equal to from or from + 1 is no move; Qt refuses it, and EndViewMove must not follow.
  beginMoveRows({}, from, from, {}, before);
}
void MemberViewProxy::EndViewMove() {
  endMoveRows();
}
void MemberViewProxy::ViewChanged(int pos) {
  const QModelIndex i = index(pos, 0);
  emit dataChanged(i, i);
}
void MemberViewProxy::BeginReset(bool /*members_too*/) {
  // Unlike the source, the proxy resets whatever the flag says, since its rows change in both
  // cases.
  beginResetModel();
}
void MemberViewProxy::EndReset(bool /*members_too*/) {
  endResetModel();
}

}  // namespace client::room
