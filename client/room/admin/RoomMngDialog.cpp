/*
 * Builds the room management dialog and turns its clicks into calls of the On... events. The
 * constructor makes the pages once; ShowWith refills them for a room and shows the window, and
 * Closing saves the welcome settings and reports the room state. Two models stand behind the
 * widgets, relays_ for the relay rows and switch_model_ for the switches: clicks are written into
 * them, and the row view is rebuilt from relays_ whenever the rows change outside the tree.
 * Lookups answer through callbacks and are cancelled when the dialog that asked is hidden.
 */
#include "client/room/admin/RoomMngDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>

#include "client/room/admin/DialogParts.h"
#include "client/room/chat/RichEditEx.h"

namespace client::room::admin {

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 400;
// QLineEdit counts UTF-16 units, so a character outside the basic plane takes two of the
// nickname's 20.
constexpr int kAccountUnits = 16;
constexpr int kNickUnits = 20;
constexpr uint8_t kAnnouncement = 2;
constexpr uint8_t kAdvertisement = 3;
constexpr int32_t kStateGiftCount = 1;

}  // namespace

// Builds the function only; the box opens when that is called and blocks until it is answered.
// Every end but OK, Esc included, counts as no. The parent is held as a plain pointer, so it must
// outlive the function.
QuestionBox DefaultQuestionBox(QWidget* parent) {
  return [parent](const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Ok;
  };
}

// ---------------------------------------------------------------- add relay

AddRelayDialog::AddRelayDialog(AdminLookupPort* lookups, QWidget* parent)
    : QDialog(parent), lookups_(lookups), info_(DefaultInfoBox(this)) {
  setWindowTitle(QStringLiteral("添加转播间"));
  setFixedSize(300, 110);
  TextAt(this, QStringLiteral("房间ID："), 16, 20, 70);
  id_ = new QLineEdit(this);
  id_->setGeometry(90, 20, 180, 26);
  add_ = ButtonAt(this, QStringLiteral("添加"), 110, 64);
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
}

// Works in two halves: the checks on this side refuse at once, and the lookup's answer ends the
// dialog later. A badly typed id leaves the dialog open for another try, while a refused room
// closes it as rejected.
void AddRelayDialog::Add() {
  const auto id = ParseRelayId(id_->text().toStdU16String());
  if (const auto* refusal = std::get_if<const char*>(&id)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    return;
  }
  const uint32_t room_id = std::get<uint32_t>(id);
  if (listed_ && listed_(room_id)) {
    // A second row for the same room would send its state twice.
    if (info_) info_(QString::fromUtf8(kRelayBound));
    reject();
    return;
  }
  if (lookups_ == nullptr) return;
  // The answer comes from the worker; the button waits disabled.
  add_->setEnabled(false);
  // The id is captured by value because Add may have returned before the answer arrives. The
  // callback also uses the dialog itself, so hideEvent cancels a lookup still running.
  lookups_->RelayRoom(room_id, [this, room_id](std::optional<common::TGetTransRoomInfo> info) {
    add_->setEnabled(true);
    const auto checked = CheckRelay(room_id, info);
    if (const auto* refusal = std::get_if<const char*>(&checked)) {
      if (info_) info_(QString::fromUtf8(*refusal));
      reject();
      return;
    }
    // Stored before accept, because AddRelay reads row() as soon as exec returns.
    row_ = std::get<RelayRow>(checked);
    accept();
  });
}

void AddRelayDialog::hideEvent(QHideEvent* event) {
  // A lookup still running answers nobody.
  if (lookups_ != nullptr) lookups_->Cancel(AdminLookupPort::Kind::RelayRoom);
  // A cancelled lookup no longer enables the button itself, and the dialog is reused: without this
  // line it would reopen with a dead button.
  add_->setEnabled(true);
  QDialog::hideEvent(event);
}

// ---------------------------------------------------------------- the dialog

