/*
 * Creates the widgets of the chat centre and its right column once, in the constructor, and
 * positions the main panels by hand in Layout on each resize. User actions end in handlers the
 * room has set; an unset handler is skipped, so a button without one does nothing. The target list
 * lives in targets_, and whoever changes it calls ShowTargets to mirror it in the combo box. A
 * timer polls the cursor to show the private view's buttons; it runs only between a start by the
 * room and ClearView, and only while the frame is visible.
 */
#include "client/widgets/OwnWindow.h"
#include "client/room/chat/ChatCentreFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/room/chat/AnnouncementFrame.h"
#include "client/room/chat/AppItemDelegate.h"
#include "client/room/gifts/GiftPanel.h"
#include "client/room/chat/ChatView.h"
#include "client/room/chat/FontBar.h"
#include "client/room/chat/RichEditEx.h"

namespace client::room {

namespace {

// The length is passed along because a view need not end in a null character.
QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::u16string U(const QString& s) {
  return s.toStdU16String();
}

// The gap between the centre and the right column, and above the mic frame.
constexpr int kSpacer = 2;
constexpr int kMicWidth = 320;  // the mic frames' own width
// Point sizes of the balance, with the cursor over it and without; MoneyHover switches between
// them.
constexpr int kMoneyFontHover = 16;
constexpr int kMoneyFontRest = 10;
// A 48 pixel icon ends at 2 + 48, the caption starts 4 below at 54, and so 26 of the 80 rows are
// left for the caption.
constexpr QSize kAppGrid{70, 80};

// The mic frames the centre holds until the room hands it its own
// (SetMicFrames): a dark box with the mic's name that keeps the state the
// centre sets. A centre shown without the room's mics keeps them.
class MicPlaceholder final : public QWidget, public IRecvMicFrame, public ISendMicFrame {
 public:
  MicPlaceholder(QString caption, QWidget* parent) : QWidget(parent), caption_(std::move(caption)) {}
  QWidget* widget() override { return this; }
  void SetMicId(uint8_t mic_id) override { mic_id_ = mic_id; }
  void SetPictures(const QString& video, const QString&, const QString&) override {
    background_ = QPixmap(video);
    update();
  }
  // No sender, so CloseReceiver never matches a placeholder.
  uint32_t SenderId() const override { return 0; }
  void StopReceive() override {}
  void EnableCloseButton(bool) override {}
  void StopSend() override {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (background_.isNull()) {
      p.fillRect(rect(), QColor(0x20, 0x20, 0x28));
    } else {
      p.drawPixmap(rect(), background_);
    }
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawText(rect(), Qt::AlignCenter, caption_);
  }

 private:
  QString caption_;
  QPixmap background_;
  uint8_t mic_id_ = 0;
};

QToolButton* ToolButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// The role makes no difference here. The layout gets the widget that HostInOwnWindow returns,
// while text goes to the view itself, so the two members of the parts are set from different
// expressions.
ChatViewFactory WebChatViews() {
  return [](ViewRole, QWidget* parent) {
    auto* view = new ChatView(nullptr);
    return ChatViewParts{HostInOwnWindow(view, parent), view};
  };
}

// BuildCentre must come before BuildBottom, which parents its panel to centre_, and ShowTargets
// needs the combo box from BuildBottom. The resize stands last because Layout uses widgets from
// all three builders without checking most of them.
ChatCentreFrame::ChatCentreFrame(ChatViewFactory views, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatViewFrame"));
  // A default source is set at once because CheckHover and the quick-reply button call cursor_
  // without testing it.
  cursor_ = [] { return QCursor::pos(); };
  BuildCentre(views);
  BuildBottom();
  BuildRight();
  hover_.setInterval(kHoverIntervalMs);
  connect(&hover_, &QTimer::timeout, this, [this] { CheckHover(); });
  ShowTargets();
  resize(818, 511);
}

ChatCentreFrame::~ChatCentreFrame() = default;

// The private and the to-me view share one panel and take turns in it; the public view has a panel
// of its own on the other side of the splitter.
void ChatCentreFrame::BuildCentre(const ChatViewFactory& views) {
  centre_ = new QWidget(this);
  centre_->setObjectName(QStringLiteral("pnlCenter"));

  mic_area_ = new QWidget(centre_);
  // Not "pnlTop": the room window is the hall's child, and the hall styles
  // its own top panel by that name (white text, bare buttons), which would
  // reach every label and window below the mic area.
  mic_area_->setObjectName(QStringLiteral("pnlMicArea"));
  auto* mic1 = new MicPlaceholder(QStringLiteral("1号麦"), mic_area_);
  mic1->setObjectName(QStringLiteral("frameAVRecv1"));
  auto* send = new MicPlaceholder(QStringLiteral("我的视频"), mic_area_);
  send->setObjectName(QStringLiteral("frameAVSend"));
  // Stays hidden until SetSendFramePos(1) lays it over mic 1.
  send->hide();
  // Only interface pointers are kept. The interfaces have protected destructors, so a frame cannot
  // be deleted through them; the placeholders go with their parent, mic_area_.
  mic1_ = mic1;
  send_frame_ = send;

  splitter_ = new CentreSplitter(Qt::Horizontal, centre_);
  splitter_->setObjectName(QStringLiteral("bsknspltrA"));
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(4);
  public_panel_ = new QWidget(splitter_);
  public_panel_->setObjectName(QStringLiteral("pnlPublic"));
  private_panel_ = new QWidget(splitter_);
  private_panel_->setObjectName(QStringLiteral("pnlPrivate"));
  for (QWidget* panel : {public_panel_, private_panel_}) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An explicit minimum replaces the one derived from the view inside, so the widths follow
    // share_ and not the views' own wishes.
    panel->setMinimumWidth(1);
  }
  splitter_->addWidget(public_panel_);
  splitter_->addWidget(private_panel_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 1);

