/*
 * Turns a chosen icon, a quantity text and a receiver into a give, which leaves through callbacks.
 * Each icon carries its gift's position in the shared catalogue, and selection, hover and pictures
 * all go through that position, so it has to be reset or refilled when the catalogue changes.
 * InitGive stores the catalogue and fills the view through InitPage, which every tab change runs
 * again. Receivers live in a separate list that is copied into the combo box after each change.
 * Layout places all controls by hand, from the widths MeasureBar finds.
 */
#include "client/room/gifts/GiftPanel.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QToolButton>

#include "client/room/gifts/GiftHintWindow.h"
#include "client/room/gifts/GiftRules.h"
#include "client/widgets/PictureList.h"

namespace client::room {

namespace {

// Holds the gift's catalogue position, which differs from the row because a tab shows only one
// group.
constexpr int kGiftIndexRole = Qt::UserRole + 1;
constexpr int kQuantityWidth = 50;
constexpr int kReceiverWidth = 83;
constexpr int kPresetWidth = 110;
constexpr int kPresetHeight = 160;
constexpr int kLockWidth = 24;

// A label's or button's text with a little room either side.
int TextWidth(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text) + 4; }

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Keys the quantity box takes: digits, space and backspace; keys that type
// nothing (arrows, Tab) pass.
bool QuantityKey(const QKeyEvent& e) {
  // Tested before the text, because Backspace can carry a control character that the digit test
  // would refuse.
  if (e.key() == Qt::Key_Backspace) return true;
  const QString text = e.text();
  if (text.isEmpty()) return true;
  // isDigit also accepts digits of other scripts; the limit of 128 leaves only 0 to 9.
  for (const QChar c : text) {
    if (!(c.isDigit() && c.unicode() < 128) && c != u' ') return false;
  }
  return true;
}

// The icons on their cells: the selected one on the selection background
// (drawn here: the service ships no picture of it), the others on the view's
// ground; the icon centred, 5 pixels below the cell's top, never tinted.
class GiftIconDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole cell without calling the base class, so the style adds no highlight or focus
  // frame of its own.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect cell = option.rect;
    p->save();
    if (option.state & QStyle::State_Selected) {
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(GiftPanel::kSelectedFill.darker(140), 1));
      p->setBrush(GiftPanel::kSelectedFill);
      // The half-pixel inset puts the one-pixel edge on pixel centres, so its straight sides stay
      // sharp under antialiasing.
      p->drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else {
      p->fillRect(cell, option.palette.brush(QPalette::Base));
    }
    // A cell without a picture gives a null pixmap and shows only its ground. A 54-pixel icon in a
    // 66-pixel cell starts (66 - 54) / 2 = 6 pixels from the left.
    const QPixmap icon = index.data(Qt::DecorationRole).value<QIcon>().pixmap(option.decorationSize);
    if (!icon.isNull()) p->drawPixmap(cell.left() + (cell.width() - icon.width()) / 2, cell.top() + 5, icon);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {GiftPanel::kGrid, GiftPanel::kGrid};
  }
};

}  // namespace