RoomMngDialog::RoomMngDialog(Setup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), info_(DefaultInfoBox(this)), question_(DefaultQuestionBox(this)) {
  setWindowTitle(QStringLiteral("房间管理"));
  setFixedSize(kWidth, kHeight);
  // AddRelay calls setup_.exec without a test, so it must be filled here.
  if (!setup_.exec) setup_.exec = [](QDialog& d) { return d.exec(); };
  tabs_ = new QTabWidget(this);
  tabs_->setGeometry(8, 8, kWidth - 16, kHeight - 16);
  tabs_->addTab(MakeKickPage(), QStringLiteral("房间管理"));
  tabs_->addTab(MakeTextPage(), QStringLiteral("协助管理"));
  tabs_->addTab(MakeSettingsPage(), QStringLiteral("房间设置"));
  // Built but not added as a tab; ShowWith does that when the room has relays to manage.
  relay_page_ = MakeRelayPage();
  // The page is compared rather than a fixed index, because the relay tab comes and goes. Each
  // switch to it loads the rows anew, so checks not yet confirmed are replaced.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && tabs_->widget(index) == relay_page_) LoadRelays();
  });
}

QWidget* RoomMngDialog::MakeKickPage() {
  auto* page = new QWidget;
  TextAt(page, QStringLiteral("用户账号："), 20, 20, 80);
  account_ = new QLineEdit(page);
  account_->setGeometry(104, 20, 160, 26);
  account_->setMaxLength(kAccountUnits);
  // This restricts typing only. An empty field matches the pattern as well, so Kick and Mute still
  // have the text checked.
  account_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), account_));
  TextAt(page, QStringLiteral("用户昵称："), 20, 58, 80);
  nick_ = new QLineEdit(page);
  nick_->setGeometry(104, 58, 160, 26);
  nick_->setMaxLength(kNickUnits);
  TextAt(page, QStringLiteral("操作理由："), 20, 96, 80);
  reason_ = new QComboBox(page);
  reason_->setGeometry(104, 96, 220, 26);
  edit_reason_ = EditLinkAt(page, 332, 96, 24, [this] { EditReasons(); });
  TextAt(page, QStringLiteral("操作方式："), 20, 134, 80);
  mode_ = new QComboBox(page);
  mode_->setGeometry(104, 134, 120, 26);
  // Kick and KickModeChanged cast the index to KickMode, so the items must stay in the order of
  // that enum.
  mode_->addItems({QStringLiteral("封账号"), QStringLiteral("封IP"), QStringLiteral("封MAC")});
  auto* group = new QButtonGroup(page);
  const char* captions[] = {"一般踢出", "永久踢出", "限时踢出"};
  // Position i doubles as the KickBox value that CheckedBox and rbBox cast, so the captions must
  // keep the enum's order. The boxes stand 100 apart, at x = 104, 204 and 304.
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new QRadioButton(QString::fromUtf8(captions[i]), page);
    boxes_[i]->setGeometry(104 + static_cast<int>(i) * 100, 172, 96, 24);
    group->addButton(boxes_[i]);
  }
  boxes_[0]->setChecked(true);
  hours_ = new QComboBox(page);
  hours_->setGeometry(104, 208, 70, 26);
  for (int h = 1; h <= 24; ++h) hours_->addItem(QString::number(h));
  TextAt(page, QStringLiteral("小时"), 180, 208, 40);
  auto* kick = ButtonAt(page, QStringLiteral("踢出"), 104, 260);
  auto* unban = ButtonAt(page, QStringLiteral("解封"), 200, 260);
  auto* mute = ButtonAt(page, QStringLiteral("禁言"), 296, 260);
  // Connected only now: addItems has already moved the index from -1 to 0, and KickModeChanged
  // would then have used radio buttons not yet made.
  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) { KickModeChanged(index); });
  connect(kick, &QPushButton::clicked, this, [this] { Kick(); });
  connect(unban, &QPushButton::clicked, this, [this] {
    if (OnShowDelDisableForm) OnShowDelDisableForm();
  });
  connect(mute, &QPushButton::clicked, this, [this] { Mute(); });
  return page;
}

QWidget* RoomMngDialog::MakeTextPage() {
  auto* page = new QWidget;
  TextAt(page, QStringLiteral("房间公告"), 12, 8, 100);
  notice_ = new RichEditEx(page);
  notice_->setGeometry(12, 34, 476, 110);
  notice_->SetFilePath(setup_.emotion_folder);
  TextAt(page, QStringLiteral("房间广告"), 12, 150, 100);
  advert_ = new RichEditEx(page);
  advert_->setGeometry(12, 176, 476, 110);
  advert_->SetFilePath(setup_.emotion_folder);
  auto* publish = ButtonAt(page, QStringLiteral("发布"), 408, 300);
  connect(publish, &QPushButton::clicked, this, [this] { Publish(); });
  return page;
}