  public_ = views(ViewRole::Public, public_panel_);
  private_ = views(ViewRole::Private, private_panel_);
  to_me_ = views(ViewRole::ToMe, private_panel_);
  public_panel_->layout()->addWidget(public_.widget);
  private_panel_->layout()->addWidget(private_.widget);
  private_panel_->layout()->addWidget(to_me_.widget);
  to_me_.widget->hide();
  // QSplitter emits this for a moved handle but not for setSizes, so LayoutCentreViews can set the
  // sizes from within SplitterMoved without calling it again.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });

  // The private panel's buttons lie over its view while the cursor is there.
  private_buttons_ = new QWidget(private_panel_);
  // The row is not added to the panel's layout; CheckHover positions it, and so it can overlap the
  // view.
  private_buttons_->setObjectName(QStringLiteral("pnlPriveteBtn"));
  auto* buttons = new QHBoxLayout(private_buttons_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(2);
  clear_private_ = ToolButton(QStringLiteral("btnClearPrivate"), QStringLiteral("清屏"), private_buttons_);
  to_me_toggle_ = ToolButton(QStringLiteral("btnToMeMsg"), QStringLiteral("与我相关"), private_buttons_);
  to_me_toggle_->setCheckable(true);
  buttons->addWidget(clear_private_);
  buttons->addWidget(to_me_toggle_);
  // Without a filled background the view would show through between the buttons.
  private_buttons_->setAutoFillBackground(true);
  private_buttons_->adjustSize();
  private_buttons_->hide();
  // Empties the private view alone; the to-me and public views keep their text.
  connect(clear_private_, &QToolButton::clicked, this, [this] { private_.port->ClearView(); });
  connect(to_me_toggle_, &QToolButton::toggled, this, [this](bool down) { ShowToMe(down); });
}

void ChatCentreFrame::BuildBottom() {
  bottom_ = new QWidget(centre_);
  bottom_->setObjectName(QStringLiteral("pnlBottom"));

  tool_bar_ = new QWidget(bottom_);
  tool_bar_->setObjectName(QStringLiteral("pnlToolbg"));
  auto* tools = new QHBoxLayout(tool_bar_);
  tools->setContentsMargins(3, 2, 3, 2);
  tools->setSpacing(4);
  font_button_ = ToolButton(QStringLiteral("btnFont"), QStringLiteral("字体设置"), tool_bar_);
  font_button_->setToolTip(QStringLiteral("字体设置"));
  emotion_ = ToolButton(QStringLiteral("btnEmotion"), QStringLiteral("表情"), tool_bar_);
  cheer_ = ToolButton(QStringLiteral("btnZan"), QStringLiteral("发送彩条"), tool_bar_);
  cheer_->setToolTip(QStringLiteral("发送彩条"));
  clear_menu_ = ToolButton(QStringLiteral("btnClear"), QStringLiteral("清屏"), tool_bar_);
  room_notice_ = ToolButton(QStringLiteral("btnRoomNotice"), QStringLiteral("发送广播"), tool_bar_);
  targets_box_ = new QComboBox(tool_bar_);
  targets_box_->setObjectName(QStringLiteral("cmbUserNickTo"));
  targets_box_->setToolTip(QStringLiteral("发送对象"));
  targets_box_->setMinimumContentsLength(8);
  targets_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  for (QWidget* w : std::initializer_list<QWidget*>{font_button_, emotion_, cheer_, clear_menu_, room_notice_}) {
    tools->addWidget(w);
  }
  tools->addStretch();
  tools->addWidget(new QLabel(QStringLiteral("对"), tool_bar_));
  tools->addWidget(targets_box_);

  // The emoticon picker, the quick replies and the clear menu belong to the
  // room's option parts, which enable these buttons when they wire them; a
  // centre without them shows the buttons disabled, as they do nothing.
  emotion_->setEnabled(false);
  clear_menu_->setEnabled(false);

  input_area_ = new QWidget(bottom_);
  input_area_->setObjectName(QStringLiteral("pnlInput"));
  auto* input_row = new QHBoxLayout(input_area_);
  input_row->setContentsMargins(3, 0, 3, 3);
  input_row->setSpacing(4);
  input_ = new RichEditEx(input_area_);
  input_->setObjectName(QStringLiteral("edtChat"));
  input_->setFrameShape(QFrame::StyledPanel);
  input_row->addWidget(input_, 1);
  auto* side = new QVBoxLayout;
  side->setSpacing(2);
  send_ = new QPushButton(QStringLiteral("发 送"), input_area_);
  send_->setObjectName(QStringLiteral("btnSend"));
  send_->setMinimumHeight(34);
  private_check_ = new QCheckBox(QStringLiteral("悄悄话"), input_area_);
  private_check_->setObjectName(QStringLiteral("cbPrivate"));
  quick_reply_ = ToolButton(QStringLiteral("btnQuickReply"), QStringLiteral("快捷回复"), input_area_);
  quick_reply_->setEnabled(false);
  side->addWidget(send_);
  side->addWidget(private_check_);
  side->addWidget(quick_reply_);
  side->addStretch();
  input_row->addLayout(side);

  // The font panel lies over the views, above the tool bar, when shown.
  font_panel_ = new QWidget(this);
  // A child of the frame and not of the bottom panel, which would clip everything above the tool
  // bar.
  font_panel_->setObjectName(QStringLiteral("pnlFont"));
  font_panel_->setAutoFillBackground(true);
  auto* font_row = new QHBoxLayout(font_panel_);
  font_row->setContentsMargins(2, 2, 2, 2);
  font_bar_ = new FontBar(font_panel_);
  font_bar_->setObjectName(QStringLiteral("frameFont"));
  font_bar_->btnEmotion()->setEnabled(false);
  font_row->addWidget(font_bar_);
  font_panel_->adjustSize();
  font_panel_->hide();

  connect(send_, &QPushButton::clicked, this, [this] { SendMessageText(); });
  input_->SetKeyPress([this](QKeyEvent& key) {
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; both send.
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
    // Ctrl+Enter is a line break; Enter, with or without Shift, sends.
    if (key.modifiers() & Qt::ControlModifier) return false;
    key.accept();
    SendMessageText();
    return true;
  });
  // The activated signal comes only from a choice by the user, not from setCurrentIndex. The row
  // serves as index into the target list, which holds as long as ShowTargets keeps the rows in the
  // list's order. ShowTargets then sets the box to whatever the list has selected, so the list has
  // the last word.
  connect(targets_box_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) targets_.Select(static_cast<size_t>(index));
    ShowTargets();
  });
  connect(font_button_, &QToolButton::clicked, this, [this] { ToggleFontPanel(); });
  connect(emotion_, &QToolButton::clicked, this, [this] {
    if (on_show_emotion_) on_show_emotion_(0);
  });
  connect(cheer_, &QToolButton::clicked, this, [this] {
    if (on_send_accalim_) on_send_accalim_(targets_.target_id());
  });
  connect(clear_menu_, &QToolButton::clicked, this, [this] {
    if (on_clear_menu_) on_clear_menu_();
  });
  connect(room_notice_, &QToolButton::clicked, this, [this] {
    if (on_room_notice_) on_room_notice_();
  });
  connect(quick_reply_, &QToolButton::clicked, this, [this] {
    if (on_quick_reply_) on_quick_reply_(cursor_());
  });
  // The input takes the new style first, so it is already in use when the room's handler runs.
  font_bar_->SetOnChangeFont([this](const common::TSysFontStyle& style) {
    input_->SetInputFont(style);
    if (on_change_font_) on_change_font_(style);
  });
}

