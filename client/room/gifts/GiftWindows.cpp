/*
 * Builds two Qt windows over a shared icon view whose items carry catalogue indexes, so a press or
 * a hover leads from the item back to the gift. An event filter on the view's viewport turns
 * pointer moves into hint updates; in GiftWindow it also turns a left press into a give, while
 * RunwayGiftWindow lets the view select and waits for Confirm. Gifts leave through the callbacks,
 * which the owner sets and which may be empty. GiftWindow keeps its own user list and rebuilds the
 * combo from it; RunwayGiftWindow keeps ids in step with the combo's rows.
 */
#include "client/room/gifts/GiftWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <algorithm>
#include <functional>

#include "client/room/gifts/GiftHintWindow.h"
#include "client/room/gifts/GiftRules.h"
#include "client/room/gifts/RunwayGiftRules.h"
#include "client/widgets/PictureList.h"

namespace client::room {

namespace {

// Holds the catalogue index, which differs from the row once the list is filtered: if gifts 3 and
// 7 match, rows 0 and 1 carry 3 and 7.
constexpr int kGiftIndexRole = Qt::UserRole + 1;
constexpr int kCell = 62;
constexpr int kHintWiden = 200;
// Serves as both the runway hint's width and its shift to the left, so changing it keeps the
// hint's right edge on the icon.
constexpr int kRunwayHintWiden = 222;
constexpr int kHintTaller = 148;
constexpr int kNoCursorHeight = 20;

// The length is passed explicitly because a string_view need not end in a null.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// Plain digits without captions, since the combo's current text itself is read as the count. Built
// on first use and shared by both windows.
const QStringList& FixedQuantities() {
  static const QStringList list = {QStringLiteral("1"),   QStringLiteral("9"),   QStringLiteral("13"),
                                   QStringLiteral("14"),  QStringLiteral("21"),  QStringLiteral("66"),
                                   QStringLiteral("88"),  QStringLiteral("99"),  QStringLiteral("521"),
                                   QStringLiteral("666"), QStringLiteral("888"), QStringLiteral("999"),
                                   QStringLiteral("1314")};
  return list;
}

QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 24);
  return label;
}

// The hint's gift with its share counted in "点", as these windows show it.
common::TGiftInfo SharedInPoints(common::TGiftInfo gift) {
  // The gift came by value, so the flag changes this copy and not the shared catalogue.
  gift.NoTick = true;
  return gift;
}

// The icon view's pointer events both windows answer alike: a move is a
// hover step, leaving ends the hover. True when the event was one of them.
bool HoverEvent(QEvent* event, const std::function<void(QPoint, QPoint)>& hover, const std::function<void()>& leave) {
  // The first point is in viewport coordinates, for finding the icon; the second is on the screen,
  // for placing the hint, which is set in global coordinates.
  if (event->type() == QEvent::MouseMove) {
    auto* e = static_cast<QMouseEvent*>(event);
    hover(e->position().toPoint(), e->globalPosition().toPoint());
    return true;
  }
  if (event->type() == QEvent::Leave) {
    leave();
    return true;
  }
  return false;
}

}  // namespace

