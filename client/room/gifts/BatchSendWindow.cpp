/*
 * Connects the batch widgets to a BatchGiftModel, which owns the users, their check marks and the
 * rules. ShowUsers takes a fresh user list into the model and SyncRows copies it into the item
 * model, from which the delegate paints. Clicks on rows and boxes change the model first, then
 * copy the marks back and recompute the total. Item row i must stay model row i, since both kinds
 * of click rely on it. Confirm shows the model's refusal or raises OnBatchSend and closes.
 */
#include "client/room/gifts/BatchSendWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTreeView>

#include "client/widgets/FrameList.h"
#include "client/widgets/MsgDlg.h"
#include "common/Color.h"

namespace client::room {

namespace {

// SyncRows stores these values on each item and the delegate reads them back; they sit above
// Qt::UserRole to stay clear of Qt's own roles.
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kMngRole = Qt::UserRole + 2;
constexpr int kCheckedRole = Qt::UserRole + 3;
constexpr int kRowHeight = 24;

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// The low byte of the input is red. 16761197 is 0xFFC16D, so blue is 0xFF, green 0xC1 and red
// 0x6D, giving QColor(109, 193, 255).
QColor FromBgr(uint32_t bgr) {
  const uint32_t rgb = common::bgr_to_rgb(bgr);
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

struct BoxSpec {
  BatchSelection tag;
  const char* caption;
};
// The order here is the order on screen, while the tag is the index into boxes_. The tags leave
// gaps, so some slots of boxes_ stay null and loops over it must test for that.
constexpr BoxSpec kBoxes[] = {
    {BatchSelection::Managers, "房间管理"},   {BatchSelection::VipUp, "VIP以上"},
    {BatchSelection::NobleUp, "贵族以上"},    {BatchSelection::Singers, "歌手舞者"},
    {BatchSelection::ListChoice, "列表选择"}, {BatchSelection::PublicMic, "公麦主持"},
    {BatchSelection::MicQueue, "所有麦序"},   {BatchSelection::RegisteredUp, "注册以上"},
};

// Paints each row completely from its item's roles, without the base class's painting. The icon
// lists are borrowed and must outlive the delegate; a null list just means no icons.
class BatchRowDelegate final : public QStyledItemDelegate {
 public:
  BatchRowDelegate(const FrameList* levels, const FrameList* managers, QObject* parent)
      : QStyledItemDelegate(parent), levels_(levels), managers_(managers) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Selection wins over striping; otherwise even and odd rows alternate. This is the view's
    // highlight and is independent of the check mark.
    p->fillRect(r, FromBgr(selected ? kBatchSelectedBgr : (index.row() % 2 == 0 ? kBatchEvenBgr : kBatchOddBgr)));
    // The check box, drawn by hand.
    const QRect check(r.x() + 4, r.y() + (r.height() - 12) / 2, 12, 12);
    p->setPen(QColor(0x55, 0x55, 0x55));
    p->setBrush(Qt::white);
    p->drawRect(check);
    if (index.data(kCheckedRole).toBool()) {
      p->setPen(QPen(QColor(0x10, 0x60, 0x10), 2));
      p->drawLine(check.left() + 2, check.center().y(), check.center().x() - 1, check.bottom() - 2);
      p->drawLine(check.center().x() - 1, check.bottom() - 2, check.right() - 2, check.top() + 2);
    }
    const int level = index.data(kLevelRole).toInt();
    if (levels_ != nullptr) {
      const QImage& icon = levels_->Frame(level);
      if (!icon.isNull()) p->drawImage(QPoint(r.x() + 24, r.y() + (r.height() - icon.height()) / 2), icon);
    }
    const int mng = index.data(kMngRole).toInt();
    // Manager level 0 draws no icon.
    if (mng != 0 && managers_ != nullptr) {
      const QImage& icon = managers_->Frame(mng);
      if (!icon.isNull()) p->drawImage(QPoint(r.right() - 35, r.y() + (r.height() - icon.height()) / 2), icon);
    }
    // Blue is the default: ulVip1 and above turn red, ulZhuce takes the palette's text colour, and
    // every other level stays blue.
    QColor text = Qt::blue;
    if (level >= static_cast<int>(common::TUserLevel::ulVip1)) {
      text = Qt::red;
    } else if (level == static_cast<int>(common::TUserLevel::ulZhuce)) {
      text = option.palette.color(QPalette::WindowText);
    }
    p->setPen(text);
    // Leaves 44 pixels on the left for the check box and level icon and 38 on the right for the
    // manager icon. The max keeps the width from going negative in a narrow column.
    p->drawText(QRect(r.x() + 44, r.y(), std::max(0, r.width() - 44 - 38), r.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // One height for all rows, as setUniformRowHeights on the list requires.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }

 private:
  const FrameList* levels_;
  const FrameList* managers_;
};

}  // namespace

BatchSendWindow::BatchSendWindow(Deps deps, QWidget* parent) : QWidget(parent, Qt::Window), deps_(std::move(deps)) {
  setWindowTitle(QStringLiteral("群刷"));
  setFixedSize(480, 460);
  auto label = [this](const QString& text, QRect at) {
    auto* l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(at);
    return l;
  };
  label(QStringLiteral("礼物类型："), QRect(10, 10, 70, 24));
  gift_type_ = new QComboBox(this);
  for (const char* t : {"热门", "友谊", "爱情", "奢华"}) gift_type_->addItem(QString::fromUtf8(t));
  gift_type_->setGeometry(80, 10, 90, 24);
  label(QStringLiteral("礼物："), QRect(180, 10, 44, 24));
  gift_name_ = new QComboBox(this);
  gift_name_->setGeometry(224, 10, 120, 24);
  label(QStringLiteral("数量："), QRect(10, 42, 70, 24));
  quantity_ = new QComboBox(this);
  quantity_->setEditable(true);
  for (const char* q : {"1", "9", "13", "14", "21", "66", "88", "99", "521", "666", "888", "999", "1314"})
    quantity_->addItem(QString::fromLatin1(q));
  quantity_->setCurrentText(QStringLiteral("1"));
  quantity_->setGeometry(80, 42, 90, 24);
  // Typing takes digits only; a pasted sign is made positive on "确定".
  quantity_->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), quantity_));
  picture_ = new QLabel(this);
  picture_->setGeometry(360, 6, 64, 64);
  picture_->setScaledContents(true);
  gift_label_ = label({}, QRect(180, 42, 170, 24));
  label(QStringLiteral("单价："), QRect(10, 74, 44, 24));
  price_ = label(QStringLiteral("0"), QRect(54, 74, 100, 24));
  label(QStringLiteral("人数："), QRect(160, 74, 44, 24));
  count_ = label(QStringLiteral("0"), QRect(204, 74, 60, 24));
  label(QStringLiteral("总金额："), QRect(270, 74, 60, 24));
  total_ = label(QStringLiteral("0"), QRect(330, 74, 140, 24));