// The switches report each click to switch_model_, whereas the welcome widgets have no model and
// are read once, in Closing.
QWidget* RoomMngDialog::MakeSettingsPage() {
  auto* page = new QWidget;
  TextAt(page, QStringLiteral("迎宾："), 20, 20, 50);
  welcome_ = new QComboBox(page);
  welcome_->setGeometry(74, 20, 220, 26);
  edit_welcome_ = EditLinkAt(page, 302, 20, 24, [this] { EditWelcomes(); });
  auto box = [page](const char* text, int x, int y) {
    auto* b = new QCheckBox(QString::fromUtf8(text), page);
    b->setGeometry(x, y, 130, 24);
    return b;
  };
  auto_welcome_ = box("自动迎宾", 20, 62);
  no_welcome_name_ = box("不显示迎宾人", 160, 62);
  using S = RoomSwitch;
  // Stored by enum value, so the layout is free to differ from the enum's order. Every slot must
  // be filled, since the loop below and ShowWith use each pointer untested.
  switches_[static_cast<std::size_t>(S::NoAccliam)] = box("禁止喝彩", 20, 100);
  switches_[static_cast<std::size_t>(S::AutoMic)] = box("自动补麦", 160, 100);
  switches_[static_cast<std::size_t>(S::NoPrivateChat)] = box("禁止私聊", 300, 100);
  switches_[static_cast<std::size_t>(S::NoPublicChat)] = box("禁止公聊", 20, 138);
  switches_[static_cast<std::size_t>(S::VipRoom)] = box("VIP房间", 160, 138);
  switches_[static_cast<std::size_t>(S::BigVideo)] = box("大视频显示", 300, 138);
  // Never shown: its flag passes through as received.
  switches_[static_cast<std::size_t>(S::BigVideo)]->hide();
  for (std::size_t i = 0; i < kRoomSwitchCount; ++i) {
    const auto s = static_cast<RoomSwitch>(i);
    // clicked comes from the user and not from setChecked, so ShowWith can set the boxes without
    // the model taking it for a change.
    connect(switches_[i], &QCheckBox::clicked, this, [this, s](bool checked) { switch_model_.Click(s, checked); });
  }
  auto* lock = ButtonAt(page, QStringLiteral("门锁"), 20, 190);
  auto* owner = ButtonAt(page, QStringLiteral("室主功能"), 116, 190);
  connect(lock, &QPushButton::clicked, this, [this] {
    if (OnShowRoomSetForm) OnShowRoomSetForm();
  });
  connect(owner, &QPushButton::clicked, this, [this] {
    if (OnShowRoomOwnerForm) OnShowRoomOwnerForm();
  });
  return page;
}

QWidget* RoomMngDialog::MakeRelayPage() {
  // Owned by the dialog while it is not one of the tabs.
  auto* page = new QWidget(this);
  // A child of the dialog would otherwise appear along with it, lying outside the tabs.
  page->hide();
  relay_view_ = new QTreeWidget(page);
  relay_view_->setGeometry(12, 12, 476, 270);
  relay_view_->setColumnCount(2);
  relay_view_->setHeaderLabels({QStringLiteral("房间ID"), QStringLiteral("房间名称")});
  relay_view_->setRootIsDecorated(false);
  relay_view_->header()->resizeSection(0, 140);
  // Column 0 carries the check mark. A view row has the same index in relays_, because
  // ShowRelayRows builds the items in that order; sorting the view would break this.
  connect(relay_view_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    const int row = relay_view_->indexOfTopLevelItem(item);
    if (row >= 0) relays_.Check(static_cast<std::size_t>(row), item->checkState(0) == Qt::Checked);
  });
  check_all_ = new QCheckBox(QStringLiteral("全选"), page);
  check_all_->setGeometry(12, 298, 70, 24);
  // The model changes first and the view is then rebuilt from it, so the two cannot drift apart.
  connect(check_all_, &QCheckBox::clicked, this, [this](bool checked) {
    relays_.CheckAll(checked);
    ShowRelayRows();
  });
  auto* confirm = ButtonAt(page, QStringLiteral("确认"), 120, 296, 80);
  auto* add = ButtonAt(page, QStringLiteral("添加"), 210, 296, 80);
  auto* remove = ButtonAt(page, QStringLiteral("删除"), 300, 296, 80);
  auto* state = ButtonAt(page, QStringLiteral("获取状态"), 390, 296, 98);
  connect(confirm, &QPushButton::clicked, this, [this] { ConfirmRelays(); });
  connect(add, &QPushButton::clicked, this, [this] { AddRelay(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteRelay(); });
  connect(state, &QPushButton::clicked, this, [this] {
    if (OnGetTransStateList) OnGetTransStateList();
  });
  return page;
}

