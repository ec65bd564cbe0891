#include "client/room/admin/SmallDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "client/room/admin/DialogParts.h"
#include "client/room/admin/DialogRules.h"
#include "client/widgets/MsgDlg.h"

namespace client::room::admin {

namespace {

QLabel* Text(QWidget* parent, const char* text, int x, int y, int w) {
  return TextAt(parent, QString::fromUtf8(text), x, y, w, 22);
}

QPushButton* Button(QWidget* parent, const char* text, int x, int y, int w = 75) {
  return ButtonAt(parent, QString::fromUtf8(text), x, y, w, 26);
}

}  // namespace

InfoBox DefaultInfoBox(QWidget* /*parent*/) {
  return [](const QString& text) { ShowMsgDlg(text, QStringLiteral("信息提示")); };
}

// ---------------------------------------------------------------- kick

KickDialog::KickDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("踢出用户"));
  setFixedSize(300, 150);
  Text(this, "操作原因", 16, 18, 64);
  reason_ = new QComboBox(this);
  reason_->setGeometry(84, 18, 150, 24);
  edit_ = EditLinkAt(this, 242, 18, 22, [this] { EditReasons(); });
  hours_caption_ = Text(this, "踢出时间", 16, 56, 64);
  hours_ = new QComboBox(this);
  hours_->setGeometry(84, 56, 80, 24);
  for (int h = 1; h <= 24; ++h) hours_->addItem(QString::number(h));
  hours_->setCurrentIndex(0);
  hours_unit_ = Text(this, "小时", 170, 56, 40);
  ok_ = Button(this, "确定", 60, 104);
  cancel_ = Button(this, "取消", 165, 104);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  LoadReasons({});
}

void KickDialog::LoadReasons(const std::vector<common::TMsgEditInfo>& templates) {
  items_ = ReasonItems(templates);
  reason_->clear();
  for (const auto& item : items_) reason_->addItem(QString::fromStdU16String(item.text));
  reason_->setCurrentIndex(0);
}

void KickDialog::EditReasons() {
  if (OnEditReasons) LoadReasons(OnEditReasons());
}

void KickDialog::SetHourVisble(bool value) {
  hours_caption_->setVisible(value);
  hours_->setVisible(value);
  hours_unit_->setVisible(value);
}

std::u16string KickDialog::Reason() const {
  return reason_->currentText().toStdU16String();
}

std::u16string KickDialog::Hours() const {
  return hours_->currentText().toStdU16String();
}

void KickDialog::enterEvent(QEnterEvent* event) {
  if (QApplication::activeWindow() != nullptr && !isActiveWindow()) reason_->setFocus();
  QDialog::enterEvent(event);
}

// ---------------------------------------------------------------- lock

RoomLockDialog::RoomLockDialog(QWidget* parent) : QDialog(parent), info_(DefaultInfoBox(this)) {
  setWindowTitle(QStringLiteral("设置"));
  setFixedSize(300, 140);
  Text(this, "门锁状态：", 16, 18, 80);
  normal_ = new QRadioButton(QStringLiteral("正常"), this);
  normal_->setGeometry(100, 18, 70, 22);
  lock_ = new QRadioButton(QStringLiteral("门锁"), this);
  lock_->setGeometry(180, 18, 70, 22);
  normal_->setChecked(true);
  Text(this, "门锁密码：", 16, 54, 80);
  password_ = new QLineEdit(this);
  password_->setGeometry(100, 54, 170, 24);
  password_->setMaxLength(static_cast<int>(kLockPasswordUnits));
  password_->setToolTip(QStringLiteral("范围0~15位"));
  ok_ = Button(this, "确定", 112, 96);
  connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
}

void RoomLockDialog::SetLock(bool locked, const QString& password) {
  (locked ? lock_ : normal_)->setChecked(true);
  password_->setText(password);
}

void RoomLockDialog::Confirm() {
  const auto choice = LockChoice(normal_->isChecked(), password_->text().toStdU16String());
  if (const auto* refusal = std::get_if<const char*>(&choice)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    return;
  }
  const auto& send = std::get<LockSend>(choice);
  if (OnSendLockRoom) OnSendLockRoom(send.lock, send.password);
  close();
}

// ---------------------------------------------------------------- insert mic

InsertMicDialog::InsertMicDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("插麦到"));
  setFixedSize(220, 260);
  users_ = new QListWidget(this);
  users_->setGeometry(8, 8, 204, 244);
  connect(users_, &QListWidget::itemDoubleClicked, this, [this] { DoubleClick(users_->currentRow()); });
}

void InsertMicDialog::SetList(const InsertMicList& list) {
  list_ = list;
  users_->clear();
  for (const auto& entry : list_.Entries()) users_->addItem(QString::fromStdU16String(entry.text));
}

void InsertMicDialog::DoubleClick(int row) {
  const auto click = list_.OnDoubleClick(row);
  if (click.pick) {
    const auto& handler = click.pick->mode == InsertMode::Move ? OnMoveUserMic : OnInsertUserMic;
    if (handler) handler(click.pick->position);
  }
  if (click.close) close();
}

// ---------------------------------------------------------------- mic time

AddMicTimeDialog::AddMicTimeDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("设置麦时"));
  setFixedSize(260, 130);
  mic_ = Text(this, "一麦", 16, 18, 60);
  Text(this, "增加麦时", 16, 52, 64);
  minutes_ = new QLineEdit(QStringLiteral("1"), this);
  minutes_->setGeometry(84, 52, 90, 24);
  Text(this, "分钟", 180, 52, 40);
  ok_ = Button(this, "确定", 40, 90);
  cancel_ = Button(this, "取消", 140, 90);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void AddMicTimeDialog::SetMicID(int mic_id) {
  if (const auto label = MicLabel(mic_id)) mic_->setText(QString::fromStdU16String(*label));
}

std::u16string AddMicTimeDialog::MinuteText() const {
  return minutes_->text().toStdU16String();
}

}  // namespace client::room::admin