// A list of fixed cells that knows indexes and pictures but no gifts. Callers must check an index
// against their catalogue before using it, because the view keeps no link to the list it was
// filled for.
class GiftIconView final : public QListWidget {
 public:
  explicit GiftIconView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    // Icon mode lets the user drag items around by default; this pins them to the grid.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setGridSize(QSize(kCell, kCell));
    setIconSize(QSize(48, 48));
    // Without tracking, Qt reports moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
  }

  // One icon per catalogue index, in the order given.
  void Fill(const std::vector<int32_t>& indexes, const PictureList* pictures) {
    // Deletes the old items, so item pointers and rows taken before a refill are no longer valid.
    clear();
    if (pictures != nullptr && !pictures->Size().isEmpty()) setIconSize(pictures->Size());
    for (const int32_t i : indexes) {
      auto* item = new QListWidgetItem(this);
      item->setData(kGiftIndexRole, i);
      item->setToolTip({});
      if (pictures != nullptr) {
        const QImage& picture = pictures->At(i);
        // Pictures are looked up by catalogue index, not by row. A null picture leaves the item
        // without an icon, but it keeps its cell and can still be hovered and pressed.
        if (!picture.isNull()) item->setIcon(QIcon(QPixmap::fromImage(picture)));
      }
      item->setSizeHint(QSize(kCell, kCell));
    }
    setGridSize(QSize(kCell, kCell));
  }

  // The catalogue index of the icon at a point of the viewport (-1: none).
  int GiftAt(const QPoint& at) const {
    const QListWidgetItem* item = itemAt(at);
    return item != nullptr ? item->data(kGiftIndexRole).toInt() : -1;
  }
};

int CursorPictureHeight() {
  const QCursor cursor = QCursor();
  const QPixmap picture = cursor.pixmap();
  // A cursor given by shape has no pixmap, and the fallback height then applies.
  return picture.isNull() ? kNoCursorHeight : picture.height();
}

// ---- gift window

GiftWindow::GiftWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("赠送礼物"));
  setFixedSize(kWidth, 300);
  tabs_ = new QTabBar(this);
  for (const char* caption : {"热门", "友谊", "爱情", "豪华"}) tabs_->addTab(QString::fromUtf8(caption));
  tabs_->setExpanding(false);
  tabs_->setGeometry(0, 0, kWidth, 24);
  icons_ = new GiftIconView(this);
  icons_->setGeometry(0, 24, kWidth, 240);
  // The view's mouse events arrive at its viewport, so a filter on the view itself would miss
  // them.
  icons_->viewport()->installEventFilter(this);
  Caption(this, QStringLiteral("赠与："), 6, 270, 44);
  receivers_ = new QComboBox(this);
  receivers_->setGeometry(50, 270, 150, 24);
  receivers_->setPlaceholderText(QStringLiteral("请选择！"));
  Caption(this, QStringLiteral("赠送数："), 210, 270, 56);
  quantity_ = new QComboBox(this);
  quantity_->addItems(FixedQuantities());
  quantity_->setGeometry(266, 270, 80, 24);
  Caption(this, QStringLiteral("价格："), 356, 270, 44);
  price_ = new QLineEdit(this);
  price_->setReadOnly(true);
  price_->setGeometry(400, 270, 110, 24);
  hint_ = new GiftHintWindow(this);
  hint_->hide();
  // Connected after the tabs and the hint exist: adding the first tab changes the current index,
  // and FillGroup needs the hint. Groups count from 1 and tabs from 0, so tab 2 shows group 3; no
  // current tab falls back to group 1.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { FillGroup(index < 0 ? 1 : index + 1); });
  connect(receivers_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Takes over the user's own pick; changes made while SyncReceivers rebuilds the list are
    // ignored.
    if (!syncing_) selected_user_ = index;
  });
}

GiftWindow::~GiftWindow() = default;

// Defined here because the conversion to QListWidget needs the complete GiftIconView, which the
// header only declares.
QListWidget* GiftWindow::view() const { return icons_; }

// Shares ownership of the catalogue, but keeps a bare pointer to the pictures and reads it again
// at each tab change, so the pictures must outlive their use here. The tab in front is refilled at
// once; the receivers are left alone.
void GiftWindow::InitGive(uint32_t user_id, std::u16string_view nick, std::shared_ptr<const GiftCatalogue> gifts,
                          const PictureList* pictures, const QString& folder) {
  user_id_ = user_id;
  nick_ = nick;
  gifts_ = std::move(gifts);
  pictures_ = pictures;
  folder_ = folder;
  FillGroup(tabs_->currentIndex() < 0 ? 1 : tabs_->currentIndex() + 1);
}

