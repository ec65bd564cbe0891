#include "client/shell/ShellDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "client/base/DailyLog.h"
#include "client/widgets/PngButton.h"
#include "common/UserConfigStore.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace client {

namespace {

QString q(std::u16string_view t) { return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())); }

// The exit dialog's button pictures, drawn here with their words: a rounded
// face in the state's colour.
QImage ButtonPicture(const QString& words, const QColor& face, const QColor& text) {
  QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, 118, 38), 8, 8);
  p.fillPath(path, face);
  p.setPen(face.darker(130));
  p.drawPath(path);
  QFont font = p.font();
  font.setPixelSize(15);
  font.setBold(true);
  p.setFont(font);
  p.setPen(text);
  p.drawText(QRect(0, 0, 120, 40), Qt::AlignCenter, words);
  return image;
}

void DressExitButton(TPNGButton* button, const QString& words, const QColor& face) {
  button->SetImageNormal(ButtonPicture(words, face, Qt::white));
  button->SetImageOver(ButtonPicture(words, face.lighter(115), Qt::white));
  button->SetImageDown(ButtonPicture(words, face.darker(115), QColor(240, 240, 240)));
  button->setFixedSize(button->ImageNormal().size());
  button->setCursor(Qt::PointingHandCursor);
}

}  // namespace

// ---- NetSetDialog

NetSetDialog::NetSetDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("线路选择"));
  auto* root = new QVBoxLayout(this);
  lblNet_ = new QLabel(q(NetLineLabel(0)), this);
  root->addWidget(lblNet_);
  root->addWidget(new QLabel(QStringLiteral("更改网络类型："), this));
  auto* grid = new QHBoxLayout();
  for (size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = new QRadioButton(q(kNetLineNames[i]), this);
    grid->addWidget(boxes_[i]);
  }
  root->addLayout(grid);
  auto* row = new QHBoxLayout();
  lnkOptimize_ = new QLabel(QStringLiteral("<a href=\"#\">网络优化</a>"), this);
  lnkOptimize_->setTextFormat(Qt::RichText);
  lnkOptimize_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(lnkOptimize_, &QLabel::linkActivated, this, [] { StartNetworkTool(); });
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(lnkOptimize_);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  root->addLayout(row);
}

void NetSetDialog::SetOwnLine(uint8_t own_line) { lblNet_->setText(q(NetLineLabel(own_line))); }

std::optional<uint8_t> NetSetDialog::Chosen() const {
  std::array<bool, 4> checked{};
  for (size_t i = 0; i < boxes_.size(); ++i) checked[i] = boxes_[i]->isChecked();
  return FirstCheckedLine(checked);
}

std::optional<uint8_t> NetSetDialog::Ask(uint8_t current_line) {
  if (current_line < boxes_.size()) boxes_[current_line]->setChecked(true);
  if (exec() != QDialog::Accepted) return std::nullopt;
  return Chosen();
}

bool NetSetDialog::StartNetworkTool() {
  const auto tool = platform::resolve_file(platform::program_folder(), "Linkkit/Sockscrub");
  if (!tool) {
    WriteDailyLog("the network clean-up tool Linkkit/Sockscrub is not in the program folder");
    return false;
  }
  const auto started = platform::start_reaped({tool->string()});
  if (started.pid <= 0) {
    WriteDailyLog("the network clean-up tool did not start: error " + std::to_string(started.error));
    return false;
  }
  return true;
}

// ---- RoomPassDialog

RoomPassDialog::RoomPassDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("提示"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(QStringLiteral("请输入房间密码"), this));
  edtPass_ = new QLineEdit(this);
  edtPass_->setMaxLength(kRoomPassMaxLength);
  edtPass_->setToolTip(QStringLiteral("范围0~15位"));
  edtPass_->setEchoMode(QLineEdit::Password);
  root->addWidget(edtPass_);
  auto* row = new QHBoxLayout();
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Enter in the edit is OK.
  connect(edtPass_, &QLineEdit::returnPressed, this, &QDialog::accept);
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  root->addLayout(row);
}

std::optional<std::u16string> RoomPassDialog::Ask() {
  edtPass_->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  const std::u16string typed = edtPass_->text().toStdU16String();
  edtPass_->clear();
  if (!ok) return std::nullopt;
  return RoomPasswordAnswer(typed);
}

// ---- DeclareDialog

DeclareDialog::DeclareDialog(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("免责声明"));
  setFixedWidth(420);
  auto* root = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("免责声明"), this);
  QFont f = title->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 3);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  root->addWidget(title);
  for (size_t i = 0; i < labels_.size(); ++i) {
    labels_[i] = new QLabel(this);
    labels_[i]->setWordWrap(true);
    labels_[i]->setTextFormat(Qt::PlainText);
    labels_[i]->setText(q(kDeclareTexts[i]));
    root->addWidget(labels_[i]);
  }
  labels_[2]->setAlignment(Qt::AlignRight);
  adjustSize();
}