GiftPanel::GiftPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Giftpanel"));
  resize(204, 180);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("tab_gift"));
  for (const char* caption : {"热门", "友谊", "爱情", "豪华"}) tabs_->addTab(QString::fromUtf8(caption));
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  view_ = new QListView(this);
  view_->setObjectName(QStringLiteral("listview"));
  view_->setViewMode(QListView::IconMode);
  view_->setMovement(QListView::Static);
  view_->setResizeMode(QListView::Adjust);
  view_->setGridSize(QSize(kGrid, kGrid));
  view_->setIconSize(QSize(54, 54));
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setUniformItemSizes(true);
  view_->setItemDelegate(new GiftIconDelegate(view_));
  // Without tracking, moves would arrive only while a button is held, and the hover hint depends
  // on plain moves.
  view_->setMouseTracking(true);
  view_->verticalScrollBar()->setSingleStep(10);
  view_->verticalScrollBar()->setPageStep(50);
  // Mouse events of a scroll area go to its viewport, so the filter sits there and not on the
  // view.
  view_->viewport()->installEventFilter(this);
  model_ = new QStandardItemModel(view_);
  view_->setModel(model_);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("panel_bg"));
  quantity_label_ = new QLabel(QStringLiteral("数量"), bar_);
  quantity_ = new QComboBox(bar_);
  quantity_->setObjectName(QStringLiteral("combobox2"));
  quantity_->setEditable(true);
  // Typed numbers stay out of the drop-down list; the presets have their own list box.
  quantity_->setInsertPolicy(QComboBox::NoInsert);
  quantity_->setMaxVisibleItems(12);
  quantity_->setMinimumWidth(kQuantityWidth);
  quantity_->setEditText(QStringLiteral("1"));
  quantity_->lineEdit()->installEventFilter(this);
  preset_button_ = new QToolButton(bar_);
  preset_button_->setObjectName(QStringLiteral("button_giftcmb"));
  preset_button_->setArrowType(Qt::DownArrow);
  preset_button_->setFixedSize(16, 22);
  to_label_ = new QLabel(QStringLiteral("给"), bar_);
  receivers_box_ = new QComboBox(bar_);
  receivers_box_->setObjectName(QStringLiteral("combobox2"));
  receivers_box_->setMinimumWidth(40);
  receivers_box_->setMaxVisibleItems(5);
  secret_ = new QCheckBox(QStringLiteral("神秘送礼"), bar_);
  secret_->hide();  // kept, never shown
  lock_ = new QToolButton(bar_);
  lock_->setObjectName(QStringLiteral("button_lock"));
  lock_->setCheckable(true);
  lock_->setText(QStringLiteral("锁"));
  lock_->setToolTip(QStringLiteral("锁定数量"));
  lock_->hide();
  give_ = new QPushButton(QStringLiteral("赠送"), bar_);
  give_->setObjectName(QStringLiteral("button_zengsong"));

  presets_ = new QListWidget(this);
  presets_->setObjectName(QStringLiteral("listbox"));
  // Rows keep the order of QuantityPresets, because PickPreset finds the quantity by row number.
  for (const QuantityPreset& p : QuantityPresets()) presets_->addItem(Q(p.text));
  presets_->hide();
  presets_->installEventFilter(this);

  hint_ = new GiftHintWindow(this);
  hint_->hide();

  // Connected after the tabs were added, so their first currentChanged fills nothing; the first
  // fill comes from InitGive. Tab 0 shows group 1.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { InitPage(index + 1); });
  connect(give_, &QPushButton::clicked, this, [this] { Give(); });
  connect(preset_button_, &QToolButton::clicked, this, [this] { ShowPresets(); });
  connect(presets_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { PickPreset(presets_->row(item)); });
  // Only a change made by the user may reach the receiver list; SyncReceivers raises the flag
  // while it rebuilds the box.
  connect(receivers_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!syncing_) receivers_.Select(index);
  });
  SyncReceivers();
  // A resize before the first show delivers its event only at the show, so the controls are placed
  // here once.
  Layout();
}

GiftPanel::~GiftPanel() = default;

void GiftPanel::InitGive(uint32_t user_id, std::u16string_view nick, const QString& picture_folder,
                         std::shared_ptr<const GiftCatalogue> gifts, const PictureList* pictures) {
  user_id_ = user_id;
  nick_ = nick;
  folder_ = picture_folder;
  gifts_ = std::move(gifts);
  pictures_ = pictures;
  // Both are positions in the old catalogue and mean nothing in the new one.
  hovered_ = -1;
  last_given_ = -1;
  // Changing the tab fills the view through currentChanged. With tab 0 already current no signal
  // would come, so the other branch calls InitPage itself.
  if (model_->rowCount() == 0 && tabs_->currentIndex() != 0) {
    tabs_->setCurrentIndex(0);  // fills group 1
  } else {
    InitPage(tabs_->currentIndex() + 1);
  }
}

