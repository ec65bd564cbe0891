/*
 * Builds the personal settings dialog and carries values between its controls, the configuration
 * store and the callbacks in ports_. The constructor makes the pages, apart from the car browser;
 * InitData then fills the year and country lists, and SetUserPerFile selects from them, so it has
 * to come after InitData. Saving runs the other way: the controls are read into plain texts,
 * OptionRules checks them, and the result goes to a port or through WithConfig to the store. The
 * flag filling_ is shared by the loaders and the change handlers, and keeps values set by code
 * from being saved as if the user had chosen them. Camera pictures arrive on a capture thread and
 * reach the preview label through a queued call.
 */
#include "client/shell/OptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <mutex>

#include "client/base/DailyLog.h"
#include "client/base/MessageTemplates.h"
#include "outside/tunedeck/include/AVSetInterface.h"
#include "client/shell/ClientConstants.h"
#include "client/shell/HallBrowser.h"
#include "client/shell/LevelPicture.h"
#include "client/shell/OptionRules.h"
#include "client/shell/ShellDialogRules.h"
#include "client/widgets/EscapeShortcut.h"
#include "client/widgets/MsgDlg.h"
#include "client/widgets/VolumeTrackBar.h"
#include "common/DateTime.h"
#include "common/Endpoints.h"
#include "common/UserConfigStore.h"

namespace client {

namespace {

QString q(std::u16string_view t) { return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())); }
std::u16string u(const QString& s) { return s.toStdU16String(); }

// These texts are themselves the stored values: SaveProfile sends the selected one and SelectText
// looks it up again. Rewording an entry leaves profiles saved with the old text without a
// selection.
const char* const kAnimals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"};
const char* const kStars[] = {"水瓶座", "双鱼座", "白羊座", "金牛座", "双子座", "巨蟹座",
                              "狮子座", "处女座", "天秤座", "天蝎座", "射手座", "魔羯座"};
const char* const kBlood[] = {"A型", "B型", "AB型", "O型"};

// The display boxes in their order on the page: text, field, shown.
struct DisplayBox {
  // UTF-8, turned into a QString when the page is built.
  const char* text;
  // A pointer to member lets InitData and ApplyRoomSettings read and write the settings in one
  // loop, without naming them.
  bool common::TRoomConfig::*field;
  // A box that is not shown still gets a check box, so its stored value passes through a save
  // unchanged.
  bool shown;
};
// display_ runs parallel to this table, and InitData also addresses the first two entries by
// index. Moving an entry to the top therefore changes which boxes start out clear.
const DisplayBox kDisplayBoxes[] = {
    {"屏蔽公聊信息", &common::TRoomConfig::HidePublicChat, true},
    {"屏蔽私聊信息", &common::TRoomConfig::HidePrivateChat, true},
    {"屏蔽喝彩", &common::TRoomConfig::HideAccliam, true},
    {"屏蔽道具声音", &common::TRoomConfig::HideSound, false},
    {"屏蔽礼物消息", &common::TRoomConfig::HideGiftRoll, true},
    {"彻底屏蔽礼物消息", &common::TRoomConfig::HideGiftMsg, true},
    {"屏蔽礼物震动", &common::TRoomConfig::HideBouns, false},
    {"屏蔽用户进出信息", &common::TRoomConfig::HideUserInOut, true},
    {"屏蔽连中特效", &common::TRoomConfig::HideFlash, false},
    {"屏蔽烟花特效", &common::TRoomConfig::HideFirework, true},
    {"公聊显示对方账号", &common::TRoomConfig::PublicChatShowID, true},
    {"私聊显示对方账号", &common::TRoomConfig::PrivateChatShowID, true},
};
// In the order of the radio buttons on the preferences page: gift_radios_[i] stands for
// kGiftModes[i].
constexpr int32_t kGiftModes[] = {1, 10, 50};

// Why a save failed, as the user is told it.
const QString kNotWritten = QStringLiteral("设置文件无法写入。");

// Clearing a box and adding its first entry both change the current index and emit the signal.
// Callers whose box has a handler must block signals or set filling_ first.
void Fill(QComboBox* box, const std::vector<std::u16string>& items) {
  box->clear();
  for (const auto& i : items) box->addItem(q(i));
}

// Selects the entry whose text matches (trimmed), else none.
void SelectText(QComboBox* box, std::u16string_view text) {
  // The match is exact and case-sensitive. Without one, findText gives -1, which deselects, and
  // the box then reads as an empty text.
  box->setCurrentIndex(box->findText(q(TrimBlanks(text))));
}

QLabel* Link(const QString& text, QWidget* parent, const char* colour = "#1d5fa8") {
  // The text is escaped because the label shows rich text. Both values go in with a single arg
  // call, so a "%2" inside the text would not be replaced in turn. The "#" target opens nothing by
  // itself; linkActivated does the work.
  auto* l = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:%2\">%1</a>")
                           .arg(text.toHtmlEscaped(), QLatin1String(colour)),
                       parent);
  l->setTextFormat(Qt::RichText);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return l;
}

// 3 gives "03". The month and day boxes are filled and searched with this same form, so both sides
// must keep using it.
QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