void ChatCentreFrame::BuildRight() {
  right_ = new QWidget(this);
  right_->setObjectName(QStringLiteral("pnlRight"));
  announcement_ = new AnnouncementFrame(right_);
  announcement_->setObjectName(QStringLiteral("GongGaoShowFrame"));
  // The box stands out from the column even while its text is away.
  announcement_->setAutoFillBackground(true);
  QPalette box = announcement_->palette();
  box.setColor(QPalette::Window, QColor(0xFF, 0xFA, 0xF0));
  announcement_->setPalette(box);

  account_ = new QWidget(right_);
  account_->setObjectName(QStringLiteral("pnlConsumeRank"));
  money_caption_ = new QLabel(QStringLiteral("账户余额："), account_);
  money_caption_->setObjectName(QStringLiteral("lblM"));
  money_ = new QLabel(QStringLiteral("0"), account_);
  money_->setObjectName(QStringLiteral("lblUserMoney"));
  money_->setTextFormat(Qt::PlainText);
  QFont money_font = money_->font();
  money_font.setPointSize(kMoneyFontRest);
  money_->setFont(money_font);
  // Lets eventFilter see the cursor enter and leave the label without a label class of its own.
  money_->installEventFilter(this);
  level_image_ = new QLabel(account_);
  level_image_->setObjectName(QStringLiteral("imgLevel"));
  recharge_ = new QPushButton(QStringLiteral("充值"), account_);
  recharge_->setObjectName(QStringLiteral("btnRecharge"));
  my_account_ = new QPushButton(QStringLiteral("我的帐户"), account_);
  my_account_->setObjectName(QStringLiteral("btnMyAccount"));
  settings_ = new QPushButton(QStringLiteral("设置"), account_);
  settings_->setObjectName(QStringLiteral("btnSettings"));
  // The room enables each one when it wires the window it opens.
  for (QPushButton* b : {recharge_, my_account_, settings_}) b->setEnabled(false);

  app_panel_ = new QWidget(right_);
  app_panel_->setObjectName(QStringLiteral("pnlApp"));
  auto* app_column = new QVBoxLayout(app_panel_);
  app_column->setContentsMargins(0, 0, 0, 0);
  app_column->setSpacing(0);
  auto* app_bar = new QLabel(QStringLiteral("应用"), app_panel_);
  // Layout passes the same constant to AppPanelHeight when it works out the room for the rows, so
  // the bar must really be this high.
  app_bar->setFixedHeight(kAppBarHeight);
  app_bar->setIndent(4);
  apps_ = new QListView(app_panel_);
  apps_->setObjectName(QStringLiteral("lvApp"));
  apps_->setViewMode(QListView::IconMode);
  apps_->setMovement(QListView::Static);
  apps_->setResizeMode(QListView::Adjust);
  apps_->setWordWrap(true);
  apps_->setIconSize(QSize(48, 48));
  app_model_ = new QStandardItemModel(apps_);
  apps_->setModel(app_model_);
  app_delegate_ = new AppItemDelegate(apps_);
  apps_->setItemDelegate(app_delegate_);
  app_column->addWidget(app_bar);
  app_column->addWidget(apps_, 1);

  // The app id is read from the role under which LoadAppList stored it; change both together.
  connect(apps_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (on_open_app_ && index.isValid()) on_open_app_(index.data(Qt::UserRole + 1).toInt(), 0);
  });

  gift_panel_ = new GiftPanel(right_);
  SetPosation();
}