void GiftWindow::FillGroup(int group) {
  // The icon under the hint is about to be deleted.
  HideHint();
  std::vector<int32_t> indexes;
  if (gifts_) {
    for (size_t i = 0; i < gifts_->size(); ++i)
      if ((*gifts_)[i].GroupID == group) indexes.push_back(static_cast<int32_t>(i));
  }
  icons_->Fill(indexes, pictures_);
}

// A listed user is renamed whatever the flag says; an unlisted one is added only when is_add is
// set. With the flag set, the user also becomes the selected receiver, even if already listed.
void GiftWindow::AppendUser(uint32_t id, std::u16string_view nick, bool is_add) {
  auto it = std::find_if(users_.begin(), users_.end(), [id](const auto& u) { return u.first == id; });
  if (it != users_.end()) {
    it->second = nick;
  } else if (is_add) {
    users_.emplace_back(id, std::u16string(nick));
    // Adding may move the vector's storage, so the iterator is taken anew.
    it = users_.end() - 1;
  }
  if (is_add && it != users_.end()) selected_user_ = static_cast<int>(it - users_.begin());
  SyncReceivers();
}

void GiftWindow::DeleteUser(uint32_t id) {
  const auto it = std::find_if(users_.begin(), users_.end(), [id](const auto& u) { return u.first == id; });
  if (it == users_.end()) return;
  const int index = static_cast<int>(it - users_.begin());
  users_.erase(it);
  if (selected_user_ == index) {
    selected_user_ = -1;
  } else if (selected_user_ > index) {
    // Users behind the removed one move up a place: with entry 2 selected, removing entry 0 makes
    // the selection 1, still the same person.
    --selected_user_;
  }
  SyncReceivers();
}

void GiftWindow::ClearView() {
  last_given_ = -1;
  users_.clear();
  selected_user_ = -1;
  SyncReceivers();
  // Back to the first quantity, "1".
  quantity_->setCurrentIndex(0);
}

// Rebuilds the combo from users_ and selected_user_, which are the source of truth. Call it after
// each change to either.
void GiftWindow::SyncReceivers() {
  // Clearing the combo reports index -1; without this flag the handler would store it and the
  // selection would be lost before it is restored below.
  syncing_ = true;
  receivers_->clear();
  for (const auto& u : users_) receivers_->addItem(Q(u.second));
  receivers_->setCurrentIndex(selected_user_);
  syncing_ = false;
}

// Gives straight away, with no confirmation. A row out of range, an unset callback or a missing
// catalogue makes it do nothing.
void GiftWindow::PressIcon(int row) {
  QListWidgetItem* item = icons_->item(row);
  if (item == nullptr || !OnGiveGift || !gifts_) return;
  const int at = item->data(kGiftIndexRole).toInt();
  if (at < 0 || at >= static_cast<int>(gifts_->size())) return;
  const int32_t count = QuantityOr(quantity_->currentText().toStdU16String(), 1);
  // A count of 0 gives nothing and leaves the quantity box blank.
  if (count == 0) {
    quantity_->setCurrentIndex(-1);
    return;
  }
  // Receiver 0 means that nobody is selected; the give is still reported and the callback has to
  // deal with it.
  const uint32_t receiver = selected_user_ >= 0 ? users_[static_cast<size_t>(selected_user_)].first : 0;
  OnGiveGift(receiver, (*gifts_)[static_cast<size_t>(at)].GiftID, count, u"", false);
  last_given_ = at;
  // The icon acts as a button, so no selection stays behind.
  icons_->clearSelection();
}

