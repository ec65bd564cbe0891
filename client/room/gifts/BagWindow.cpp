/*
 * Lays out a small fixed window by hand and forwards input to a BagModel, which holds the gift,
 * the receivers and the current choice. Data calls change the model first and then redraw the
 * labels or the receiver box from it, so these widgets are only copies. A choice in the receiver
 * box travels the other way, into the model, and syncing_ tells it apart from a refill. Send asks
 * the model for a decision and passes it to one of two callbacks.
 */
#include "client/room/gifts/BagWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

namespace client::room {

namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* PlainLabel(QWidget* parent, const QString& text, const QRect& at) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // nicknames come from the network
  label->setGeometry(at);
  return label;
}

}  // namespace

BagWindow::BagWindow(const common::TGiftList* gifts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(gifts) {
  setWindowTitle(QStringLiteral("道具"));
  setFixedSize(300, 200);
  strip_ = new QWidget(this);
  strip_->setGeometry(0, 0, 300, 28);
  strip_->setAutoFillBackground(true);
  QPalette strip_palette = strip_->palette();
  strip_palette.setColor(QPalette::Window, QColor(0x4a, 0x7e, 0xc2));
  strip_->setPalette(strip_palette);
  auto* title = PlainLabel(strip_, QStringLiteral("道具"), QRect(10, 0, 200, 28));
  title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  strip_->installEventFilter(this);
  close_ = new QPushButton(QStringLiteral("×"), strip_);
  close_->setGeometry(270, 2, 26, 24);
  close_->setFlat(true);
  close_->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
  // The cross hides the window and destroys nothing, so the receivers and the typed quantity are
  // still there at the next show.
  connect(close_, &QPushButton::clicked, this, &QWidget::hide);

  name_ = PlainLabel(this, {}, QRect(16, 38, 270, 20));
  price_ = PlainLabel(this, {}, QRect(16, 62, 270, 20));
  PlainLabel(this, QStringLiteral("数量："), QRect(16, 86, 48, 20));
  count_ = PlainLabel(this, QStringLiteral("0"), QRect(64, 86, 200, 20));
  PlainLabel(this, QStringLiteral("赠予："), QRect(16, 116, 48, 24));
  users_ = new QComboBox(this);
  users_->setGeometry(64, 116, 216, 24);
  users_->setPlaceholderText(Q(kBagNoReceiver));
  connect(users_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // SyncUsers moves the index as well; without this test its clear() would pass -1 to the model
    // before selected() is read back.
    if (!syncing_) model_.Select(index);
  });
  PlainLabel(this, QStringLiteral("赠送："), QRect(16, 150, 48, 24));
  quantity_ = new QLineEdit(QStringLiteral("1"), this);
  quantity_->setGeometry(64, 150, 80, 24);
  preset_button_ = new QPushButton(QStringLiteral("▼"), this);
  preset_button_->setGeometry(146, 150, 24, 24);
  connect(preset_button_, &QPushButton::clicked, this, &BagWindow::ShowPresets);
  send_ = new QPushButton(QStringLiteral("赠送"), this);
  send_->setGeometry(200, 150, 80, 26);
  connect(send_, &QPushButton::clicked, this, &BagWindow::Send);
  presets_ = new QListWidget(this);
  for (const auto caption : BagModel::PresetCaptions()) presets_->addItem(Q(caption));
  presets_->setGeometry(64, 0, 130, 150);
  presets_->hide();
  presets_->installEventFilter(this);
  connect(presets_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { PickPreset(presets_->row(item)); });
  // Comes last because it writes to name_, price_ and count_, which must exist by then.
  SetInfo(0);
}

void BagWindow::SetInfo(uint8_t kind) {
  model_.SetInfo(kind);
  ShowTexts();
}

void BagWindow::SetVoiceInfo(int32_t count) {
  model_.SetVoiceInfo(count);
  ShowTexts();
}

void BagWindow::ShowTexts() {
  const BagModel::Texts t = model_.texts();
  name_->setText(Q(t.name));
  price_->setText(Q(t.price));
  count_->setText(Q(t.count));
}

void BagWindow::AddUser(uint32_t id, std::u16string_view nick, bool is_add) {
  model_.AddUser(id, nick, is_add);
  SyncUsers();
}

void BagWindow::DeleteUser(uint32_t id) {
  model_.DeleteUser(id);
  SyncUsers();
}

void BagWindow::ClearView() {
  model_.ClearView();
  SyncUsers();
}

// Rebuilds the whole box in the model's order, so a box index is also an index into
// model_.users(). Any change to the model's users has to be followed by this call.
void BagWindow::SyncUsers() {
  syncing_ = true;
  users_->clear();
  for (const BagModel::User& u : model_.users()) users_->addItem(Q(u.nick));
  users_->setCurrentIndex(model_.selected());
  syncing_ = false;
}

void BagWindow::Send() {
  const auto send = model_.DecideSend(quantity_->text().toStdU16String());
  if (!send) return;
  // Kind 0 goes to OnSendVoice and any other kind to OnSendCashWawa. A callback that was not set
  // drops the send silently.
  const auto& handler = send->kind == 0 ? OnSendVoice : OnSendCashWawa;
  if (handler) handler(send->receiver_id, send->count);
}

void BagWindow::ShowPresets() {
  // Opens upwards, with the list's bottom edge on the top of the quantity field: 150 - 150 puts it
  // at y 0.
  presets_->move(quantity_->x(), quantity_->y() - presets_->height());
  presets_->show();
  presets_->raise();
  // Focus is needed for closing: the list hides on FocusOut, which it gets only after having had
  // focus.
  presets_->setFocus();
}

void BagWindow::PickPreset(int row) {
  const auto captions = BagModel::PresetCaptions();
  if (row >= 0 && static_cast<size_t>(row) < captions.size()) {
    // List rows were added in caption order, so the row indexes the captions directly. A caption
    // without a number leaves the typed quantity as it was.
    if (const auto n = BagModel::PresetNumber(captions[static_cast<size_t>(row)])) quantity_->setText(QString::number(*n));
  }
  presets_->hide();
}

bool BagWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == presets_ && event->type() == QEvent::FocusOut) {
    presets_->hide();
  } else if (watched == strip_ && event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The window has no system frame, so the drag is handed to the window system here.
    // windowHandle() is null until the native window exists.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace client::room