void DeclareDialog::showEvent(QShowEvent* event) {
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setText(q(kDeclareTexts[i]));
  adjustSize();
  QWidget::showEvent(event);
  activateWindow();
}

void DeclareDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) close();
  QWidget::changeEvent(event);
}

void DeclareDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- ExitDialog

ExitDialog::ExitDialog(common::TUserConfigManager* store, uint32_t user_id, QWidget* parent)
    : QDialog(parent), store_(store), user_id_(user_id) {
  setWindowTitle(QStringLiteral("是否退出平台"));
  auto* root = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  btnRestart_ = new TPNGButton(this);
  btnExit_ = new TPNGButton(this);
  DressExitButton(btnRestart_, QStringLiteral("重新启动"), QColor(0x2b, 0x6c, 0xb0));
  DressExitButton(btnExit_, QStringLiteral("退出平台"), QColor(0xc5, 0x3b, 0x30));
  row->addStretch(1);
  row->addWidget(btnRestart_);
  row->addSpacing(16);
  row->addWidget(btnExit_);
  row->addStretch(1);
  root->addLayout(row);
  cbNoAsk_ = new QCheckBox(QStringLiteral("下次不再提示"), this);
  root->addWidget(cbNoAsk_);
  connect(btnRestart_, &TPNGButton::clicked, this, [this] { Choose(ExitState::Restart); });
  connect(btnExit_, &TPNGButton::clicked, this, [this] { Choose(ExitState::Exit); });
}

void ExitDialog::Choose(ExitState state) {
  state_ = state;
  if (store_ && !RememberExitChoice(*store_, user_id_, state, cbNoAsk_->isChecked())) {
    WriteDailyLog("the exit choice was not saved to the room settings file");
  }
  done(state == ExitState::Exit ? QDialog::Accepted : QDialog::Rejected);
}

// ---- LoginRoomTip

// The turning picture: twelve spokes, one bright, stepping every 80 ms.
class LoginRoomTip::Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % 12;
      update();
    });
  }
  void Start() { timer_.start(); }
  void Stop() { timer_.stop(); }
  bool Running() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
      const int age = (step_ - i + 12) % 12;
      p.setPen(QPen(QColor(43, 108, 176, 255 - age * 18), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -8), QPointF(0, -14));
      p.rotate(30);
    }
  }

 private:
  QTimer timer_;
  int step_ = 0;
};

LoginRoomTip::LoginRoomTip(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setStyleSheet(QStringLiteral("LoginRoomTip{background:white;border:1px solid #7a9cc6;}"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 20, 12);
  img1_ = new Spinner(this);
  row->addWidget(img1_);
  auto* text = new QLabel(QStringLiteral("正在连接房间。。。"), this);
  row->addWidget(text);
}

bool LoginRoomTip::Animating() const { return img1_->Running(); }

void LoginRoomTip::showEvent(QShowEvent* event) {
  img1_->Start();
  if (parentWidget()) {
    const QRect r = parentWidget()->window()->geometry();
    adjustSize();
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  QWidget::showEvent(event);
}

void LoginRoomTip::hideEvent(QHideEvent* event) {
  img1_->Stop();
  QWidget::hideEvent(event);
}

// ---- SysMessageWindow

SysMessageWindow::SysMessageWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("系统消息"));
  resize(300, 200);
  auto* root = new QVBoxLayout(this);
  mmMsg_ = new QPlainTextEdit(this);
  mmMsg_->setReadOnly(true);
  root->addWidget(mmMsg_, 1);
  auto* row = new QHBoxLayout();
  cbAutoClose_ = new QCheckBox(QStringLiteral("自动关闭"), this);
  cbAutoClose_->setChecked(true);
  bttnClose_ = new QPushButton(QStringLiteral("关闭"), this);
  bttnClose_->setMinimumWidth(96);
  row->addWidget(cbAutoClose_);
  row->addStretch(1);
  row->addWidget(bttnClose_);
  root->addLayout(row);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SysMessageWindow::Tick);
  connect(bttnClose_, &QPushButton::clicked, this, &QWidget::close);
}

void SysMessageWindow::ShowMessage(const QString& text) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize s = screen->size();
    const QSize frame = frameGeometry().size().isValid() ? frameGeometry().size() : size();
    const auto place = SysMessagePlace(s.width(), s.height(), frame.width(), frame.height());
    move(place.left, place.top);
  }
  mmMsg_->setPlainText(text);
  timer_->stop();
  bttnClose_->setText(QStringLiteral("关闭"));
  countdown_.Show(cbAutoClose_->isChecked());
  if (countdown_.Running()) timer_->start();
  show();
}

void SysMessageWindow::Tick() {
  timer_->stop();
  if (!countdown_.Running()) return;
  const auto step = countdown_.Tick();
  bttnClose_->setText(q(step.caption));
  if (step.close) {
    close();
  } else {
    timer_->start();
  }
}

void SysMessageWindow::closeEvent(QCloseEvent* event) {
  timer_->stop();
  countdown_.Close();
  QWidget::closeEvent(event);
}

}  // namespace client