void GiftWindow::HoverAt(const QPoint& at, const QPoint& global) {
  // The probe is shifted left by 4 pixels, so at x = 64 the icon under x = 60 is described. A
  // press uses the unshifted point.
  const int gift_at = icons_->GiftAt(QPoint(at.x() - kGiftHintProbeShift, at.y()));
  if (gift_at < 0 || !gifts_ || gift_at >= static_cast<int>(gifts_->size())) {
    price_->clear();
    return HideHint();
  }
  const common::TGiftInfo& gift = (*gifts_)[static_cast<size_t>(gift_at)];
  // The texts and the buy count are worked out when the icon changes; further moves over the same
  // icon just reposition the hint.
  if (gift_at != hovered_) {
    hovered_ = gift_at;
    hint_->SetHintAInfo(folder_, SharedInPoints(gift), OnGetBuyCount ? OnGetBuyCount(gift.Price) : 0);
    price_->setText(QString::number(gift.Price));
  }
  // Not null here: the same point has just yielded a gift index.
  const QListWidgetItem* item = icons_->itemAt(QPoint(at.x() - kGiftHintProbeShift, at.y()));
  const int icon_left = icons_->viewport()->mapToGlobal(icons_->visualItemRect(item).topLeft()).x();
  hint_->setGeometry(icon_left, global.y() + CursorPictureHeight(), kHintWiden, kHintTaller);
  hint_->show();
}

void GiftWindow::HideHint() {
  if (hint_->isVisible()) hint_->hide();
}

bool GiftWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == icons_->viewport()) {
    if (HoverEvent(
            event, [this](QPoint at, QPoint global) { HoverAt(at, global); },
            [this] {
              HideHint();
              // Forgetting the icon makes the next entry ask for the buy count again, so a changed
              // balance shows.
              hovered_ = -1;
            })) {
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const QListWidgetItem* item = icons_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (item != nullptr) PressIcon(icons_->row(item));
      // Swallows left presses, also those on empty space, so the view never starts a selection
      // from them. Moves and leaves fall through to the base class and reach the view as usual.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void GiftWindow::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget does not close on Escape by itself. The constructor sets no delete-on-close,
  // so closing hides the window and keeps its lists.
  if (event->key() == Qt::Key_Escape) return close(), void();
  QWidget::keyPressEvent(event);
}

// ---- runway window

RunwayGiftWindow::RunwayGiftWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("赠言礼物"));
  setFixedSize(400, 330);
  icons_ = new GiftIconView(this);
  icons_->setGeometry(0, 0, 400, 200);
  icons_->viewport()->installEventFilter(this);
  Caption(this, QStringLiteral("赠予："), 10, 206, 44);
  receivers_ = new QComboBox(this);
  receivers_->setGeometry(56, 206, 140, 24);
  Caption(this, QStringLiteral("数量："), 206, 206, 44);
  quantity_ = new QComboBox(this);
  // Must come before lineEdit() is used below, which is null for a combo that is not editable.
  quantity_->setEditable(true);
  quantity_->addItems(FixedQuantities());
  quantity_->setCurrentText(QStringLiteral("1"));
  quantity_->setGeometry(252, 206, 80, 24);
  // The pattern also accepts an empty text, so Confirm can meet a blank quantity.
  quantity_->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), quantity_));
  Caption(this, QStringLiteral("输入赠言"), 10, 238, 70);
  word_ = new QLineEdit(this);
  word_->setGeometry(80, 238, 200, 24);
  Caption(this, QStringLiteral("最多20个字"), 288, 238, 100);
  hide_ = new QCheckBox(QStringLiteral("神秘送礼"), this);
  hide_->setGeometry(10, 270, 120, 24);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setGeometry(200, 296, 84, 28);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setGeometry(300, 296, 84, 28);
  connect(ok, &QPushButton::clicked, this, &RunwayGiftWindow::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  hint_ = new GiftHintWindow(this);
  hint_->hide();
}

RunwayGiftWindow::~RunwayGiftWindow() = default;

QListWidget* RunwayGiftWindow::view() const { return icons_; }