// Rebuilds the view for one group. Clearing the model also drops the selection, so after a tab
// change or refresh SelectedGift returns null until an icon is chosen again.
void GiftPanel::InitPage(int group) {
  HideHint();
  // Painting stays off until all rows are in, so the half-filled view is not shown.
  view_->setUpdatesEnabled(false);
  model_->clear();
  if (gifts_) {
    for (size_t i = 0; i < gifts_->size(); ++i) {
      const common::TGiftInfo& gift = (*gifts_)[i];
      if (gift.GroupID != group) continue;
      auto* item = new QStandardItem();
      // If the group's gifts stand at catalogue positions 3 and 7, rows 0 and 1 store 3 and 7.
      item->setData(static_cast<int>(i), kGiftIndexRole);
      if (pictures_ != nullptr) {
        // A missing picture leaves the row in place without an icon, so the gift can still be
        // selected and later refreshed.
        const QImage& picture = pictures_->At(static_cast<int>(i));
        if (!picture.isNull()) item->setIcon(QIcon(QPixmap::fromImage(picture)));
      }
      item->setEditable(false);
      model_->appendRow(item);
    }
  }
  view_->setGridSize(QSize(kGrid, kGrid));
  view_->setUpdatesEnabled(true);
}

// An index can stay current after its selection is removed, so both are checked. The pointer leads
// into the shared catalogue and is good only as long as that catalogue is held.
const common::TGiftInfo* GiftPanel::SelectedGift() const {
  const QModelIndex index = view_->currentIndex();
  if (!index.isValid() || !gifts_ || !view_->selectionModel()->isSelected(index)) return nullptr;
  const int at = index.data(kGiftIndexRole).toInt();
  if (at < 0 || at >= static_cast<int>(gifts_->size())) return nullptr;
  return &(*gifts_)[static_cast<size_t>(at)];
}

// DecideGive yields one of three outcomes: a tip, a firework or an ordinary give. A tip ends the
// call with the quantity kept; the other two go out through their own callback and may reset the
// quantity.
void GiftPanel::Give() {
  // This handler gates the whole button: without it neither fireworks nor tips go out.
  if (!OnGiveGift) return;
  const common::TGiftInfo* gift = SelectedGift();
  const GiveDecision decision =
      DecideGive(gift, quantity_->currentText().toStdU16String(), receivers_.ReceiverId(), secret_->isChecked());
  if (const auto* tip = std::get_if<GiftTip>(&decision)) {
    // A gift is chosen but the give was refused: selecting the text lets the next typed digit
    // replace it.
    if (gift != nullptr) quantity_->lineEdit()->selectAll();
    if (OnShowTip) OnShowTip(tip->text);
    return;
  }
  if (const auto* fire = std::get_if<GiftFire>(&decision)) {
    if (OnSendFire) OnSendFire(fire->type, fire->is_hide, fire->count, fire->gift_id);
  } else if (const auto* give = std::get_if<GiftGive>(&decision)) {
    OnGiveGift(give->receiver_id, give->gift_id, give->count, give->word, give->is_hide);
  }
  // isHidden reads the lock's own state; isVisible would also be false whenever the panel itself
  // is not shown.
  if (ResetQuantityAfterGive(!lock_->isHidden(), lock_->isChecked())) quantity_->setEditText(QStringLiteral("1"));
  last_given_ = static_cast<int>(gift - gifts_->data());
}

void GiftPanel::AppendUser(uint32_t user_id, std::u16string_view nick, bool add) {
  receivers_.AppendUser(user_id, nick, add);
  SyncReceivers();
}

void GiftPanel::DeleteUser(uint32_t user_id) {
  receivers_.DeleteUser(user_id);
  SyncReceivers();
}

