#pragma once

// The member list's Qt models over the store: MemberListModel holds every
// member (arrival order), MemberViewProxy shows the store's view of them. The
// proxy is driven by the store's own reports (insert, remove, move, change at
// a view position, or one reset), never by re-sorting or re-filtering the
// source, so a change to one member costs one row's signals.

#include <QAbstractListModel>
#include <QAbstractProxyModel>

#include "client/room/members/MemberStore.h"

namespace client::room {

enum MemberRole : int {
  kMemberIdRole = Qt::UserRole + 1,
  // The member's record (const MemberRecord*, as quintptr); valid until the
  // next change of the store.
  kMemberRecordRole,
};

class MemberListModel final : public QAbstractListModel, private MemberStoreObserver {
 public:
  explicit MemberListModel(MemberStore& store, QObject* parent = nullptr);
  ~MemberListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  MemberStore& store() const { return store_; }

 private:
  void BeginAddMember(int row) override;
  void EndAddMember() override;
  void BeginRemoveMember(int row) override;
  void EndRemoveMember() override;
  void MemberChanged(int row) override;
  void BeginReset(bool members_too) override;
  void EndReset(bool members_too) override;

  MemberStore& store_;
};

class MemberViewProxy final : public QAbstractProxyModel, private MemberStoreObserver {
 public:
  explicit MemberViewProxy(MemberListModel& source, QObject* parent = nullptr);
  ~MemberViewProxy() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // The row of a member, or -1 when the member has none.
  int RowOf(uint32_t user_id) const { return store_.ViewPos(user_id); }

 private:
  void BeginViewInsert(int pos) override;
  void EndViewInsert() override;
  void BeginViewRemove(int pos) override;
  void EndViewRemove() override;
  void BeginViewMove(int from, int before) override;
  void EndViewMove() override;
  void ViewChanged(int pos) override;
  void BeginReset(bool members_too) override;
  void EndReset(bool members_too) override;

  MemberStore& store_;
};

// What a model says about a member (shared by both models).
QVariant MemberData(const MemberRecord& m, int role);

}  // namespace client::room