// A frameless window has no title bar, so the header built below supplies the close button and the
// mouse handlers move the window.
OptionsDialog::OptionsDialog(OptionsPorts ports, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ports_(std::move(ports)) {
  setWindowTitle(QStringLiteral("个人设置"));
  // Runs after ports_ is set: the pages enable some buttons by whether their port exists, and look
  // at that only once.
  build();
  // Also while the car page has the keyboard.
  OnEscape(this, [this] { reject(); });
}

// The preview's latest picture: written on the capture thread, shown on
// the user-interface thread.
struct OptionsDialog::PreviewPicture {
  // The dialog and the capture callback share this object through a shared_ptr, so it lives as
  // long as either needs it.
  std::mutex mutex;
  QImage image;  // guarded
};

// The capture callback holds a bare pointer to the preview label, so the thread has to end before
// QWidget's destructor deletes the children.
OptionsDialog::~OptionsDialog() { StopPreview(); }

void OptionsDialog::hideEvent(QHideEvent* event) {
  // Hiding the dialog releases the camera. Showing it again does not reopen it; that takes another
  // click on the preview button.
  StopPreview();
  QDialog::hideEvent(event);
}

void OptionsDialog::StopPreview() {
  // Letting the handle go joins the capture thread: nothing is posted after.
  preview_.reset();
  // An empty label shows its black background instead of the last picture.
  if (imgPreview_ != nullptr) imgPreview_->clear();
}

void OptionsDialog::StartPreview() {
  // The running preview is let go before anything else, so two are never held at once, and the old
  // one is gone even when no new one can be opened.
  StopPreview();
  const int index = cbVideoInput_->currentIndex();
  if (!ports_.open_preview || index < 0) return;
  // Made once and reused by later previews; the callback gets its own reference.
  if (!picture_) picture_ = std::make_shared<PreviewPicture>();
  auto shared = picture_;
  // The label outlives the capture thread: the dialog stops the preview
  // (joining it) before its children go.
  QLabel* target = imgPreview_;
  preview_ = ports_.open_preview(index, [shared, target](const uint8_t* bgr, uint32_t size) {
    // One picture is 320 x 240 pixels of 3 bytes, 230400 in total. A shorter buffer is dropped, as
    // QImage would read past its end.
    if (size < 320u * 240 * 3) return;
    {
      // Bottom-up rows: mirrored upright as they are copied.
      std::lock_guard lock(shared->mutex);
      // This QImage constructor only wraps the buffer, with rows of 960 bytes. mirrored() returns
      // an image with its own memory, so the stored picture stays valid after the callback has
      // returned and bgr is gone.
      shared->image = QImage(bgr, 320, 240, 320 * 3, QImage::Format_BGR888).mirrored(false, true);
    }
    // QPixmap and the label belong to the user-interface thread. The queued call runs in the
    // thread of target, so the capture thread does not wait for the drawing.
    QMetaObject::invokeMethod(
        target,
        [shared, label = QPointer<QLabel>(target)] {
          if (!label) return;
          // Only the newest picture is kept. When several calls are queued, the later ones may
          // show the same picture again instead of older ones.
          std::lock_guard lock(shared->mutex);
          label->setPixmap(QPixmap::fromImage(shared->image));
        },
        Qt::QueuedConnection);
  });
}

template <typename Fn>
void OptionsDialog::WithConfig(Fn&& fn) {
  // Without a store fn does not run, so callers give their results a starting value that fits this
  // case. They read those results right after the call, through references, and so rely on fn
  // having finished by then.
  if (ports_.config) ports_.config->call(std::forward<Fn>(fn));
}

void OptionsDialog::Say(const QString& text) {
  // A message port takes the place of the skinned box, which lets a caller receive the texts
  // without a window opening.
  if (ports_.message) {
    ports_.message(text);
  } else {
    ShowMsgDlg(text, q(kOptionCaption));
  }
}

// Makes the header and the four main tabs, and connects the tab changes last, so that adding the
// pages does not set off a refresh while the dialog is half built.
void OptionsDialog::build() {
  setObjectName(QStringLiteral("frmOption"));
  setStyleSheet(QStringLiteral("QWidget#pnlHeader{background:#2b6cb0;} QWidget#pnlHeader QLabel{color:white;}"
                               "QWidget#pnlHeader QLabel a{color:#ffe08a;}"
                               "QDialog#frmOption{border:1px solid #2b6cb0;}"));
  resize(620, 520);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(1, 1, 1, 1);
  root->setSpacing(0);

  // Header: dragging it moves the window.
  pnlHeader_ = new QWidget(this);
  pnlHeader_->setObjectName(QStringLiteral("pnlHeader"));
  pnlHeader_->setAttribute(Qt::WA_StyledBackground);
  auto* head = new QHBoxLayout(pnlHeader_);
  head->setContentsMargins(10, 8, 8, 8);
  imgFace_ = new QLabel(pnlHeader_);
  imgFace_->setFixedSize(48, 48);
  // A face picture of another size is scaled to the 48 x 48 label.
  imgFace_->setScaledContents(true);
  imgFace_->setStyleSheet(QStringLiteral("background:#dbe6f3;"));
  head->addWidget(imgFace_);
  auto* who = new QVBoxLayout();
  auto* name_row = new QHBoxLayout();
  lblName_ = new QLabel(pnlHeader_);
  // The name is shown literally; a name containing tags would otherwise be taken for rich text.
  lblName_->setTextFormat(Qt::PlainText);
  imgLevel_ = new QLabel(pnlHeader_);
  imgLevel_->setFixedSize(16, 16);
  name_row->addWidget(lblName_);
  name_row->addWidget(imgLevel_);
  name_row->addStretch(1);
  who->addLayout(name_row);
  lblAccount_ = new QLabel(QStringLiteral("帐号："), pnlHeader_);
  who->addWidget(lblAccount_);
  head->addLayout(who, 1);
  auto* lnkFace = Link(QStringLiteral("更换头像"), pnlHeader_, "#ffe08a");
  auto* lnkLianghao = Link(QStringLiteral("选择靓号"), pnlHeader_, "#ffe08a");
  auto* lnkRed = Link(QStringLiteral("开通红钻"), pnlHeader_, "#ffe08a");
  head->addWidget(lnkFace);
  head->addWidget(lnkLianghao);
  head->addWidget(lnkRed);
  auto* btnClose = new QPushButton(QStringLiteral("✕"), pnlHeader_);
  btnClose->setFlat(true);
  btnClose->setStyleSheet(QStringLiteral("color:white;border:none;font-size:16px;padding:0 6px;"));
  head->addWidget(btnClose, 0, Qt::AlignTop);
  root->addWidget(pnlHeader_);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lnkFace, &QLabel::linkActivated, this, [this] { ChangeAvatar(); });
  connect(lnkLianghao, &QLabel::linkActivated, this, [this] {
    if (ports_.open_external) ports_.open_external(common::GetWebURL(21));
  });
  connect(lnkRed, &QLabel::linkActivated, this, [this] {
    if (!ports_.open_external) return;
    ports_.open_external(common::GetWebURL(20) + u"?&userId=" + DecimalText(user_id_) + u"&UserPass=" +
                         URLEncodeUTF8(hall_.szPassword.str()));
  });

  tabs_ = new QTabWidget(this);
  auto* personal = new QTabWidget(tabs_);
  personal->addTab(buildProfilePage(), QStringLiteral("个人设置"));
  personal->addTab(buildRepliesPage(), QStringLiteral("自动回复"));
  personal->addTab(buildPasswordPage(), QStringLiteral("修改密码"));
  personal->addTab(buildGuardPage(), QStringLiteral("密保管理"));
  auto* mic = new QTabWidget(tabs_);
  mic->addTab(buildAudioPage(), QStringLiteral("音频设置"));
  mic->addTab(buildVideoPage(), QStringLiteral("视频设置"));
  auto* room = new QTabWidget(tabs_);
  room->addTab(buildDisplayPage(), QStringLiteral("房间设置"));
  // Kept as a member because ApplyRoomSettings has to know whether this page is the one in front.
  pgPreferences_ = buildPreferencesPage();
  room->addTab(pgPreferences_, QStringLiteral("偏好设置"));
  // The car page's browser is made when the tab is first shown.
  auto* car = new QWidget(tabs_);
  auto* car_layout = new QVBoxLayout(car);
  car_layout->setContentsMargins(0, 0, 0, 0);
  // The order matters: ApplyRoomSettings finds the room settings as tabs_->widget(2).
  tabs_->addTab(personal, QStringLiteral("个人设置"));
  tabs_->addTab(mic, QStringLiteral("上麦设置"));
  tabs_->addTab(room, QStringLiteral("房间设置"));
  tabs_->addTab(car, QStringLiteral("个人座驾"));
  root->addWidget(tabs_, 1);

  connect(personal, &QTabWidget::currentChanged, this, [this, personal](int) {
    // The replies are read again whenever this page comes to the front, which also brings in
    // templates changed elsewhere.
    if (personal->currentIndex() == 1) LoadReplies();
  });
  connect(mic, &QTabWidget::currentChanged, this, [this, mic](int i) {
    if (i != 1) StopPreview();  // the video page hid
    // The visibility test keeps the devices from being queried while the microphone settings are
    // not in front; the handler of tabs_ refreshes them when they come up.
    if (mic->isVisible() && i == 0) RefreshAudio();
    if (mic->isVisible() && i == 1) RefreshVideo();
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this, mic, car, car_layout](int) {
    if (tabs_->currentWidget() != mic) StopPreview();
    // Returning to this tab does not change the inner tab, so the inner handler stays silent and
    // the visible page is refreshed from here.
    if (tabs_->currentWidget() == mic) mic->currentIndex() == 0 ? RefreshAudio() : RefreshVideo();
    if (tabs_->currentWidget() == car) {
      std::u16string address = common::GetWebURL(15);
      // The address is a template: its first "%d" is replaced by the user's number, so "id=%d"
      // becomes "id=1234" for user 1234. An address without the mark is used as it is.
      if (const auto d = address.find(u"%d"); d != std::u16string::npos) address.replace(d, 2, DecimalText(user_id_));
      if (const auto s = address.find(u"%s"); s != std::u16string::npos) address.replace(s, 2, URLEncodeUTF8(pass_hash_));
      if (!wbCar_) {
        wbCar_ = new HallBrowser(car);
        car_layout->addWidget(wbCar_);
      }
      // Opened on each visit to the tab, not only when the browser is made, so the page follows
      // the present user_id_.
      if (!address.empty()) wbCar_->Open(q(address));
    }
  });
}

