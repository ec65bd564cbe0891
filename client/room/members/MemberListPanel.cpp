/*
 * Builds the widgets around one member store and links both directions of traffic. Calls from the
 * room, typing and tab changes go into the store; it reports back to its observers, where the two
 * models signal row changes to the view and the panel refreshes captions, tab and search box.
 * Clicks and menu requests go from the list view through the panel to its callbacks. A timer
 * advances the picture indexes kept in the member records and repaints their squares. The models
 * and the panel register with the store on construction and must leave it before it is destroyed.
 */
#include "client/room/members/MemberListPanel.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

#include "client/shell/ClientConstants.h"

namespace client::room {

using namespace member_rules;

namespace {
const QString kSearchHint = QStringLiteral("请输入用户ID或昵称");
}  // namespace

MemberListView::MemberListView(MemberListPanel& panel, QWidget* parent) : QListView(parent), panel_(panel) {}

void MemberListView::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the selection is already up to date when the callback behind
  // SelectUser runs.
  QListView::mousePressEvent(event);
  // Exactly the left or exactly the right button, no modifier key.
  const Qt::MouseButton b = event->button();
  // buttons() holds all buttons now down: pressing right while left is held gives both bits, which
  // differs from b, and the press selects no member.
  if ((b != Qt::LeftButton && b != Qt::RightButton) || event->buttons() != b ||
      event->modifiers() != Qt::NoModifier)
    return;
  const QModelIndex row = indexAt(event->position().toPoint());
  if (row.isValid()) panel_.SelectUser(row);
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so two quick
// clicks call SelectUser once.
void MemberListView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();  // a double click does nothing
}

void MemberListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    // Accepted without the base call, so the key neither moves the current row nor travels on to
    // the parent widget.
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void MemberListView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is about the selected row, not the point under the mouse.
  const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
  if (selected.isEmpty()) {
    event->accept();  // no menu without a selected member
    return;
  }
  const MemberRecord* m = MemberDelegate::Record(selected.front());
  if (m == nullptr) return;
  // Id and name are copied out first: the record pointer holds until the next change of the store,
  // and the callback below may cause one.
  const uint32_t id = m->user_id;
  const QString nick = QString::fromStdU16String(m->nick_name);
  // Runs before the menu is looked up, so the handler can fill it or set another. PopupMenu()
  // reads a QPointer, which turns null once the menu is deleted.
  if (panel_.OnSetMenuItem) panel_.OnSetMenuItem(id, nick);
  // A menu without entries yet is prepared but not shown.
  QMenu* menu = panel_.PopupMenu();
  if (menu != nullptr && !menu->actions().isEmpty()) menu->popup(event->globalPos());
  event->accept();
}

bool MemberListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The event comes from the viewport, so its position is already in the coordinates HintText
    // expects.
    const QString text = panel_.HintText(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      // Shown as rich text of our own making, the name escaped.
      QToolTip::showText(help->globalPos(), QStringLiteral("<qt>") + text.toHtmlEscaped(), viewport());
    }
    // Handled here in full; passing it on would let the base class ask the delegate for a tooltip
    // as well.
    return true;
  }
  return QListView::viewportEvent(event);
}

