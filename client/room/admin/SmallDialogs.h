#pragma once

// The room's small administration dialogs: the kick dialog of the user menu
// ("踢出用户"), the room lock ("设置"), the insert-mic list ("插麦到") and
// the mic time ("设置麦时"). Each is made once by the room's windows and
// reused. Message boxes go through a seam (tests answer them).

#include <QDialog>
#include <functional>
#include <vector>

#include "client/room/admin/InsertMicList.h"
#include "client/room/admin/KickChoice.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace client::room::admin {

// Shows a message box ("信息提示") with the text.
using InfoBox = std::function<void(const QString& text)>;
InfoBox DefaultInfoBox(QWidget* parent);

class KickDialog final : public QDialog {
 public:
  explicit KickDialog(QWidget* parent = nullptr);
  // "扰乱房间秩序" first, then the user's reason templates.
  void LoadReasons(const std::vector<common::TMsgEditInfo>& templates);
  // The hour list and its two labels (timed kicks and bans).
  void SetHourVisble(bool value);
  std::u16string Reason() const;
  std::u16string Hours() const;
  // "编辑": the template editor for reasons, then the reasons again.
  void EditReasons();
  // Opens the editor and answers the reason templates once it is closed.
  std::function<std::vector<common::TMsgEditInfo>()> OnEditReasons;

  QComboBox* cmbReason() const { return reason_; }
  QComboBox* cmbHour() const { return hours_; }
  QLabel* lblEdit() const { return edit_; }
  QPushButton* btnOK() const { return ok_; }
  QPushButton* btnCancel() const { return cancel_; }

 protected:
  void enterEvent(QEnterEvent* event) override;

 private:
  std::vector<ReasonItem> items_;
  QComboBox* reason_;
  QLabel* edit_;
  QLabel* hours_caption_;
  QComboBox* hours_;
  QLabel* hours_unit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class RoomLockDialog final : public QDialog {
 public:
  explicit RoomLockDialog(QWidget* parent = nullptr);
  // Before each show: the lock state and the room's password.
  void SetLock(bool locked, const QString& password);
  // "确定".
  void Confirm();
  std::function<void(bool lock, const std::u16string& password)> OnSendLockRoom;
  void SetInfoBox(InfoBox box) { info_ = std::move(box); }

  QRadioButton* rbNormal() const { return normal_; }
  QRadioButton* rbLock() const { return lock_; }
  QLineEdit* edtPassword() const { return password_; }
  QPushButton* btnOK() const { return ok_; }

 private:
  QRadioButton* normal_;
  QRadioButton* lock_;
  QLineEdit* password_;
  QPushButton* ok_;
  InfoBox info_;
};

class InsertMicDialog final : public QDialog {
 public:
  explicit InsertMicDialog(QWidget* parent = nullptr);
  // The list to show (cleared and filled by the caller).
  void SetList(const InsertMicList& list);
  // A double click on row `row` (-1: none selected).
  void DoubleClick(int row);
  std::function<void(int32_t position)> OnInsertUserMic;
  std::function<void(int32_t position)> OnMoveUserMic;

  QListWidget* lbUser() const { return users_; }

 private:
  InsertMicList list_;
  QListWidget* users_;
};

class AddMicTimeDialog final : public QDialog {
 public:
  explicit AddMicTimeDialog(QWidget* parent = nullptr);
  void SetMicID(int mic_id);
  std::u16string MinuteText() const;

  QLabel* lblMic() const { return mic_; }
  QLineEdit* edtMinute() const { return minutes_; }
  QPushButton* btnOK() const { return ok_; }
  QPushButton* btnCancel() const { return cancel_; }

 private:
  QLabel* mic_;
  QLineEdit* minutes_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace client::room::admin