QWidget* OptionsDialog::buildProfilePage() {
  auto* page = new QWidget(this);
  auto* form = new QGridLayout(page);
  int row = 0;
  auto label = [&](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
  edtNickName_ = new QLineEdit(page);
  // More than the ten characters BuildProfile accepts, so a longer name is answered with a message
  // instead of being cut off while typing.
  edtNickName_->setMaxLength(20);
  mmMood_ = new QPlainTextEdit(page);
  mmMood_->setPlaceholderText(QStringLiteral("心情签名"));
  mmMood_->setFixedHeight(48);
  connect(mmMood_, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = mmMood_->toPlainText();
    // Setting the text emits textChanged again. The second pass finds exactly 100 characters and
    // changes nothing, which ends the recursion.
    if (t.size() > 100) mmMood_->setPlainText(t.left(100));
  });
  cbSex_ = new QComboBox(page);
  cbSex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
  cbAnimal_ = new QComboBox(page);
  for (const char* a : kAnimals) cbAnimal_->addItem(QString::fromUtf8(a));
  edtAge_ = new QLineEdit(page);
  edtAge_->setMaxLength(3);
  edtAge_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtAge_));
  // textEdited comes only from the user's typing, so neither the setText below nor the one in
  // SetUserPerFile leads back here.
  connect(edtAge_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const QString clamped = q(ClampAge(u(t)));
    if (clamped != t) {
      const int caret = edtAge_->cursorPosition();
      edtAge_->setText(clamped);
      // setText puts the caret at the end, so its place is restored, but no further than the new
      // text reaches.
      edtAge_->setCursorPosition(std::min(caret, static_cast<int>(clamped.size())));
    }
  });
  cbYear_ = new QComboBox(page);
  cbMonth_ = new QComboBox(page);
  for (int m = 1; m <= 12; ++m) cbMonth_->addItem(TwoDigits(m));
  cbDay_ = new QComboBox(page);
  // The list keeps its 31 entries in shorter months as well; DateChanged moves the selection back
  // instead of removing days.
  for (int d = 1; d <= 31; ++d) cbDay_->addItem(TwoDigits(d));
  for (QComboBox* box : {cbYear_, cbMonth_, cbDay_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this](int) { DateChanged(); });
  }
  cbCountry_ = new QComboBox(page);
  cbProvince_ = new QComboBox(page);
  cbCity_ = new QComboBox(page);
  // Each box refills the one after it: a new country loads the provinces, a new province the
  // cities.
  connect(cbCountry_, &QComboBox::currentIndexChanged, this, [this](int) { CountryChanged(); });
  connect(cbProvince_, &QComboBox::currentIndexChanged, this, [this](int) { ProvinceChanged(); });
  cbStar_ = new QComboBox(page);
  for (const char* s : kStars) cbStar_->addItem(QString::fromUtf8(s));
  cbBlood_ = new QComboBox(page);
  for (const char* b : kBlood) cbBlood_->addItem(QString::fromUtf8(b));
  // Never shown. It carries the self-introduction from SetUserPerFile to SaveProfile, so that
  // saving the other fields does not erase it.
  mmIntro_ = new QPlainTextEdit(page);
  mmIntro_->hide();

  form->addWidget(label("昵称："), row, 0);
  // row advances only with the last widget of a line, so the label before it lands in the same
  // row.
  form->addWidget(edtNickName_, row++, 1, 1, 5);
  form->addWidget(label("心情签名："), row, 0);
  form->addWidget(mmMood_, row++, 1, 1, 5);
  form->addWidget(label("性别："), row, 0);
  form->addWidget(cbSex_, row, 1);
  form->addWidget(label("生肖："), row, 2);
  form->addWidget(cbAnimal_, row, 3);
  form->addWidget(label("年龄："), row, 4);
  form->addWidget(edtAge_, row++, 5);
  form->addWidget(label("生日："), row, 0);
  auto* date = new QHBoxLayout();
  date->addWidget(cbYear_);
  date->addWidget(label("年"));
  date->addWidget(cbMonth_);
  date->addWidget(label("月"));
  date->addWidget(cbDay_);
  date->addWidget(label("日"));
  date->addStretch(1);
  form->addLayout(date, row++, 1, 1, 5);
  form->addWidget(label("所在地："), row, 0);
  auto* place = new QHBoxLayout();
  place->addWidget(cbCountry_);
  place->addWidget(cbProvince_);
  place->addWidget(cbCity_);
  place->addStretch(1);
  form->addLayout(place, row++, 1, 1, 5);
  form->addWidget(label("星座："), row, 0);
  form->addWidget(cbStar_, row, 1);
  form->addWidget(label("血型："), row, 2);
  form->addWidget(cbBlood_, row++, 3);
  auto* save = new QPushButton(QStringLiteral("保存"), page);
  form->addWidget(save, row++, 5);
  form->setRowStretch(row, 1);
  connect(save, &QPushButton::clicked, this, [this] { SaveProfile(); });
  return page;
}