// Resets receivers, quantity and the secret box; the catalogue, current tab and lock stay as they
// are.
void GiftPanel::ClearView() {
  last_given_ = -1;
  receivers_.Clear();
  SyncReceivers();
  quantity_->setEditText(QStringLiteral("1"));
  secret_->setChecked(false);
}

void GiftPanel::SetLockVisible(bool visible) {
  // Visibility comes first because Layout reads it: the lock's 24 pixels and its gap are taken
  // from or returned to the receiver box.
  lock_->setVisible(visible);
  Layout();
}

// Clearing and refilling the box emits index changes. Without the flag they would overwrite the
// list's selection, for example with -1 on clear, before it is read back below.
void GiftPanel::SyncReceivers() {
  syncing_ = true;
  receivers_box_->clear();
  for (const auto& entry : receivers_.entries()) receivers_box_->addItem(Q(entry.nick));
  receivers_box_->setCurrentIndex(receivers_.selected());
  syncing_ = false;
}

// Opens the list upwards from the bar, no taller than the space below the tabs, its own rows or
// 160. In a panel 180 high the bar starts at 150 and the tabs end at 22, which leaves at most 128.
void GiftPanel::ShowPresets() {
  const int top = tabs_->geometry().bottom() + 1;
  const int room = std::max(0, bar_->geometry().top() - top);
  const int rows = presets_->count() * std::max(1, presets_->sizeHintForRow(0)) + 2 * presets_->frameWidth();
  const int height = std::min({room, rows, kPresetHeight});
  // The quantity box is a child of the bar and the list a child of the panel, so the position has
  // to be converted.
  const QPoint left = quantity_->mapTo(this, QPoint(0, 0));
  presets_->setGeometry(left.x(), bar_->geometry().top() - height, kPresetWidth, height);
  presets_->show();
  presets_->raise();
  // The list closes when it loses focus, so it has to get focus first.
  presets_->setFocus();
}

void GiftPanel::PickPreset(int row) {
  const auto presets = QuantityPresets();
  if (row >= 0 && row < static_cast<int>(presets.size())) {
    quantity_->setEditText(QString::number(presets[static_cast<size_t>(row)].quantity));
  }
  presets_->hide();
}

void GiftPanel::HideHint() {
  // Forgetting the gift makes the next hover fill the hint again, with a fresh affordable count.
  hovered_ = -1;
  hint_->hide();
}

// Each move places the hint again, but its texts, picture and count are fetched only when the
// pointer reaches another gift. Any point without a gift hides it.
void GiftPanel::HoverAt(const QPoint& at, const QPoint& global) {
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  if (!InGiftHintBand(at.x())) return HideHint();
  // The probe is shifted left of the pointer, so the gift found can differ from the icon exactly
  // under it.
  const QModelIndex index = view_->indexAt(QPoint(at.x() - kGiftHintProbeShift, at.y()));
  if (!index.isValid() || !gifts_) return HideHint();
  const int gift_at = index.data(kGiftIndexRole).toInt();
  if (gift_at < 0 || gift_at >= static_cast<int>(gifts_->size())) return HideHint();
  const common::TGiftInfo& gift = (*gifts_)[static_cast<size_t>(gift_at)];
  if (gift_at != hovered_) {
    hovered_ = gift_at;
    const int64_t count = OnGetBuyCount ? OnGetBuyCount(gift.Price) : 0;
    hint_->SetHintAInfo(folder_, gift, count);
  }
  // The pointer's screen: a second screen has its own edges.
  const QScreen* screen = QGuiApplication::screenAt(global);
  // screenAt gives null for a point on no screen; the panel's own screen is next, then a fixed
  // area.
  if (screen == nullptr) screen = this->screen();
  const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  // Horizontally the hint follows the icon's cell, vertically the pointer.
  const QPoint icon_left = view_->viewport()->mapToGlobal(view_->visualRect(index).topLeft());
  const HintRect r =
      PlaceGiftHint(icon_left.x(), global.y(), HintRect{work.x(), work.y(), work.width(), work.height()});
  hint_->setGeometry(r.x, r.y, r.width, r.height);
  hint_->show();
}