MemberListPanel::MemberListPanel(QWidget* parent) : QWidget(parent) {
  model_ = std::make_unique<MemberListModel>(store_);
  proxy_ = std::make_unique<MemberViewProxy>(*model_);
  store_.AddObserver(this);

  top_ = new QWidget(this);
  top_->setObjectName(QStringLiteral("panel_usertop"));
  search_ = new QLineEdit(top_);
  search_->setObjectName(QStringLiteral("edit"));
  search_->setPlaceholderText(kSearchHint);
  search_->setToolTip(kSearchHint);
  QFont search_font = search_->font();
  search_font.setPixelSize(14);
  search_->setFont(search_font);
  locate_ = new QToolButton(top_);
  locate_->setObjectName(QStringLiteral("button_Locate"));
  locate_->setToolTip(QStringLiteral("定位自己"));
  // The skin draws these buttons; without it a glyph tells them apart.
  locate_->setText(QStringLiteral("◎"));
  add_friend_ = new QToolButton(top_);
  add_friend_->setObjectName(QStringLiteral("button_addfriend"));
  add_friend_->setToolTip(QStringLiteral("图标说明"));
  add_friend_->setText(QStringLiteral("?"));

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("tab_user"));
  // 65 pixels a tab, wider when a caption needs it (a count in the
  // thousands), so a caption is never cut.
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 65px; height: 25px; padding: 0px 2px; }"));
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setUsesScrollButtons(false);
  tabs_->setExpanding(false);
  // The first addTab makes tab 0 current and emits currentChanged. The handler is connected
  // further down, so filling the bar does not reach the store.
  for (int i = 0; i < 3; ++i) tabs_->addTab(QString());
  ShowCounts();

  list_ = new MemberListView(*this, this);
  list_->setObjectName(QStringLiteral("list_user"));
  list_->verticalScrollBar()->setObjectName(QStringLiteral("vscrollbar"));
  // The view may measure one row and use that height for all, which holds as long as each row has
  // the same height.
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(10);
  list_->verticalScrollBar()->setPageStep(50);
  // A view owns neither its delegate nor its model: the delegate is freed as a child of list_, the
  // proxy by proxy_.
  delegate_ = new MemberDelegate(list_);
  list_->setItemDelegate(delegate_);
  list_->setModel(proxy_.get());

  // textEdited is emitted for the user's own edits and not for clear() or setText(), so the panel
  // can empty the box without starting a search.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text == kSearchHint) return;
    store_.SetSearch(text.toStdU16String());
  });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
    // A tab change rebuilds the tab without the search.
    search_->clear();
    // The signal carries -1 when no tab is current; that is taken as tab 0.
    store_.SetTab(tab < 0 ? 0 : tab);
  });
  connect(locate_, &QToolButton::clicked, this, [this] { LocateMySelf(); });
  connect(add_friend_, &QToolButton::clicked, this, [this] {
    if (OnAddFirend) OnAddFirend();
  });
  // Only the interval is set here. The timer starts with the first row, in EndViewInsert or
  // EndReset.
  frame_timer_.setInterval(kFrameTickMs);
  connect(&frame_timer_, &QTimer::timeout, this, [this] { StepFrames(); });
  resize(230, 240);
  // A hidden widget gets its resize event when it is shown, so the children are placed here to
  // have valid geometry before that.
  Layout();
}

// The child widgets are deleted by the QWidget base after the members are gone, so the list must
// let go of the proxy here. Members die in reverse order of declaration: proxy_, model_, then
// store_, which lets both models still unregister from a living store.
MemberListPanel::~MemberListPanel() {
  frame_timer_.stop();
  store_.RemoveObserver(this);
  // The view goes before the models it shows.
  list_->setModel(nullptr);
}

// At the initial width of 230 the search box covers x 5 to 177, the locate button 182 to 202 and
// the legend button 206 to 226. The list starts at y 34 + 25 = 59 and gets 181 of 240 pixels. The
// max calls keep sizes from going negative in a very small panel.
void MemberListPanel::Layout() {
  const int w = width();
  top_->setGeometry(0, 0, w, kTopHeight);
  search_->setGeometry(5, (kTopHeight - 22) / 2, std::max(0, w - 58), 22);
  locate_->setGeometry(w - 48, (kTopHeight - 20) / 2, 20, 20);
  add_friend_->setGeometry(w - 24, (kTopHeight - 20) / 2, 20, 20);
  tabs_->setGeometry(0, kTopHeight, w, kTabHeight);
  list_->setGeometry(0, kTopHeight + kTabHeight, w, std::max(0, height() - kTopHeight - kTabHeight));
}

void MemberListPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void MemberListPanel::ShowCounts() {
  const auto captions = TabCaptions(store_.counts());
  // Caption i belongs to tab i, and the same number goes to store_.SetTab, so the order of
  // captions and store tabs must agree.
  for (int i = 0; i < 3; ++i) tabs_->setTabText(i, QString::fromStdU16String(captions[static_cast<std::size_t>(i)]));
}