QWidget* OptionsDialog::buildRepliesPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  cbAutoReply_ = new QCheckBox(QStringLiteral("离开时自动进行回复"), page);
  v->addWidget(cbAutoReply_);
  lstAutoReply_ = new QListWidget(page);
  v->addWidget(lstAutoReply_, 1);
  auto* edit_auto = new QPushButton(QStringLiteral("编辑"), page);
  v->addWidget(edit_auto, 0, Qt::AlignRight);
  v->addWidget(new QLabel(QStringLiteral("设置快捷回复（50字以内）"), page));
  lstQuickReply_ = new QListWidget(page);
  v->addWidget(lstQuickReply_, 1);
  auto* edit_quick = new QPushButton(QStringLiteral("编辑"), page);
  v->addWidget(edit_quick, 0, Qt::AlignRight);
  edit_auto->setEnabled(static_cast<bool>(ports_.edit_templates));
  edit_quick->setEnabled(static_cast<bool>(ports_.edit_templates));
  // clicked, unlike toggled, is not emitted by setChecked, so LoadReplies can set the box without
  // causing a save.
  connect(cbAutoReply_, &QCheckBox::clicked, this, [this](bool on) {
    bool saved = true;
    WithConfig([&](common::TUserConfigManager& s) {
      // The settings are changed as a copy of the whole record and put back. Fields that belong to
      // other pages keep their values that way.
      auto cfg = s.RoomConfig();
      cfg.AutoReply = on;
      s.SetRoomConfig(cfg);
      saved = s.SaveRoomConfig(user_id_);
    });
    TellUnsaved(saved, false);
  });
  connect(lstAutoReply_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing the list and selecting its first row in LoadReplies also change the current row,
    // and must not overwrite the saved reply.
    if (filling_) return;
    std::u16string content;
    // A row without an id, an id that is not a number or a template that cannot be found leaves
    // content empty, and the empty text is then what is saved.
    if (row >= 0 && static_cast<size_t>(row) < auto_reply_ids_.size() && ports_.templates) {
      common::TMsgEditInfo item;
      bool ok = false;
      const int32_t id = QString::fromStdU16String(auto_reply_ids_[static_cast<size_t>(row)]).toInt(&ok);
      if (ok && ports_.templates->GetMsgEditItem(id, item)) content = item.MsgEditContent;
    }
    bool saved = true;
    WithConfig([&](common::TUserConfigManager& s) {
      auto cfg = s.RoomConfig();
      cfg.AutoReplyStr = content;
      s.SetRoomConfig(cfg);
      saved = s.SaveRoomConfig(user_id_);
    });
    TellUnsaved(saved, false);
  });
  auto edit = [this](common::TMsgEditType kind) {
    if (!ports_.edit_templates) return;
    ports_.edit_templates(kind);
    // The editor may have added, renamed or removed templates, so rows and ids are loaded afresh
    // together.
    LoadReplies();
  };
  connect(edit_auto, &QPushButton::clicked, this, [edit] { edit(common::TMsgEditType::metAutoReply); });
  connect(edit_quick, &QPushButton::clicked, this, [edit] { edit(common::TMsgEditType::metQuickReply); });
  return page;
}

void OptionsDialog::LoadReplies() {
  filling_ = true;
  bool auto_reply = false;
  WithConfig([&](common::TUserConfigManager& s) { auto_reply = s.RoomConfig().AutoReply; });
  cbAutoReply_->setChecked(auto_reply);
  lstAutoReply_->clear();
  lstQuickReply_->clear();
  // Row i of the list belongs to auto_reply_ids_[i], so the two are emptied and filled together.
  auto_reply_ids_.clear();
  if (ports_.templates) {
    std::vector<std::u16string> names, ids;
    ports_.templates->LoadMsgEditList(names, auto_reply_ids_, common::TMsgEditType::metAutoReply);
    for (const auto& n : names) lstAutoReply_->addItem(q(n));
    names.clear();
    ports_.templates->LoadMsgEditList(names, ids, common::TMsgEditType::metQuickReply);
    for (const auto& n : names) lstQuickReply_->addItem(q(n));
  }
  // Done while filling_ is set, so selecting the first row is display only and the stored reply
  // text stays as it was.
  if (lstAutoReply_->count() > 0) lstAutoReply_->setCurrentRow(0);
  if (lstQuickReply_->count() > 0) lstQuickReply_->setCurrentRow(0);
  filling_ = false;
}