void ChatCentreFrame::AppendGiftUser(uint32_t user_id, std::u16string_view nick, bool select) {
  gift_panel_->AppendUser(user_id, nick, select);
}

void ChatCentreFrame::RemoveGiftUser(uint32_t user_id) {
  gift_panel_->DeleteUser(user_id);
}

void ChatCentreFrame::ClearGiftPanel() {
  gift_panel_->ClearView();
}

// Replaces the whole list. The model owns the items once they are appended, and clear() deletes
// the earlier ones. An app with a null picture gets no icon, and with a background picture set the
// delegate then draws its caption where the icon would start.
void ChatCentreFrame::LoadAppList(const std::vector<AppItem>& apps) {
  app_model_->clear();
  for (const AppItem& app : apps) {
    auto* item = new QStandardItem(app.name);
    item->setData(app.id, Qt::UserRole + 1);
    if (!app.icon.isNull()) item->setIcon(QIcon(app.icon));
    // A double click opens the app; on an editable item it would also start renaming it in place.
    item->setEditable(false);
    app_model_->appendRow(item);
  }
}

void ChatCentreFrame::SetPosation() {
  apps_->setGridSize(kAppGrid);
}

void ChatCentreFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

// Recomputes all positions from the current size and keeps no state of its own, so it may be
// called at any time after construction. Differences are held at zero or above, because a very
// small frame would otherwise give negative sizes.
void ChatCentreFrame::Layout() {
  const int w = width();
  const int h = height();
  // The right column as wide as the gift panel's bar needs (its receiver
  // box shows "选择赠送人" whole), within two fifths of the frame.
  const int wanted = std::max(kRightWidth, gift_panel_ != nullptr ? gift_panel_->BarWidth() : 0);
  // At the initial width of 818 the limit is 818 * 2 / 5 = 327, so a wanted width of 240 is kept
  // and the centre gets 818 - 240 - 2 = 576. At a width of 500 the limit of 200 wins.
  const int right_width = std::min(wanted, std::max(0, w * 2 / 5));
  const int centre_width = std::max(0, w - right_width - kSpacer);
  centre_->setGeometry(0, 0, centre_width, h);
  right_->setGeometry(centre_width + kSpacer, 0, right_width, h);

  // Centre: the mic area on top, the views, the bottom panel.
  // The mic frame keeps its 320 x 295 (a 320 x 240 picture); on a small
  // screen the views below give way.
  const int mic_height = std::min(kMicAreaHeight, std::max(0, h));
  mic_area_->setGeometry(0, 0, centre_width, mic_height);
  const int mic_width = std::min(kMicWidth, centre_width);
  // With a centre of 576 the frame starts at (576 - 320) / 2 = 128, and the area's 297 rows less
  // the spacer leave the 295 it needs.
  const QRect mic_rect((centre_width - mic_width) / 2, kSpacer, mic_width, std::max(0, mic_height - kSpacer));
  mic1_->widget()->setGeometry(mic_rect);
  // The send frame follows mic 1 only while it lies over it; at another index its place is left
  // alone.
  if (send_index_ == 1) send_frame_->widget()->setGeometry(mic_rect);
  const int bottom_height = kToolBarHeight + kInputHeight;
  bottom_->setGeometry(0, std::max(0, h - bottom_height), centre_width, bottom_height);
  tool_bar_->setGeometry(0, 0, centre_width, kToolBarHeight);
  input_area_->setGeometry(0, kToolBarHeight, centre_width, kInputHeight);
  // The views get what the fixed parts leave: at a height of 511 that is 511 - 297 - 112 = 102. At
  // 409 or less nothing is left for them.
  splitter_->setGeometry(0, mic_height, centre_width, std::max(0, h - mic_height - bottom_height));
  LayoutCentreViews();

  PlaceFontPanel();

  // Right: announcement, account strip, apps (whole rows), the gift panel.
  announcement_->setGeometry(0, 0, right_width, kAnnouncementHeight);
  account_->setGeometry(0, kAnnouncementHeight, right_width, kAccountHeight);
  money_caption_->adjustSize();
  money_caption_->move(6, 6);
  // The balance is placed relative to the caption, so this has to come after the caption has its
  // size and position.
  MoneyHover(false);
  level_image_->setGeometry(right_width - 26, 6, 20, 20);
  // The 16 stands for four gaps of 4, one at each end and two between the buttons. A width of 240
  // gives (240 - 16) / 3 = 74 per button, with lefts at 4, 82 and 160.
  const int button_width = (right_width - 16) / 3;
  int button_left = 4;
  for (QPushButton* b : {recharge_, my_account_, settings_}) {
    b->setGeometry(button_left, 28, button_width, 24);
    button_left += button_width + 4;
  }
  // The row-based height is capped by what lies below the account strip, 511 - 120 - 56 = 335 at
  // the initial height. The gift panel gets the remainder, which may be zero.
  const int app_height = std::min(AppPanelHeight(h, kAnnouncementHeight, kAccountHeight, kAppBarHeight),
                                  std::max(0, h - kAnnouncementHeight - kAccountHeight));
  app_panel_->setGeometry(0, kAnnouncementHeight + kAccountHeight, right_width, app_height);
  const int gift_top = kAnnouncementHeight + kAccountHeight + app_height;
  gift_panel_->setGeometry(0, gift_top, right_width, std::max(0, h - gift_top));
}