// Fills the widgets before the window appears. The room id is set first because LoadRelays asks
// with it.
void RoomMngDialog::ShowWith(const RoomMngShow& shown) {
  const RoomMngShow& show = shown;
  room_id_ = show.room_id;
  const int relay_index = tabs_->indexOf(relay_page_);
  if (show.relay_tab && relay_index < 0) {
    tabs_->addTab(relay_page_, QStringLiteral("转播管理"));
  } else if (!show.relay_tab && relay_index >= 0) {
    // removeTab takes the page out without deleting it, so the same page can be added again for a
    // later room.
    tabs_->removeTab(relay_index);
  }
  relay_visible_ = show.relay_tab;
  notice_->SetTextEx(Q(show.notice));
  advert_->SetTextEx(Q(show.advert));
  // Reasons and welcomes as the user's templates are now.
  LoadReasons(kDefaultReason);
  LoadWelcomes();
  const common::TRoomConfig config = setup_.room_config ? setup_.room_config() : common::TRoomConfig{};
  // Must follow LoadWelcomes, which fills welcomes_ and selects the first item; the configured
  // choice then replaces that one.
  welcome_->setCurrentIndex(WelcomeSelection(welcomes_, config));
  auto_welcome_->setChecked(config.AutoWelcome);
  no_welcome_name_->setChecked(config.NoWelcomeName);
  switch_model_.Show(show.room_state);
  for (std::size_t i = 0; i < kRoomSwitchCount; ++i) switches_[i]->setChecked(switch_model_.Checked(static_cast<RoomSwitch>(i)));
  // Arms Closing for this show. The flag starts as true and returns to true at the first close, so
  // each show saves at most once.
  closing_done_ = false;
  QDialog::show();
  raise();
  activateWindow();
  // A tab that was current already emits no currentChanged, so its rows are requested here.
  if (tabs_->currentWidget() == relay_page_) LoadRelays();
}

// Refills the combo and lets ReasonSelection choose the item for `select`: the default reason on
// each show, the earlier text after editing. Without a template source it works from an empty
// list.
void RoomMngDialog::LoadReasons(std::u16string_view select) {
  const auto reasons = setup_.templates ? setup_.templates(common::TMsgEditType::metReason)
                                        : std::vector<common::TMsgEditInfo>{};
  const std::vector<ReasonItem> items = ReasonItems(reasons);
  reason_->clear();
  for (const auto& item : items) reason_->addItem(Q(item.text));
  reason_->setCurrentIndex(static_cast<int>(ReasonSelection(items, select)));
}

void RoomMngDialog::LoadWelcomes() {
  // welcomes_ and the combo's items share their order, and Closing finds the chosen template by
  // index, so both must be refilled together.
  welcomes_ = setup_.templates ? setup_.templates(common::TMsgEditType::metSalutatory)
                               : std::vector<common::TMsgEditInfo>{};
  welcome_->clear();
  for (const auto& t : welcomes_) welcome_->addItem(Q(t.MsgEditName));
  welcome_->setCurrentIndex(welcomes_.empty() ? -1 : 0);
}

void RoomMngDialog::EditReasons() {
  // Remembered as text, since an index could point to another reason once the templates have been
  // edited.
  const std::u16string remembered = reason_->currentText().toStdU16String();
  if (setup_.edit_templates) setup_.edit_templates(common::TMsgEditType::metReason);
  LoadReasons(remembered);
}

void RoomMngDialog::EditWelcomes() {
  if (setup_.edit_templates) setup_.edit_templates(common::TMsgEditType::metSalutatory);
  LoadWelcomes();
}