QWidget* OptionsDialog::buildPasswordPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  // The same characters as PasswordCharAllowed in OptionRules.cpp; a change to one has to be made
  // in the other. The star also lets an empty field through, which CheckPasswordChange refuses.
  const QRegularExpression allowed(QStringLiteral("[#%&'(*\\-0-9A-Z^_a-z~]*"));
  auto field = [&] {
    auto* e = new QLineEdit(page);
    e->setMaxLength(kPasswordMaxLength);
    e->setEchoMode(QLineEdit::Password);
    e->setValidator(new QRegularExpressionValidator(allowed, e));
    return e;
  };
  edtOldPass_ = field();
  edtNewPass_ = field();
  edtConfirm_ = field();
  form->addRow(QStringLiteral("旧  密  码："), edtOldPass_);
  form->addRow(QStringLiteral("新  密  码："), edtNewPass_);
  form->addRow(QStringLiteral("确认密码："), edtConfirm_);
  form->addRow(new QLabel(QStringLiteral("提示：密码长度范围6~15位"), page));
  auto* change = new QPushButton(QStringLiteral("修改"), page);
  form->addRow(QString(), change);
  connect(change, &QPushButton::clicked, this, [this] { ChangePassword(); });
  return page;
}

QWidget* OptionsDialog::buildGuardPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  auto* link = Link(QStringLiteral("设置保护密码"), page);
  connect(link, &QLabel::linkActivated, this, [this] {
    // Without the port the link does nothing.
    if (ports_.open_external) ports_.open_external(common::GetWebURL(9));
  });
  v->addWidget(link);
  v->addStretch(1);
  return page;
}

QWidget* OptionsDialog::buildAudioPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  cbAudioInput_ = new QComboBox(page);
  form->addRow(QStringLiteral("选择音频输入设备"), cbAudioInput_);
  auto* playback = new QComboBox(page);
  playback->addItem(QStringLiteral("主音量"));
  form->addRow(QString(), playback);
  sldMic_ = new VolumeTrackBar(page);
  sldMaster_ = new VolumeTrackBar(page);
  for (VolumeTrackBar* s : {sldMic_, sldMaster_}) {
    s->SetMinValue(0);
    s->SetMaxValue(100);
    s->setMinimumWidth(200);
  }
  form->addRow(QStringLiteral("麦克风"), sldMic_);
  form->addRow(QStringLiteral("主音量"), sldMaster_);
  auto* more = new QPushButton(QStringLiteral("更多音量控制"), page);
  more->setEnabled(static_cast<bool>(ports_.open_volume_control));
  form->addRow(QString(), more);
  connect(more, &QPushButton::clicked, this, [this] {
    if (ports_.open_volume_control) ports_.open_volume_control();
  });
  connect(cbAudioInput_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // RefreshAudio changes the index while filling the box, and -1 means the box is empty; neither
    // is a choice to save.
    if (filling_ || i < 0) return;
    const std::u16string name = u(cbAudioInput_->itemText(i));
    bool saved = true;
    WithConfig([&](common::TUserConfigManager& s) {
      // The choice is set in the store first and then saved for the user. Only the second call
      // reports success, and its result decides whether the user gets a message.
      s.SetAudioDevice(i, name);
      saved = s.SetAudioDevIndex(user_id_, i, name);
    });
    TellUnsaved(saved, true);
  });
  // The endpoint volumes: line 1 the microphone, line 0 the master.
  auto bind = [this](VolumeTrackBar* slider, int32_t line) {
    connect(slider, &VolumeTrackBar::changed, this, [this, slider, line] {
      // Setting the sliders in RefreshAudio emits changed as well; without this test the volume
      // just read would be written straight back.
      if (filling_ || !ports_.avset) return;
      const auto v = static_cast<int32_t>(slider->Value());
      ports_.avset->call([&](IAVSet& a) { a.SetEndpointVolume(line, v); });
    });
  };
  bind(sldMic_, 1);
  bind(sldMaster_, 0);
  return page;
}

// Lists the devices anew and shows the stored choice and the present volumes. filling_ is set
// throughout, so nothing shown here is saved or sent back.
void OptionsDialog::RefreshAudio() {
  filling_ = true;
  Fill(cbAudioInput_, ports_.audio_inputs ? ports_.audio_inputs() : std::vector<std::u16string>{});
  int32_t stored = 0;
  WithConfig([&](common::TUserConfigManager& s) { stored = s.AudioDevIndex(); });
  // Devices may have gone since the choice was stored: index 3 with two devices left, or a
  // negative index, shows the first one. The stored index is not changed by this.
  if (cbAudioInput_->count() > 0) cbAudioInput_->setCurrentIndex(stored >= 0 && stored < cbAudioInput_->count() ? stored : 0);
  if (ports_.avset) {
    ports_.avset->call([&](IAVSet& a) {
      sldMic_->SetValue(a.GetEndpointVolume(1));
      sldMaster_->SetValue(a.GetEndpointVolume(0));
    });
  }
  filling_ = false;
}