// Divides the splitter by the stored share, so the proportion survives a resize. Splitter sizes do
// not include the handle: if the public view gets 300 of 576 and the handle is 4 wide, the private
// side gets 272. Nothing is done while the splitter has no width.
void ChatCentreFrame::LayoutCentreViews() {
  const int width = splitter_->width();
  if (width <= 0) return;
  const int public_width = PublicWidth(width, share_);
  splitter_->setSizes({public_width, std::max(1, width - public_width - splitter_->handleWidth())});
}

// A drag that SplitterAccepts allows becomes the new share; after any other the handle goes back
// to where the stored share puts it.
void ChatCentreFrame::SplitterMoved() {
  const int width = splitter_->width();
  const int public_width = splitter_->sizes().value(0);
  if (SplitterAccepts(public_width, width)) {
    share_ = SplitterShare(public_width, width);
  } else {
    LayoutCentreViews();
  }
}

void ChatCentreFrame::SetViewStyle(int /*type*/, const QString& video_picture, int /*width*/,
                                   const QString& mic_picture, const QString& closed_picture) {
  // The pictures go to the frames held at this moment. SetMicFrames does not pass them on, so a
  // frame swapped in later has to get its pictures separately.
  mic1_->SetPictures(video_picture, mic_picture, closed_picture);
  send_frame_->SetPictures(video_picture, mic_picture, closed_picture);
  Layout();
  StartHover();
}