bool GiftPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == quantity_->lineEdit() && event->type() == QEvent::KeyPress) {
    // Returning true swallows the key before the line edit sees it.
    if (!QuantityKey(*static_cast<QKeyEvent*>(event))) return true;
  } else if (watched == view_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      HoverAt(e->position().toPoint(), e->globalPosition().toPoint());
    } else if (event->type() == QEvent::Leave) {
      HideHint();
    }
  } else if (watched == presets_ && event->type() == QEvent::FocusOut) {
    presets_->hide();
  }
  return QWidget::eventFilter(watched, event);
}

void GiftPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

// The fixed part counts one leading pixel and one after each of its six controls, lock included.
// The receiver box's own trailing pixel is left to the callers, which is the extra 1 in BarWidth
// and Layout.
GiftPanel::BarWidths GiftPanel::MeasureBar() const {
  BarWidths b;
  b.give = TextWidth(give_, give_->text()) + 14;
  b.fixed = 1 + TextWidth(quantity_label_, quantity_label_->text()) + 1 + kQuantityWidth + 1 + preset_button_->width() +
            1 + TextWidth(to_label_, to_label_->text()) + 1 + kLockWidth + 1 + b.give + 1;
  // The receiver box as wide as the placeholder's text needs in this style
  // (frame, margins and arrow), and never below the usual 83.
  QStyleOptionComboBox option;
  option.initFrom(receivers_box_);
  const QFontMetrics metrics = receivers_box_->fontMetrics();
  const QSize text(metrics.horizontalAdvance(Q(kReceiverPlaceholder)) + 4, metrics.height());
  const int whole =
      receivers_box_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, receivers_box_).width();
  b.receiver = std::max(kReceiverWidth, whole);
  return b;
}

int GiftPanel::BarWidth() const {
  const BarWidths b = MeasureBar();
  return b.fixed + b.receiver + 1;
}

void GiftPanel::Layout() {
  const int w = width();
  const int h = height();
  tabs_->setGeometry(0, 0, w, kTabHeight);
  // At a height of 180 the view gets 180 - 22 - 30 = 128 pixels; a panel too low for both strips
  // gives it 0, not a negative height.
  view_->setGeometry(0, kTabHeight, w, std::max(0, h - kTabHeight - kBarHeight));
  bar_->setGeometry(0, std::max(0, h - kBarHeight), w, kBarHeight);
  // Left to right, each centred in the bar's height; the receiver box gives
  // up width (down to a minimum) so that "赠送" always fits.
  const BarWidths bar = MeasureBar();
  // MeasureBar counts the lock as shown, so a hidden one gives back 24 + 1 = 25 pixels.
  const int fixed = bar.fixed - (lock_->isHidden() ? kLockWidth + 1 : 0);
  // With a width of 204, 130 fixed and a whole box of 83, the box gets 204 - 130 - 1 = 73. The
  // upper bound is at least 83, so the clamp's limits stay in order.
  const int receiver_width = std::clamp(w - fixed - 1, 40, bar.receiver);
  int x = 1;
  const auto place = [&](QWidget* control, int width, int height) {
    // In the bar of 30, controls 22 high start at 4 and the give button, 24 high, at 3. The order
    // of the calls below is the order on screen.
    control->setGeometry(x, (kBarHeight - height) / 2, width, height);
    x += width + 1;
  };
  place(quantity_label_, TextWidth(quantity_label_, quantity_label_->text()), 22);
  place(quantity_, kQuantityWidth, 22);
  place(preset_button_, preset_button_->width(), 22);
  place(to_label_, TextWidth(to_label_, to_label_->text()), 22);
  place(receivers_box_, receiver_width, 22);
  if (!lock_->isHidden()) place(lock_, kLockWidth, 22);
  place(give_, bar.give, 24);
}

}  // namespace client::room