void MemberListPanel::CountsChanged() {
  // Once per turn of the event loop: an initial list of thousands changes
  // the counts thousands of times, and each caption lays the tab bar out.
  if (captions_due_) return;
  captions_due_ = true;
  // With this as the context object, Qt drops the queued call if the panel is destroyed first. The
  // counts are read when it runs, so one call shows the result of all changes before it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the captions are set, so a later change can queue a new call.
        captions_due_ = false;
        ShowCounts();
      },
      Qt::QueuedConnection);
}

void MemberListPanel::EndViewInsert() {
  // start() on a running timer begins the interval again: with a row arriving every 50 ms, the 200
  // ms tick would never come.
  if (!frame_timer_.isActive()) frame_timer_.start();
}

void MemberListPanel::EndReset(bool /*members_too*/) {
  // The store may have changed the tab (ShowUsers) or ended the search.
  if (tabs_->currentIndex() != store_.tab()) {
    // Without the blocker, currentChanged would clear the search and call SetTab on the store
    // while it is still reporting this reset.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(store_.tab());
  }
  if (!store_.searching() && !search_->text().isEmpty() && search_->text() != kSearchHint) search_->clear();
  if (store_.view_size() > 0 && !frame_timer_.isActive()) frame_timer_.start();
}

void MemberListPanel::AddUser(const MemberRow& row) {
  store_.AddUser(row);
}

void MemberListPanel::UpdateUserInfo(const MemberUpdate& update) {
  store_.UpdateUserInfo(update);
}

void MemberListPanel::DeleteUser(uint32_t user_id) {
  store_.DeleteUser(user_id);
}

void MemberListPanel::DeleteAllUser() {
  store_.DeleteAllUser();
  search_->clear();  // by code: no search runs
}

void MemberListPanel::ShowUsers() {
  store_.ShowUsers();
}

void MemberListPanel::ResetMicOrder(std::span<const uint32_t> mic_users) {
  store_.ResetNewMicOrder(mic_users);
}

void MemberListPanel::LocationUser(uint32_t user_id) {
  // The lookup covers the current view, so a member outside the current tab or search result gives
  // -1 and nothing moves.
  const int row = proxy_->RowOf(user_id);
  if (row < 0) return;
  const QModelIndex index = proxy_->index(row, 0);
  list_->setFocus();
  // Selecting by code does not pass through mousePressEvent, so OnSelectUser does not fire.
  list_->setCurrentIndex(index);
  list_->scrollTo(index);
}

void MemberListPanel::SelectUser(const QModelIndex& row) {
  const MemberRecord* m = MemberDelegate::Record(row);
  if (m == nullptr || m->user_id == own_id_) return;
  if (OnSelectUser) OnSelectUser(m->user_id, QString::fromStdU16String(m->nick_name));
}

void MemberListPanel::SetUserID(uint32_t id) {
  own_id_ = id;
  delegate_->set_own_id(id);
  // A scroll area draws its rows on the viewport; updating list_ itself would not repaint them.
  list_->viewport()->update();
}

void MemberListPanel::SetUserLevelManager(const platform::Slot<common::TUserLevelManager>* levels) {
  levels_ = levels;
  // The function reads levels_ on each call, so a level list loaded later is used without setting
  // it again. Without a slot or a list each member gets 0, and levels then do not tell members
  // apart.
  store_.SetOrderDigits([this](const MemberRecord& m) -> uint32_t {
    const auto lm = levels_ != nullptr ? levels_->load() : nullptr;
    if (!lm) return 0;
    return lm->MakeOrderNo(m.user_id, common::TUserLevel(m.user_level), common::TMngLevel(m.mng_level),
                           common::TSpecialLevel(m.special_level), common::TConsumeStar(m.consume_level));
  });
}