void ChatCentreFrame::RoomEntered() { StartHover(); }

// Remembers the request even when the frame is hidden; showEvent then starts the timer. An extra
// call while it runs only restarts the interval.
void ChatCentreFrame::StartHover() {
  hover_wanted_ = true;
  if (isVisible()) hover_.start();
}

void ChatCentreFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (hover_wanted_ && !hover_.isActive()) hover_.start();
}

void ChatCentreFrame::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // hover_wanted_ stays set, so the next showEvent resumes the polling.
  hover_.stop();
}

// Null keeps the present frame. Layout gives a new mic 1 frame its rectangle at once, but a new
// send frame only when the send index is 1. The frames are used through plain pointers from here
// on, so they must outlive their use by this centre.
void ChatCentreFrame::SetMicFrames(IRecvMicFrame* mic1, ISendMicFrame* send) {
  if (mic1 != nullptr) mic1_ = mic1;
  if (send != nullptr) send_frame_ = send;
  Layout();
}

// Index 1 lays the send frame over mic 1 and shows it. Any other index is only stored: the frame
// is neither moved nor hidden here, and Layout no longer places it.
void ChatCentreFrame::SetSendFramePos(int index) {
  send_index_ = index;
  if (index != 1) return;
  QWidget* send = send_frame_->widget();
  // Geometry is relative to the parent, so both frames need the same parent for the rectangles to
  // coincide. That also makes raise() lift the send frame above mic 1, which covers the same area.
  send->setGeometry(mic1_->widget()->geometry());
  send_frame_->SetMicId(1);
  send->show();
  send->raise();
}