// With is_add both fields are overwritten. Without it only the nickname is refreshed, and only
// while the account field still names that user: with 1001 entered, a change of 1002 does nothing.
void RoomMngDialog::SetUserInfo(uint32_t user_id, const QString& nick, bool is_add) {
  if (is_add) {
    account_->setText(QString::number(user_id));
    nick_->setText(nick);
  } else if (account_->text() == QString::number(user_id)) {
    nick_->setText(nick);
  }
}

// Types other than 0 leave the list alone. After DeleteRelay the row is gone already, and removing
// it again changes nothing.
void RoomMngDialog::SetTransRoom(uint8_t type, uint32_t room_id) {
  if (type != 0) return;
  relays_.Remove(room_id);
  ShowRelayRows();
}

void RoomMngDialog::SetTransRoomList(std::span<const engine::TTransStateItem> list) {
  relays_.MergeStates(list);
  ShowRelayRows();
}

void RoomMngDialog::HideRelayTab() {
  const int index = tabs_->indexOf(relay_page_);
  if (index >= 0) tabs_->removeTab(index);
  relay_visible_ = false;
}

// The answer replaces all rows and their checks. Without a lookup port the list stays as it is.
void RoomMngDialog::LoadRelays() {
  if (setup_.lookups == nullptr) return;
  setup_.lookups->RelayRooms(room_id_, [this](std::vector<common::TLiveTransRoomInfo> rooms) {
    relays_.Fill(rooms);
    ShowRelayRows();
  });
}