void MemberListPanel::SetRedName(MemberDelegate::RedName red) {
  delegate_->set_red_name(std::move(red));
  list_->viewport()->update();
}

void MemberListPanel::LoadImgDraw(const MemberPictures* pictures) {
  pictures_ = pictures;
  delegate_->set_pictures(pictures);
  list_->viewport()->update();
}

QString MemberListPanel::HintText(const QPoint& pos) const {
  const QModelIndex index = list_->indexAt(pos);
  const MemberRecord* m = index.isValid() ? MemberDelegate::Record(index) : nullptr;
  if (m == nullptr) return {};
  // Turns viewport coordinates into row coordinates. With 40-pixel rows and no scrolling, point
  // (10, 130) lies in row 3, whose top is 120, so HintAt gets (10, 10) and answers UserLevelName.
  const QRect rect = list_->visualRect(index);
  const Hint hint = HintAt(*m, pos.x() - rect.left(), pos.y() - rect.top());
  // May be null; the three level-name hints then stay empty, while the mic and video hints still
  // work.
  const auto lm = levels_ != nullptr ? levels_->load() : nullptr;
  std::u16string text;
  switch (hint) {
    case Hint::None:
      break;
    case Hint::UserLevelName:
      if (lm) text = lm->GetUserLevelName(static_cast<int>(m->user_level));
      break;
    case Hint::SpecialLevelName:
      if (lm) text = lm->GetSpecialLevelName(static_cast<int>(m->special_level));
      break;
    case Hint::MngLevelName:
      if (lm) text = lm->GetMngLevelName(static_cast<int>(m->mng_level));
      break;
    case Hint::MicStateDesc:
      text = GetMicStateDesc(m->mic_state);
      break;
    case Hint::HasVideo:
      text = u"有视频设备";
      break;
    case Hint::MicKeeper:
      text = u"守麦员";
      break;
  }
  return QString::fromStdU16String(text);
}

void MemberListPanel::StepFrames() {
  const int n = store_.view_size();
  // The row at the viewport's top edge. Walking down from it to the lower edge steps visible rows
  // only; the others keep their index until they scroll into view.
  const QModelIndex top = list_->indexAt(QPoint(1, 1));
  // The timer is left running in these cases, so animation resumes by itself once there are
  // pictures and rows.
  if (pictures_ == nullptr || n == 0 || !top.isValid()) return;
  const int bottom = list_->viewport()->height();
  for (int row = top.row(); row < n; ++row) {
    const QRect r = list_->visualRect(proxy_->index(row, 0));
    if (r.top() >= bottom) break;
    // A writable reference into the store: the indexes change in place without a model signal, and
    // the delegate finds them at its next paint.
    MemberRecord& m = store_.view_record(row);
    struct Animated {
      bool shown;
      Source source;
      int level;
      uint8_t* index;
      QRect rect;
    };
    // Conditions and squares repeat those of the animated slots in PictureSlots. Change both
    // together, or the tick repaints a place where the picture is not drawn.
    const Animated pictures[] = {
        {m.user_level != 1 && m.user_level != 2, Source::UserLevel, m.user_level, &m.hy_index, {2, 4, 16, 16}},
        {m.mng_level != 0, Source::MngLevel, m.mng_level, &m.mng_index, {170, r.height() - 18, 16, 16}},
        {m.special_level == 1 || m.special_level == 2, Source::Special, m.special_level, &m.spe_index,
         {2, 20, 16, 16}},
        {m.consume_level != 0, Source::ConsumeLevel, m.consume_level, &m.xf_index, {22, 4, 32, 32}},
    };
    for (const Animated& a : pictures) {
      if (!a.shown) continue;
      const int frames = pictures_->FrameCount(a.source, a.level);
      // With 0 frames the index goes back to 0 and nothing is repainted.
      const FrameStep step = StepFrame(*a.index, frames);
      *a.index = step.next;
      // A still picture never needs drawing again.
      if (step.draw >= 0 && frames > 1) list_->viewport()->update(a.rect.translated(r.topLeft()));
    }
  }
}

}  // namespace client::room