  rows_ = new QStandardItemModel(this);
  list_ = new QTreeView(this);
  list_->setModel(rows_);
  list_->setHeaderHidden(true);
  list_->header()->setStretchLastSection(false);
  list_->setRootIsDecorated(false);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setItemDelegate(new BatchRowDelegate(deps_.level_icons, deps_.manager_icons, list_));
  list_->setUniformRowHeights(true);
  list_->setGeometry(10, 104, 460, 250);
  // Mouse presses on a tree view arrive at its viewport, so a filter on list_ itself would not see
  // them.
  list_->viewport()->installEventFilter(this);

  int i = 0;
  for (const BoxSpec& spec : kBoxes) {
    auto* b = new QCheckBox(QString::fromUtf8(spec.caption), this);
    b->setGeometry(10 + (i % 4) * 115, 362 + (i / 4) * 26, 112, 24);
    boxes_[static_cast<size_t>(spec.tag)] = b;
    const BatchSelection tag = spec.tag;
    // Uses clicked, which setChecked does not emit, so the code can change boxes without running
    // Select again.
    connect(b, &QCheckBox::clicked, this, [this, tag] { Select(tag); });
    ++i;
  }
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setGeometry(290, 420, 84, 28);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setGeometry(384, 420, 84, 28);
  connect(ok, &QPushButton::clicked, this, &BatchSendWindow::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  // Connected after the boxes are filled, so the slots do not run during construction. Gift groups
  // count from 1 and combo indexes from 0, hence the + 1.
  connect(gift_type_, &QComboBox::currentIndexChanged, this, [this](int index) { FillGifts(index + 1); });
  connect(gift_name_, &QComboBox::currentIndexChanged, this, [this] { GiftChanged(); });
  connect(quantity_, &QComboBox::currentTextChanged, this, [this] { UpdateTotal(); });
  // Confirm calls show_box without testing it, so it must be set here; show_tip is tested there
  // and may stay empty.
  if (!deps_.show_box) deps_.show_box = [](const QString& text) { ShowMsgDlg(text, QStringLiteral("信息提示")); };
}

BatchSendWindow::~BatchSendWindow() = default;

QCheckBox* BatchSendWindow::box(BatchSelection which) const { return boxes_[static_cast<size_t>(which)]; }

void BatchSendWindow::SetGifts(std::shared_ptr<const GiftCatalogue> gifts, const QString& folder) {
  // This may free the old catalogue while shown_gifts_ still points into it. FillGifts has to
  // follow before anything reads those pointers.
  gifts_ = std::move(gifts);
  // The gift id is appended directly, so the folder must end with its separator.
  folder_ = folder;
  FillGifts(gift_type_->currentIndex() + 1);
}

void BatchSendWindow::FillGifts(int group) {
  shown_gifts_.clear();
  if (gifts_) {
    for (const common::TGiftInfo* g : BatchGiftModel::GiftsOfGroup(*gifts_, group)) shown_gifts_.push_back(g);
  }
  // Clearing and refilling would fire GiftChanged for passing states. Signals stay blocked and the
  // single call at the end does the work.
  const QSignalBlocker block(gift_name_);
  gift_name_->clear();
  for (const common::TGiftInfo* g : shown_gifts_) gift_name_->addItem(Q(g->GiftName));
  gift_name_->setCurrentIndex(shown_gifts_.empty() ? -1 : 0);
  GiftChanged();
}

// Combo items are added in the order of shown_gifts_, so the index serves both. An empty group has
// index -1 and gives null, which Confirm in the model answers by doing nothing.
const common::TGiftInfo* BatchSendWindow::SelectedGift() const {
  const int i = gift_name_->currentIndex();
  return i >= 0 && static_cast<size_t>(i) < shown_gifts_.size() ? shown_gifts_[static_cast<size_t>(i)] : nullptr;
}

void BatchSendWindow::GiftChanged() {
  const common::TGiftInfo* gift = SelectedGift();
  if (gift != nullptr) {
    gift_label_->setText(QStringLiteral("礼物名称:") + Q(gift->GiftName));
    price_->setText(QString::number(gift->Price));
    const QString file = folder_ + QString::number(gift->GiftID) + QStringLiteral(".bmp");
    if (QFileInfo::exists(file)) picture_->setPixmap(QPixmap(file));  // otherwise the previous stays
  }
  UpdateTotal();
}

void BatchSendWindow::UpdateTotal() {
  count_->setText(QString::number(model_.CheckedCount()));
  const common::TGiftInfo* gift = SelectedGift();
  // Without a gift the price counts as 0, so the total shows 0. Quantity text that is not a number
  // counts as 1 here, although "确定" refuses it.
  total_->setText(QString::number(model_.Total(quantity_->currentText().toStdU16String(), gift ? gift->Price : 0)));
}

// SetUserList should come first, because own_id_ decides which user is left out. Earlier check
// marks do not survive, as the model starts all rows unchecked.
void BatchSendWindow::ShowUsers() {
  const std::vector<common::TUserInRoomInfo> users = deps_.users ? deps_.users() : std::vector<common::TUserInRoomInfo>{};
  model_.ShowUsers(users, own_id_, deps_.is_robot, deps_.order);
  for (QCheckBox* b : boxes_)
    if (b != nullptr) b->setChecked(false);
  SyncRows();
}

// Rebuilds all items from the model, so marks survive, but the view's highlight does not. Call it
// whenever the model gains, loses or reorders rows.
void BatchSendWindow::SyncRows() {
  rows_->clear();
  for (const BatchGiftModel::Row& r : model_.rows()) {
    auto* item = new QStandardItem(Q(r.info.NickName) + QStringLiteral("(") + QString::number(r.info.UserID) +
                                   QStringLiteral(")"));
    item->setData(static_cast<int>(r.info.UserLevel), kLevelRole);
    item->setData(static_cast<int>(r.info.MngLevel), kMngRole);
    item->setData(r.checked, kCheckedRole);
    rows_->appendRow(item);
  }
  list_->setColumnWidth(0, std::max(0, list_->width() - 21));
  UpdateTotal();
}

void BatchSendWindow::DeleteUser(uint32_t id) {
  model_.DeleteUser(id);
  SyncRows();
}

void BatchSendWindow::Select(BatchSelection which) {
  // The check box has already switched when clicked arrives, so this reads the new state.
  const bool checked = box(which)->isChecked();
  // One group: a box checked unchecks the others.
  if (checked) {
    for (QCheckBox* b : boxes_)
      if (b != nullptr && b != box(which)) b->setChecked(false);
  }
  model_.Select(which, checked);
  // Only the check role is rewritten, which keeps the items and with them the highlight and scroll
  // position.
  for (int i = 0; i < rows_->rowCount(); ++i)
    rows_->item(i)->setData(model_.rows()[static_cast<size_t>(i)].checked, kCheckedRole);
  UpdateTotal();
}

void BatchSendWindow::Confirm() {
  // A monostate result, meaning no gift, matches no branch and does nothing. Refusals leave the
  // window open for correction.
  const BatchDecision d = model_.Confirm(SelectedGift(), quantity_->currentText().toStdU16String());
  if (const auto* tip = std::get_if<BatchTip>(&d)) {
    if (deps_.show_tip) deps_.show_tip(tip->text);
  } else if (const auto* b = std::get_if<BatchBox>(&d)) {
    deps_.show_box(Q(b->text));
  } else if (const auto* send = std::get_if<BatchSend>(&d)) {
    // Passes all 200 id slots; only the first user_count of them are chosen users and the rest are
    // zero.
    if (OnBatchSend) OnBatchSend(send->gift_id, send->count, send->user_count, send->ids);
    close();
  }
}

void BatchSendWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The last column does not stretch by itself, so its width follows the list here: 460 - 21 =
  // 439.
  list_->setColumnWidth(0, std::max(0, list_->width() - 21));
}

bool BatchSendWindow::eventFilter(QObject* watched, QEvent* event) {
  // Any mouse button toggles the row. The second press of a double click comes as a different
  // event type, so a double click toggles once.
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) {
      model_.ToggleRow(static_cast<size_t>(index.row()));
      rows_->item(index.row())->setData(model_.rows()[static_cast<size_t>(index.row())].checked, kCheckedRole);
      UpdateTotal();
    }
  }
  // The press is passed on, so the view still highlights the clicked row.
  return QWidget::eventFilter(watched, event);
}

}  // namespace client::room