QWidget* OptionsDialog::buildVideoPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  cbVideoInput_ = new QComboBox(page);
  form->addRow(QStringLiteral("选择视频设备"), cbVideoInput_);
  connect(cbVideoInput_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Works as for the audio device. A preview already running is not touched; StartPreview takes
    // the new index at the next click.
    if (filling_ || i < 0) return;
    const std::u16string name = u(cbVideoInput_->itemText(i));
    bool saved = true;
    WithConfig([&](common::TUserConfigManager& s) {
      s.SetVideoDevice(i, name);
      saved = s.SetDevIndex(user_id_, i, name);
    });
    TellUnsaved(saved, true);
  });
  imgPreview_ = new QLabel(page);
  // The size of the pictures StartPreview makes, so they fit without scaling.
  imgPreview_->setFixedSize(320, 240);
  imgPreview_->setStyleSheet(QStringLiteral("background: black;"));
  form->addRow(imgPreview_);
  auto* buttons = new QHBoxLayout;
  btnPreview_ = new QPushButton(QStringLiteral("打开预览"), page);
  connect(btnPreview_, &QPushButton::clicked, this, [this] { StartPreview(); });
  buttons->addWidget(btnPreview_);
  // The camera's own property pages have no counterpart here.
  btnVideoSetting_ = new QPushButton(QStringLiteral("画质调节"), page);
  btnVideoSetting_->hide();
  buttons->addWidget(btnVideoSetting_);
  buttons->addStretch();
  form->addRow(buttons);
  return page;
}

// The counterpart of RefreshAudio: the list is read anew and the stored index is shown, without
// being saved again.
void OptionsDialog::RefreshVideo() {
  filling_ = true;
  Fill(cbVideoInput_, ports_.video_inputs ? ports_.video_inputs() : std::vector<std::u16string>{});
  int32_t stored = 0;
  WithConfig([&](common::TUserConfigManager& s) { stored = s.VideoDevIndex(); });
  if (cbVideoInput_->count() > 0) cbVideoInput_->setCurrentIndex(stored >= 0 && stored < cbVideoInput_->count() ? stored : 0);
  filling_ = false;
}

QWidget* OptionsDialog::buildDisplayPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  int shown = 0;
  for (const auto& box : kDisplayBoxes) {
    auto* cb = new QCheckBox(QString::fromUtf8(box.text), page);
    // Added before the test for hidden boxes; skipping one here would shift the later boxes
    // against kDisplayBoxes.
    display_.push_back(cb);
    if (!box.shown) {
      cb->hide();
      continue;
    }
    // Two columns, counting only visible boxes: the first goes to row 0, column 0, the second to
    // row 0, column 1, the third to row 1, column 0.
    grid->addWidget(cb, shown / 2, shown % 2);
    ++shown;
  }
  auto* apply = new QPushButton(QStringLiteral("应用"), page);
  // With the nine visible boxes the last sits in row 4, the button in row 5, and row 6 takes up
  // the spare height.
  grid->addWidget(apply, shown / 2 + 1, 1, Qt::AlignRight);
  grid->setRowStretch(shown / 2 + 2, 1);
  connect(apply, &QPushButton::clicked, this, [this] { ApplyRoomSettings(); });
  return page;
}

QWidget* OptionsDialog::buildPreferencesPage() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  cbAutoLogin_ = new QCheckBox(QStringLiteral("启动时自动为我登录"), page);
  cbStartUp_ = new QCheckBox(QStringLiteral("开机自动启动"), page);
  v->addWidget(cbAutoLogin_);
  v->addWidget(cbStartUp_);
  auto* gifts = new QHBoxLayout();
  auto* group = new QButtonGroup(page);
  // The order has to match kGiftModes: 1, 10, 50.
  for (const char* text : {"滚屏", "横屏1（1屏10个）", "横屏2（1屏50个）"}) {
    auto* r = new QRadioButton(QString::fromUtf8(text), page);
    // The group makes the buttons exclusive, so checking one in InitData clears the others.
    group->addButton(r);
    gift_radios_.push_back(r);
    gifts->addWidget(r);
  }
  gifts->addStretch(1);
  v->addLayout(gifts);
  auto* alert = new QHBoxLayout();
  alert->addWidget(new QLabel(QStringLiteral("接收到礼物总价值大于"), page));
  edtGiftValue_ = new QLineEdit(page);
  // Ten digits are just enough for 2147483647. A larger number such as 9999999999 can still be
  // typed, and CheckGiftAlert refuses it.
  edtGiftValue_->setMaxLength(10);
  edtGiftValue_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtGiftValue_));
  alert->addWidget(edtGiftValue_);
  alert->addWidget(new QLabel(QStringLiteral("点 时提示我"), page));
  alert->addStretch(1);
  v->addLayout(alert);
  auto* apply = new QPushButton(QStringLiteral("应用"), page);
  v->addWidget(apply, 0, Qt::AlignRight);
  v->addStretch(1);
  connect(apply, &QPushButton::clicked, this, [this] { ApplyRoomSettings(); });
  // The automatic login goes to the login settings at once.
  connect(cbAutoLogin_, &QCheckBox::clicked, this, [this](bool on) {
    WithConfig([&](common::TUserConfigManager& s) {
      bool remember = false, auto_login = false;
      std::u16string pwd;
      // The other login settings are read first only to be written back unchanged, since the
      // setter takes them together.
      s.GetUserLoginConfig(user_id_, remember, pwd, auto_login);
      s.SetUserLoginConfig(user_id_, remember, pwd, on);
    });
  });
  return page;
}

// Prepares the dialog for one user: the year and place lists, the display boxes, and the room and
// login preferences. The profile itself comes later through SetUserPerFile, which needs the lists
// filled here.
void OptionsDialog::InitData(uint32_t user_id, const std::u16string& pass_hash) {
  user_id_ = user_id;
  pass_hash_ = pass_hash;
  filling_ = true;
  cbYear_->blockSignals(true);
  cbYear_->clear();
  for (int y : BirthYears(QDate::currentDate().year())) cbYear_->addItem(QString::number(y));
  cbYear_->setCurrentIndex(0);
  cbYear_->blockSignals(false);
  filling_ = false;
  // Called once by hand after the silent filling. filling_ must be false by now, or it would
  // return at once.
  DateChanged();
  std::vector<std::u16string> countries;
  common::TUserConfigManager::LoadCountryList(countries, ports_.location_file);
  // Blocked so that CountryChanged does not load provinces from a half-filled list; the single
  // call below does it once.
  cbCountry_->blockSignals(true);
  Fill(cbCountry_, countries);
  cbCountry_->blockSignals(false);
  CountryChanged();

  common::TRoomConfig cfg;
  bool remember = false, auto_login = false;
  std::u16string pwd;
  // Without a store the defaults above remain, and the controls show those.
  WithConfig([&](common::TUserConfigManager& s) {
    cfg = s.RoomConfig();
    s.GetUserLoginConfig(user_id, remember, pwd, auto_login);
  });
  // Hidden boxes are set too, so that ApplyRoomSettings writes their stored values back.
  for (size_t i = 0; i < display_.size(); ++i) display_[i]->setChecked(cfg.*kDisplayBoxes[i].field);
  // The first two boxes, for public and private chat, start clear whatever the store holds.
  // Applying then stores what they show.
  display_[0]->setChecked(false);
  display_[1]->setChecked(false);
  cbStartUp_->setChecked(cfg.StartWitwindows);
  cbAutoLogin_->setChecked(auto_login);
  bool mode_known = false;
  for (size_t i = 0; i < gift_radios_.size(); ++i) {
    // A stored 10 matches index 1 and checks the second button; a value outside the three modes
    // matches none.
    if (cfg.GiftCount != kGiftModes[i]) continue;
    gift_radios_[i]->setChecked(true);
    mode_known = true;
  }
  // A user without a saved mode (a new one) sees the default, "滚屏".
  if (!mode_known) gift_radios_[0]->setChecked(true);
  edtGiftValue_->setText(QString::number(cfg.GiftValue));
}

