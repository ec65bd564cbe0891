#pragma once

// The room's member list: three tabs (all members, managers, mic queue), a
// search box, the locate and icon-legend buttons, and the rows of the
// store's view. The room feeds it through its MemberList port and wires its
// events; everything runs on the user-interface thread.

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "client/room/members/MemberDelegate.h"
#include "client/room/members/MemberModels.h"
#include "client/room/members/MemberStore.h"
#include "client/room/RoomPorts.h"
#include "common/LevelList.h"
#include "platform/Slot.h"

class QLineEdit;

class QTabBar;
class QToolButton;

namespace client::room {

class MemberListPanel;

// The list itself: which presses select a member, which keys and menus it
// takes, and its own hints.
class MemberListView final : public QListView {
 public:
  explicit MemberListView(MemberListPanel& panel, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  MemberListPanel& panel_;
};

class MemberListPanel final : public QWidget, public MemberList, private MemberStoreObserver {
 public:
  static constexpr int kTopHeight = 34;
  static constexpr int kTabHeight = 25;
  static constexpr int kFrameTickMs = 200;

  explicit MemberListPanel(QWidget* parent = nullptr);
  ~MemberListPanel() override;

  // MemberList
  void AddUser(const MemberRow& row) override;
  void UpdateUserInfo(const MemberUpdate& update) override;
  void DeleteUser(uint32_t user_id) override;
  void DeleteAllUser() override;
  void ShowUsers() override;
  void LocationUser(uint32_t user_id) override;
  void ResetMicOrder(std::span<const uint32_t> mic_users) override;

  void LocateMySelf() { LocationUser(own_id_); }
  // Fires OnSelectUser for the row's member unless it is the own user.
  void SelectUser(const QModelIndex& row);
  void SetUserID(uint32_t id);
  uint32_t UserID() const { return own_id_; }
  // The level list is read at each use (names, sort keys).
  void SetUserLevelManager(const platform::Slot<common::TUserLevelManager>* levels);
  void SetRedName(MemberDelegate::RedName red);
  void SetPopupMenu(QMenu* menu) { menu_ = menu; }
  QMenu* PopupMenu() const { return menu_; }
  void LoadImgDraw(const MemberPictures* pictures);

  // Events.
  std::function<void(uint32_t user_id, const QString& nick)> OnSelectUser;
  std::function<void(uint32_t user_id, const QString& nick)> OnSetMenuItem;
  std::function<void()> OnAddFirend;

  // The hint text for a point of the list's viewport (empty: none).
  QString HintText(const QPoint& viewport_pos) const;
  // One tick of the animated pictures (the timer's work).
  void StepFrames();

  MemberStore& store() { return store_; }
  MemberListModel& model() { return *model_; }
  MemberViewProxy& proxy() { return *proxy_; }
  MemberListView* list() const { return list_; }
  QTabBar* tabs() const { return tabs_; }
  QLineEdit* search_box() const { return search_; }
  QToolButton* locate_button() const { return locate_; }
  QToolButton* add_friend_button() const { return add_friend_; }
  QTimer& frame_timer() { return frame_timer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void EndViewInsert() override;
  void EndReset(bool members_too) override;
  void CountsChanged() override;
  void ShowCounts();
  void Layout();

  MemberStore store_;
  std::unique_ptr<MemberListModel> model_;
  std::unique_ptr<MemberViewProxy> proxy_;
  MemberDelegate* delegate_ = nullptr;
  QWidget* top_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* locate_ = nullptr;
  QToolButton* add_friend_ = nullptr;
  QTabBar* tabs_ = nullptr;
  MemberListView* list_ = nullptr;
  QPointer<QMenu> menu_;
  QTimer frame_timer_;
  const platform::Slot<common::TUserLevelManager>* levels_ = nullptr;
  const MemberPictures* pictures_ = nullptr;
  uint32_t own_id_ = 0;
  bool captions_due_ = false;
};

}  // namespace client::room