// Reads the cursor's position instead of waiting for mouse events, which go to the views covering
// the panel. While the cursor is inside, the position is renewed at each step, so the buttons
// follow a resized panel within one interval.
void ChatCentreFrame::CheckHover() {
  const QPoint local = private_panel_->mapFromGlobal(cursor_());
  const bool inside = private_panel_->isVisible() && private_panel_->rect().contains(local);
  if (inside) {
    private_buttons_->adjustSize();
    // Keeps a fixed distance from the right edge: in a panel 286 wide, buttons 120 wide start at
    // 286 - 25 - 120 = 141.
    private_buttons_->move(private_panel_->width() - kPrivateButtonsRight - private_buttons_->width(),
                           kPrivateButtonsTop);
    private_buttons_->raise();
  }
  // Visibility is touched only when it changes.
  if (private_buttons_->isVisible() != inside) private_buttons_->setVisible(inside);
}

// Exactly one of the two views is shown at a time. The buttons are raised again so that they stay
// above the view that has just appeared.
void ChatCentreFrame::ShowToMe(bool to_me) {
  private_.widget->setVisible(!to_me);
  to_me_.widget->setVisible(to_me);
  private_buttons_->raise();
}

void ChatCentreFrame::PlaceFontPanel() {
  // Its bottom on the tool bar's top, 3 pixels in: over the views, never
  // over the buttons (its own among them).
  font_panel_->adjustSize();
  // The tool bar sits inside two nested panels while the font panel is the frame's child, so the
  // point is mapped into the frame first. At a height of 511 the bar's top is 511 - 112 = 399, and
  // a panel 40 high goes to 359.
  const QPoint tool_bar_top = tool_bar_->mapTo(this, QPoint(0, 0));
  font_panel_->move(3, tool_bar_top.y() - font_panel_->height());
}

void ChatCentreFrame::ToggleFontPanel() {
  // Placed before it is shown, so it does not first appear at an old position.
  PlaceFontPanel();
  font_panel_->setVisible(!font_panel_->isVisible());
  if (font_panel_->isVisible()) font_panel_->raise();
}

ChatTarget ChatCentreFrame::CurrentTarget() const {
  return {targets_.target_id(), targets_.target_nick(), private_check_->isChecked()};
}

bool ChatCentreFrame::InsertEmotion(std::u16string_view file) {
  return input_->InsertGif(Q(file));
}

// The tool bar exists for the frame's whole life, so the result always holds a value.
std::optional<PickerAnchor> ChatCentreFrame::EmotionAnchor() const {
  const QPoint centre = tool_bar_->mapToGlobal(tool_bar_->rect().center());
  return PickerAnchor{tool_bar_->width(), {centre.x(), centre.y()}};
}

void ChatCentreFrame::Tip(std::u16string_view tip) {
  if (on_show_tip_) on_show_tip_(tip);
}

// PrepareChatSend gives either a tip, which is shown and ends the attempt, or the text to send.
// Both automatic flags are false, since this path carries text the user typed. On a tip, without a
// handler, or when the handler returns false, the input keeps its content.
void ChatCentreFrame::SendMessageText() {
  const std::u16string text = U(input_->GetTextEx());
  // A lasting empty list lets both branches of the choice below refer to an existing vector, so
  // the filter list is not copied for each message.
  static const std::vector<std::u16string> kNoFilters;
  const ChatSend send = PrepareChatSend(text, filters_ ? *filters_ : kNoFilters);
  if (send.tip) {
    Tip(*send.tip);
    return;
  }
  if (!on_send_chat_) return;
  // Cleared only when the text went out: a refused text stays to be mended.
  if (on_send_chat_(targets_.target_id(), targets_.target_nick(), private_check_->isChecked(), false, false,
                    send.text)) {
    input_->Clear();
  }
}

void ChatCentreFrame::SetChatGiftObject(uint32_t user_id, std::u16string_view nick, bool is_add) {
  targets_.SetChatGiftObject(user_id, nick, is_add);
  ShowTargets();
}

void ChatCentreFrame::DeleteUser(uint32_t user_id) {
  targets_.DeleteUser(user_id);
  ShowTargets();
}