void OptionsDialog::SetUserInfo(uint32_t user_id, const QString& name, uint8_t level) {
  lblName_->setText(name);
  lblAccount_->setText(QStringLiteral("账号：%1").arg(user_id));
  // One moving picture on the label however often the dialog is shown.
  const auto level_file = ports_.level_folder / ("u_" + std::to_string(level) + ".gif");
  ShowLevelPicture(*imgLevel_, level_file);
  // No movie means there is no moving picture for this level. A transparent picture of the label's
  // size then leaves the place blank.
  if (imgLevel_->movie() == nullptr) {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    imgLevel_->setPixmap(blank);
  }
  ShowFace(static_cast<uint32_t>(int32_t{hall_.nFaceIndex}));
}

void OptionsDialog::ShowFace(uint32_t face) {
  const auto file = ports_.face_folder / (std::to_string(face) + ".png");
  // Without a file for this id the label keeps the picture it has.
  if (std::filesystem::exists(file)) imgFace_->setPixmap(QPixmap(QString::fromStdString(file.string())));
}

void OptionsDialog::SetUserPerFile(const common::TUserPerfile& p) {
  // Kept as the base record: BuildProfile copies it and replaces only what the form carries.
  profile_ = p;
  filling_ = true;
  ShowFace(p.FaceIndex);
  // The picture on the label cannot be read back as an id, so SaveProfile takes the avatar from
  // here.
  face_tag_ = p.FaceIndex;
  edtNickName_->setText(q(p.NickName));
  SelectText(cbSex_, p.UserSex);
  SelectText(cbAnimal_, p.Animal);
  SelectText(cbStar_, p.Constellation);
  SelectText(cbBlood_, p.Bloodtype);
  edtAge_->setText(QString::number(p.UserAge));
  // An empty mood shows its hint, which is never saved as the mood.
  mmMood_->setPlainText(q(p.Mood));
  filling_ = false;
  SelectText(cbCountry_, p.Country);
  // Selecting emits a signal only when the index really changes, so the provinces are loaded
  // explicitly. A country not in the list falls back to the first. The order is fixed: country,
  // province, city, as each step refills the next box.
  CountryChanged();
  SelectText(cbProvince_, p.State);
  ProvinceChanged();
  SelectText(cbCity_, p.City);
  // A birthday that cannot be converted leaves the three boxes as they are.
  if (const auto when = common::from_tdatetime(p.Birthday)) {
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(*when)};
    cbYear_->setCurrentIndex(cbYear_->findText(QStringLiteral("%1").arg(static_cast<int>(ymd.year()), 4, 10, QLatin1Char('0'))));
    cbMonth_->setCurrentIndex(cbMonth_->findText(TwoDigits(static_cast<int>(static_cast<unsigned>(ymd.month())))));
    // The day comes last, after year and month have settled. Set earlier, a 31 could be cut back
    // by the month still selected from before. A year missing from the list deselects the box, and
    // DateChanged then picks the first entry.
    cbDay_->setCurrentIndex(cbDay_->findText(TwoDigits(static_cast<int>(static_cast<unsigned>(ymd.day())))));
  }
  mmIntro_->setPlainText(q(p.SelfIntroduction));
}

void OptionsDialog::DateChanged() {
  // The corrections below change the same boxes and emit the same signal; the flag stops the
  // handler from entering itself.
  if (filling_) return;
  filling_ = true;
  for (QComboBox* box : {cbYear_, cbMonth_, cbDay_}) {
    if (box->currentIndex() < 0 && box->count() > 0) box->setCurrentIndex(0);
  }
  const int days = DaysInMonth(u(cbYear_->currentText()), u(cbMonth_->currentText()));
  // Index 0 is day 1. With 2023, month 02 and day 31 there are 28 days, and 30 + 1 is above that,
  // so index 27, the "28", is selected.
  if (cbDay_->currentIndex() + 1 > days) cbDay_->setCurrentIndex(days - 1);
  filling_ = false;
}

void OptionsDialog::CountryChanged() {
  // A deselected country falls back to the first entry, silently, because this handler is already
  // doing the work that the signal would ask for.
  if (cbCountry_->currentIndex() < 0 && cbCountry_->count() > 0) {
    cbCountry_->blockSignals(true);
    cbCountry_->setCurrentIndex(0);
    cbCountry_->blockSignals(false);
  }
  std::vector<std::u16string> provinces;
  common::TUserConfigManager::LoadProvinceList(provinces, ports_.location_file, u(cbCountry_->currentText()));
  // Filling would call ProvinceChanged for intermediate states; it is called once below, when the
  // province is settled.
  cbProvince_->blockSignals(true);
  Fill(cbProvince_, provinces);
  if (cbProvince_->count() > 0) cbProvince_->setCurrentIndex(0);
  cbProvince_->blockSignals(false);
  ProvinceChanged();
}