void RoomMngDialog::ShowRelayRows() {
  // Filling an item emits itemChanged, whose handler writes to relays_. Setting the text of a new,
  // still unchecked item would clear row.checked before the last line of the loop reads it, and
  // every check would be lost.
  const QSignalBlocker block(relay_view_);
  relay_view_->clear();
  for (const auto& row : relays_.Rows()) {
    auto* item = new QTreeWidgetItem(relay_view_);
    item->setText(0, QString::number(row.room_id));
    item->setText(1, Q(row.name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
  }
}

// The first checked box wins, and Normal stands in should none be checked.
KickBox RoomMngDialog::CheckedBox() const {
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    if (boxes_[i]->isChecked()) return static_cast<KickBox>(i);
  }
  return KickBox::Normal;
}

// An index of -1, when nothing is selected, is clamped to the first mode. BoxesFor receives the
// box checked now and answers which boxes are enabled and which one is to be checked.
void RoomMngDialog::KickModeChanged(int index) {
  const KickBoxes b = BoxesFor(static_cast<KickMode>(std::clamp(index, 0, 2)), CheckedBox());
  boxes_[0]->setEnabled(b.normal_enabled);
  boxes_[1]->setEnabled(b.permanent_enabled);
  boxes_[2]->setEnabled(b.timed_enabled);
  boxes_[static_cast<std::size_t>(b.checked)]->setChecked(true);
}

// Shows a refusal and puts the focus back on the account, or passes the request on; the dialog
// stays open either way. Without a handler nothing is checked, so even a bad account brings no
// message.
void RoomMngDialog::Kick() {
  if (!OnKickUser) return;
  const auto kick = DialogKick(account_->text().toStdU16String(), static_cast<KickMode>(std::clamp(mode_->currentIndex(), 0, 2)),
                               CheckedBox(), hours_->currentText().toStdU16String(),
                               reason_->currentText().toStdU16String());
  if (const auto* refusal = std::get_if<const char*>(&kick)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    account_->setFocus();
    return;
  }
  if (const auto* request = std::get_if<KickRequest>(&kick)) {
    OnKickUser(request->receiver, request->type, request->hours, request->reason);
  }
}

// Unlike Kick, checks the account even when no handler is set, so a refusal is still shown.
void RoomMngDialog::Mute() {
  const auto mute = DialogMute(account_->text().toStdU16String());
  if (const auto* refusal = std::get_if<const char*>(&mute)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    account_->setFocus();
    return;
  }
  if (OnSetUserNoSpeak) OnSetUserNoSpeak(std::get<uint32_t>(mute));
}

// One click sends both texts, changed or not, the announcement first. The type number alone tells
// the handler which is which.
void RoomMngDialog::Publish() {
  if (!OnSendSetRoomMsg) return;
  OnSendSetRoomMsg(notice_->GetTextEx().toStdU16String(), kAnnouncement);
  OnSendSetRoomMsg(advert_->GetTextEx().toStdU16String(), kAdvertisement);
}

void RoomMngDialog::AddRelay() {
  if (!OnSetTransRoom) return;
  // Made at the first use and then kept. The info box is copied in at that moment, so SetInfoBox
  // must come before the first add to reach it.
  if (add_relay_ == nullptr) {
    add_relay_ = new AddRelayDialog(setup_.lookups, this);
    add_relay_->SetInfoBox(info_);
    // Looks at relays_ when asked, not when set, so rows loaded or removed since then count.
    add_relay_->SetListed([this](uint32_t room_id) {
      const auto& rows = relays_.Rows();
      return std::any_of(rows.begin(), rows.end(), [&](const RelayRow& r) { return r.room_id == room_id; });
    });
  }
  if (setup_.exec(*add_relay_) != QDialog::Accepted) return;
  const RelayRow row = add_relay_->row();
  // The row appears at once, without waiting for an answer to the request. Operation 1 adds the
  // room, as 0 in DeleteRelay removes it.
  relays_.Add(row.room_id, row.name);
  ShowRelayRows();
  OnSetTransRoom(row.room_id, 1);
}

void RoomMngDialog::DeleteRelay() {
  // With no current row the index is -1, which AskDelete refuses.
  const auto ask = relays_.AskDelete(relay_view_->indexOfTopLevelItem(relay_view_->currentItem()));
  if (const auto* refusal = std::get_if<const char*>(&ask)) {
    if (info_) info_(QString::fromUtf8(*refusal));
    return;
  }
  const auto& question = std::get<RelayList::DeleteAsk>(ask);
  // A missing question box counts as a no, so nothing is deleted unasked.
  if (!question_ || !question_(Q(question.question))) return;
  // The id was fixed when the question was built. Rows reloaded while the box was open therefore
  // cannot turn the deletion to another room.
  if (OnSetTransRoom) OnSetTransRoom(question.room_id, 0);
  relays_.Remove(question.room_id);
  ShowRelayRows();
}

void RoomMngDialog::ConfirmRelays() {
  if (!OnBatchSetTransState) return;
  // Each list is passed as a span into a temporary that ends with the loop, so a handler that
  // needs it later must copy it. An empty list sends nothing, but the dialog still closes.
  for (const auto& batch : relays_.Batches()) OnBatchSetTransState(batch);
  close();
}

// The flag is needed because one close can arrive twice: closeEvent calls this, then
// QDialog::closeEvent rejects a visible dialog and so reaches done.
void RoomMngDialog::Closing() {
  if (closing_done_) return;
  closing_done_ = true;
  // Both functions are needed, since the save starts from the stored configuration.
  if (setup_.room_config && setup_.save_config) {
    const int selected = welcome_->currentIndex();
    // Stays null when nothing is selected, as with an empty template list, so the index -1 never
    // reaches the vector.
    const common::TMsgEditInfo* welcome =
        selected >= 0 && selected < static_cast<int>(welcomes_.size()) ? &welcomes_[static_cast<std::size_t>(selected)]
                                                                       : nullptr;
    // The configuration is read again here, so the save builds on its present state rather than on
    // what ShowWith saw.
    const WelcomeSave save = SaveWelcome(setup_.room_config(), auto_welcome_->isChecked(),
                                         no_welcome_name_->isChecked(), welcome);
    setup_.save_config(save.config, save.welcome_font);
  }
  // An empty result from the model means there is no state to send.
  if (const auto state = switch_model_.Close(); state && OnChangeRoomState) OnChangeRoomState(*state, kStateGiftCount);
}

void RoomMngDialog::closeEvent(QCloseEvent* event) {
  Closing();
  QDialog::closeEvent(event);
}

// Closing must come before the base call, which hides the window and would make isVisible false.
// For a dialog already hidden nothing is saved or sent.
void RoomMngDialog::done(int result) {
  // Esc rejects without a close event: closing is the same either way.
  if (isVisible()) Closing();
  QDialog::done(result);
}

// Runs for a close and for a hide by the room alike, so no late answer refills a hidden list. The
// rows are requested again when the relay page is next shown.
void RoomMngDialog::hideEvent(QHideEvent* event) {
  if (setup_.lookups != nullptr) setup_.lookups->Cancel(AdminLookupPort::Kind::RelayRooms);
  QDialog::hideEvent(event);
}

}  // namespace client::room::admin