// The pictures are copied into icons during the call and the pointer is not kept, unlike in
// GiftWindow. A null catalogue empties the view.
void RunwayGiftWindow::InitGiftList(const QString& folder, std::shared_ptr<const GiftCatalogue> gifts,
                                    const PictureList* pictures) {
  folder_ = folder;
  gifts_ = std::move(gifts);
  const GiftCatalogue none;
  const GiftCatalogue& list = gifts_ ? *gifts_ : none;
  icons_->Fill(RunwayGiftIndexes(list), pictures);
}

// ids_[i] belongs to combo row i, so entries must be added and removed in both. A listed user is
// renamed in place, which leaves the row order alone.
void RunwayGiftWindow::AddUser(uint32_t id, std::u16string_view nick, bool is_add) {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  int index = -1;
  if (it != ids_.end()) {
    index = static_cast<int>(it - ids_.begin());
    receivers_->setItemText(index, Q(nick));
  } else if (is_add) {
    ids_.push_back(id);
    receivers_->addItem(Q(nick));
    index = receivers_->count() - 1;
  }
  if (is_add && index >= 0) receivers_->setCurrentIndex(index);
}

void RunwayGiftWindow::DeleteUser(uint32_t id) {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it == ids_.end()) return;
  // The row is computed from ids_ before the id is erased; the other way round the iterator would
  // be invalid. The combo adjusts its own current index.
  receivers_->removeItem(static_cast<int>(it - ids_.begin()));
  ids_.erase(it);
}

void RunwayGiftWindow::Confirm() {
  const QListWidgetItem* item = icons_->currentItem();
  const common::TGiftInfo* gift = nullptr;
  // A view can have a current item that is no longer selected, so both are checked before the gift
  // counts as chosen.
  if (item != nullptr && item->isSelected() && gifts_) {
    const int at = item->data(kGiftIndexRole).toInt();
    if (at >= 0 && at < static_cast<int>(gifts_->size())) gift = &(*gifts_)[static_cast<size_t>(at)];
  }
  const auto send = DecideRunwaySend(gift, ids_, receivers_->currentIndex(), quantity_->currentText().toStdU16String(),
                                     word_->text().toStdU16String(), hide_->isChecked());
  // Nothing to send leaves the window open with the user's entries intact.
  if (!send) return;
  if (OnSendGift) OnSendGift(send->receiver_id, send->gift_id, send->count, send->word, send->is_hide);
  close();
}

void RunwayGiftWindow::HoverAt(const QPoint& at, const QPoint& global) {
  const int gift_at = icons_->GiftAt(at);
  if (gift_at < 0 || !gifts_ || gift_at >= static_cast<int>(gifts_->size())) return HideHint();
  const common::TGiftInfo& gift = (*gifts_)[static_cast<size_t>(gift_at)];
  if (gift_at != hovered_) {
    hovered_ = gift_at;
    hint_->SetHintAInfo(folder_, SharedInPoints(gift), OnGetBuyCount ? OnGetBuyCount(gift.Price) : 0);
  }
  const int icon_left = icons_->viewport()->mapToGlobal(icons_->visualItemRect(icons_->itemAt(at)).topLeft()).x();
  // The hint lies to the left of the icon: with the icon at 600 it covers 378 to 600.
  hint_->setGeometry(icon_left - kRunwayHintWiden, global.y() + CursorPictureHeight(), kRunwayHintWiden, kHintTaller);
  hint_->show();
}

void RunwayGiftWindow::HideHint() {
  if (hint_->isVisible()) hint_->hide();
}

bool RunwayGiftWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == icons_->viewport()) {
    // The result is not needed: moves, leaves and presses all go on to the view, which must see
    // presses to select the gift for Confirm.
    HoverEvent(
        event, [this](QPoint at, QPoint global) { HoverAt(at, global); },
        [this] {
          HideHint();
          hovered_ = -1;
        });
  }
  return QWidget::eventFilter(watched, event);
}

void RunwayGiftWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return close(), void();
  QWidget::keyPressEvent(event);
}

}  // namespace client::room