void OptionsDialog::ProvinceChanged() {
  std::vector<std::u16string> cities;
  // The province is looked up together with its country, so the country box must already hold its
  // final value.
  common::TUserConfigManager::LoadCityList(cities, ports_.location_file, u(cbProvince_->currentText()),
                                           u(cbCountry_->currentText()));
  // No handler is connected to the city box, so its signals need no blocking.
  Fill(cbCity_, cities);
  if (cbCity_->count() > 0) cbCity_->setCurrentIndex(0);
}

void OptionsDialog::SaveProfile() {
  ProfileForm f;
  f.face = face_tag_;
  f.nickname = u(edtNickName_->text());
  f.sex = u(cbSex_->currentText());
  f.animal = u(cbAnimal_->currentText());
  f.constellation = u(cbStar_->currentText());
  f.bloodtype = u(cbBlood_->currentText());
  f.age = u(edtAge_->text());
  f.mood = u(mmMood_->toPlainText());
  f.country = u(cbCountry_->currentText());
  f.province = u(cbProvince_->currentText());
  f.city = u(cbCity_->currentText());
  f.year = u(cbYear_->currentText());
  f.month = u(cbMonth_->currentText());
  f.day = u(cbDay_->currentText());
  f.self_introduction = u(mmIntro_->toPlainText());
  // Builds on the record last given to SetUserPerFile. profile_ itself is not updated by a save,
  // only by the next SetUserPerFile.
  const auto out = BuildProfile(profile_, f);
  if (const auto* message = std::get_if<std::u16string>(&out)) {
    Say(q(*message));
    return;
  }
  if (ports_.set_profile) ports_.set_profile(std::get<common::TUserPerfile>(out));
}

void OptionsDialog::ChangePassword() {
  // Checked against the hash given to InitData. Nothing is sent unless the whole check passes, and
  // then both hashes go out together.
  const auto out = CheckPasswordChange({u(edtOldPass_->text()), u(edtNewPass_->text()), u(edtConfirm_->text())},
                                       pass_hash_, user_id_);
  if (const auto* message = std::get_if<std::u16string>(&out)) {
    Say(q(*message));
    return;
  }
  const auto& change = std::get<PasswordChange>(out);
  if (ports_.change_pass) ports_.change_pass(change.old_hash, change.new_hash);
}

// Serves the apply buttons of both room pages and stores the controls of both, whichever button
// was clicked.
void OptionsDialog::ApplyRoomSettings() {
  // The amount is checked only when its page is in front. Applied from the display page no message
  // appears, and GiftAlertValue turns a text that is not a number into 30000.
  const bool preferences = pgPreferences_->parentWidget() &&
                           static_cast<QTabWidget*>(tabs_->widget(2))->currentWidget() == pgPreferences_;
  const std::u16string alert = u(edtGiftValue_->text());
  if (preferences) {
    if (const auto message = CheckGiftAlert(alert)) {
      Say(q(*message));
      return;
    }
  }
  std::optional<int32_t> checked;
  for (size_t i = 0; i < gift_radios_.size(); ++i) {
    if (gift_radios_[i]->isChecked()) checked = kGiftModes[i];
  }
  // Starts as false, so a missing store or an exception is reported as a failed save.
  bool saved = false;
  QString error = kNotWritten;
  WithConfig([&](common::TUserConfigManager& s) {
    // Caught inside the call, so the exception's text can replace the general reason and the steps
    // after WithConfig still run.
    try {
      auto cfg = s.RoomConfig();
      for (size_t i = 0; i < display_.size(); ++i) cfg.*kDisplayBoxes[i].field = display_[i]->isChecked();
      cfg.StartWitwindows = cbStartUp_->isChecked();
      cfg.AutoLoginAfterStarting = cbAutoLogin_->isChecked();
      // With no button checked, the stored mode stays if it is 1, 10 or 50.
      cfg.GiftCount = GiftCountChoice(checked, cfg.GiftCount);
      gift_count_ = cfg.GiftCount;
      cfg.GiftValue = GiftAlertValue(alert);
      // Held for this run even when the file cannot take it.
      s.SetRoomConfig(cfg);
      saved = s.SaveRoomConfig(user_id_);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  });
  // The new mode takes effect even when the file could not be written, just as the store keeps the
  // settings for this run.
  if (ports_.set_gift_count) ports_.set_gift_count(gift_count_);
  if (!saved) WriteDailyLog("the room settings file was not saved");
  Say(saved ? QStringLiteral("房间设置保存成功！") : QStringLiteral("房间设置保存失败！") + error);
}

void OptionsDialog::TellUnsaved(bool saved, bool device) {
  // A successful save of a single choice is silent; only the apply buttons confirm one.
  if (saved) return;
  WriteDailyLog(device ? "the device choice was not saved" : "the room settings file was not saved");
  Say((device ? QStringLiteral("设备设置保存失败！") : QStringLiteral("房间设置保存失败！")) + kNotWritten);
}

void OptionsDialog::ChangeAvatar() {
  if (!ports_.pick_avatar) return;
  const auto face = ports_.pick_avatar(hall_.nFaceIndex, hall_.UserLevel.raw());
  // An empty result means no avatar was picked, so the face and the profile stay as they are.
  if (!face) return;
  ShowFace(*face);
  // Must be set before SaveProfile, which reads it. The whole form is sent, so other edits on the
  // profile page go along with the new avatar.
  face_tag_ = *face;
  SaveProfile();
}

void OptionsDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pnlHeader_->geometry().contains(event->position().toPoint())) {
    // Keeps the distance from the window's corner to the cursor. With the window at (100, 50) and
    // a press at (130, 60) it is (30, 10), and moving the cursor to (200, 100) puts the window at
    // (170, 90).
    drag_from_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  } else {
    // Marks that no drag is under way. A press inside the window gives a distance of zero or more,
    // so this value cannot come from a real one.
    drag_from_ = QPoint(-1, -1);
  }
  QDialog::mousePressEvent(event);
}

void OptionsDialog::mouseMoveEvent(QMouseEvent* event) {
  // buttons() tells what is held during the move. The mark keeps a press that began outside the
  // header from dragging the window.
  if ((event->buttons() & Qt::LeftButton) && drag_from_ != QPoint(-1, -1)) {
    move(event->globalPosition().toPoint() - drag_from_);
  }
  QDialog::mouseMoveEvent(event);
}

}  // namespace client