// Brings the combo box in line with the target list by reusing rows. With five rows and three
// entries, the last two rows are removed and rows 0 to 2 are updated, their text only where the
// nick differs.
void ChatCentreFrame::ShowTargets() {
  // Changing rows and the current index here is no choice by the user, so the box must not report
  // it to listeners.
  const QSignalBlocker quiet(targets_box_);
  const auto& entries = targets_.entries();
  while (targets_box_->count() > static_cast<int>(entries.size())) targets_box_->removeItem(targets_box_->count() - 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const QString nick = Q(entries[i].nick);
    const int row = static_cast<int>(i);
    if (row < targets_box_->count()) {
      if (targets_box_->itemText(row) != nick) targets_box_->setItemText(row, nick);
      targets_box_->setItemData(row, entries[i].id);
    } else {
      targets_box_->addItem(nick, entries[i].id);
    }
  }
  // Set on each call, because removing rows may have moved the box's own selection.
  targets_box_->setCurrentIndex(static_cast<int>(targets_.selected()));
}

void ChatCentreFrame::CloseReceiver(uint32_t user_id) {
  // A frame that receives nobody reports 0, so without the first test a user id of 0 would match
  // an idle frame.
  if (user_id != 0 && mic1_->SenderId() == user_id) mic1_->StopReceive();
}

// Empties what belongs to one room visit. The splitter share, the word filter, the app list, the
// send index and the to-me toggle are left as they are.
void ChatCentreFrame::ClearView() {
  public_.port->ClearView();
  private_.port->ClearView();
  to_me_.port->ClearView();
  ClearGiftPanel();
  announcement_->ClearView();
  input_->Clear();
  targets_.Clear();
  ShowTargets();
  // Dropping the request as well as the timer keeps a later showEvent from starting it again;
  // RoomEntered or SetViewStyle has to ask anew.
  hover_wanted_ = false;
  hover_.stop();
  // With the timer stopped, nothing else would hide the buttons if the cursor was over the panel.
  private_buttons_->hide();
  send_frame_->StopSend();
  mic1_->StopReceive();
  mic1_->EnableCloseButton(true);
}

void ChatCentreFrame::ShowTitle(std::u16string_view title) {
  announcement_->ShowRoomTitle(Q(title));
}

void ChatCentreFrame::ShowMoney(int64_t money) {
  money_->setText(QString::number(money));
  // The new number may need another width, so the label is measured again, in the large size if
  // the cursor is on it.
  MoneyHover(money_->underMouse());
}

// The font changes the label's height, so the label is resized before it is centred on the
// caption's middle line. With that line at 14, a label 24 high starts at 2 and one 16 high at 6.
void ChatCentreFrame::MoneyHover(bool inside) {
  QFont font = money_->font();
  font.setPointSize(inside ? kMoneyFontHover : kMoneyFontRest);
  money_->setFont(font);
  money_->adjustSize();
  const QRect caption = money_caption_->geometry();
  money_->move(caption.right() + 2, caption.center().y() - money_->height() / 2);
}

// The events are only observed: the base call returns false, so the label still gets them.
bool ChatCentreFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == money_) {
    if (event->type() == QEvent::Enter) MoneyHover(true);
    if (event->type() == QEvent::Leave) MoneyHover(false);
  }
  return QWidget::eventFilter(watched, event);
}

void ChatCentreFrame::SetEmotionFolder(const QString& folder) {
  input_->SetFilePath(folder);
}

void ChatCentreFrame::InitFont(const common::TSysFontStyle& style) {
  font_bar_->InitFont(style);
  // The bar reports nothing for a stored style, so the input takes it here.
  input_->SetInputFont(style);
}

// The pointers refer to members and stay valid as long as the frame. The horn gives null, which
// view_widget and view_port pass on, so their callers must be ready for it. With no default case,
// the compiler can warn when a role is added and not handled here.
const ChatViewParts* ChatCentreFrame::PartsOf(ViewRole role) const {
  switch (role) {
    case ViewRole::Public:
      return &public_;
    case ViewRole::Private:
      return &private_;
    case ViewRole::ToMe:
      return &to_me_;
    case ViewRole::Horn:
      break;
  }
  return nullptr;
}

QWidget* ChatCentreFrame::view_widget(ViewRole role) const {
  const ChatViewParts* parts = PartsOf(role);
  return parts != nullptr ? parts->widget : nullptr;
}

IChatViewPort* ChatCentreFrame::view_port(ViewRole role) const {
  const ChatViewParts* parts = PartsOf(role);
  return parts != nullptr ? parts->port : nullptr;
}

}  // namespace client::room
