/*
 * Lets the user pick a kind of envelope on the first page and fill in money, count and greeting on
 * the second; no path leads back to the first. Edits to money or count refresh the hint for the
 * chosen kind, and edits to the greeting trim it and refresh its counter. The amounts, hints and
 * checks come from helper functions that take the fields as text, so the dialog itself does no
 * arithmetic. Send passes an accepted request to the callback; a refused one puts the focus on a
 * field.
 */
#include "client/room/gifts/HongBaoDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace client::room {

namespace {

constexpr QSize kSize{300, 400};

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// "\r\n" in the texts is a line break.
QString Lines(const std::u16string& text) {
  // Used for the hint label, which is set to plain text, so nothing in the string is read as
  // markup.
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

QPushButton* CloseButton(QWidget* parent) {
  auto* b = new QPushButton(QStringLiteral("×"), parent);
  b->setObjectName(QStringLiteral("btnClose"));
  b->setFixedSize(24, 24);
  b->setFlat(true);
  return b;
}

}  // namespace

HongBaoDialog::HongBaoDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("红包"));
  // Closing destroys the dialog, so it must be created with new, and pointers to it must not be
  // used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  // Leaves the corners outside the rounded shape that paintEvent draws see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(kSize);
  setStyleSheet(QStringLiteral(
      "QLabel{color:#fff3c4;} QLabel#lblHint{color:#ffe08a;font-size:14px;}"
      "QPushButton{background:#f6c453;color:#8a1c1c;border-radius:4px;padding:4px 10px;font-size:14px;}"
      "QPushButton#btnClose{background:transparent;color:#fff3c4;font-size:18px;}"
      "QCheckBox{color:#fff3c4;} QLineEdit,QPlainTextEdit{background:#fffaf0;}"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 8, 12, 14);
  pages_ = new QStackedWidget(this);
  root->addWidget(pages_);

  // Page one: the kind.
  auto* main = new QWidget(pages_);
  main->setObjectName(QStringLiteral("tsMain"));
  auto* main_layout = new QVBoxLayout(main);
  auto* close_main = CloseButton(main);
  main_layout->addWidget(close_main, 0, Qt::AlignRight);
  auto* title = new QLabel(QStringLiteral("发红包"), main);
  title->setStyleSheet(QStringLiteral("font-size:22px;font-weight:bold;"));
  main_layout->addWidget(title, 0, Qt::AlignHCenter);
  main_layout->addStretch(1);
  ordinary_ = new QPushButton(QStringLiteral("普通红包"), main);
  ordinary_->setObjectName(QStringLiteral("btnPuTong"));
  lucky_ = new QPushButton(QStringLiteral("手气红包"), main);
  lucky_->setObjectName(QStringLiteral("btnShouQi"));
  main_layout->addWidget(ordinary_);
  main_layout->addWidget(lucky_);
  main_layout->addStretch(1);
  pages_->addWidget(main);

  // Page two: the envelopes.
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("tsHOngBao"));
  auto* grid = new QGridLayout(page);
  auto* close_page = CloseButton(page);
  grid->addWidget(close_page, 0, 1, Qt::AlignRight);
  hint_ = new QLabel(page);
  hint_->setObjectName(QStringLiteral("lblHint"));
  hint_->setTextFormat(Qt::PlainText);
  hint_->setWordWrap(true);
  grid->addWidget(hint_, 1, 0, 1, 2);
  greeting_ = new QPlainTextEdit(Q(kHongBaoInitialWords), page);
  greeting_->setObjectName(QStringLiteral("mmoLeaveWord"));
  greeting_->setFixedHeight(64);
  grid->addWidget(greeting_, 2, 0, 1, 2);
  word_counter_ = new QLabel(page);
  word_counter_->setObjectName(QStringLiteral("lblWord"));
  grid->addWidget(word_counter_, 3, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("金额(万)"), page), 4, 0);
  money_ = new QLineEdit(Q(kHongBaoInitialMoney), page);
  money_->setObjectName(QStringLiteral("edtMoney"));
  // Five characters admit 99999, so the tooltip's 10000 is not enforced by the field itself.
  money_->setMaxLength(5);
  // Keeps signs, points and letters out but allows an empty field, so the text handed on may be
  // blank.
  money_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), money_));
  money_->setToolTip(QStringLiteral("最大数额10000万金币"));
  grid->addWidget(money_, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("个数"), page), 5, 0);
  count_ = new QLineEdit(Q(kHongBaoInitialCount), page);
  count_->setObjectName(QStringLiteral("edtNum"));
  // Two characters admit up to 99, more than the tooltip's 20.
  count_->setMaxLength(2);
  count_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count_));
  count_->setToolTip(QStringLiteral("最大分包数不能大于20个"));
  grid->addWidget(count_, 5, 1);
  auto_close_ = new QCheckBox(QStringLiteral("发送完毕自动关闭窗口"), page);
  auto_close_->setChecked(true);
  grid->addWidget(auto_close_, 6, 0, 1, 2);
  send_ = new QPushButton(QStringLiteral("发送"), page);
  send_->setObjectName(QStringLiteral("btnSend"));
  auto* close = new QPushButton(QStringLiteral("关闭"), page);
  close->setObjectName(QStringLiteral("btnCancel"));
  grid->addWidget(send_, 7, 0);
  grid->addWidget(close, 7, 1);
  pages_->addWidget(page);

  // Enter in one of these would otherwise type a line break or could trigger a dialog button;
  // eventFilter turns it into a step to the next field.
  for (QWidget* field : std::initializer_list<QWidget*>{money_, count_, greeting_, auto_close_})
    field->installEventFilter(this);
  connect(ordinary_, &QPushButton::clicked, this, [this] { ChooseKind(kHongBaoEqual); });
  connect(lucky_, &QPushButton::clicked, this, [this] { ChooseKind(kHongBaoLucky); });
  connect(send_, &QPushButton::clicked, this, [this] { Send(); });
  // Both crosses and the close button take the same path as Escape, which ends the dialog without
  // sending.
  for (QPushButton* b : {close_main, close_page, close}) connect(b, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after the fields received their initial texts, so no hint is computed before a kind
  // is chosen; ChooseKind sets the first one.
  connect(money_, &QLineEdit::textChanged, this, [this] { RefreshHint(); });
  connect(count_, &QLineEdit::textChanged, this, [this] { RefreshHint(); });
  connect(greeting_, &QPlainTextEdit::textChanged, this, [this] {
    // At most 100 UTF-16 units: what is typed past them goes, and a pair
    // the limit would split goes whole.
    const QString text = greeting_->toPlainText();
    if (text.size() > kHongBaoMaxWords) {
      qsizetype keep = kHongBaoMaxWords;
      // If unit 100 is the first half of a pair, 99 units stay.
      if (text.at(keep - 1).isHighSurrogate()) --keep;
      // setPlainText would otherwise emit textChanged and run this handler inside itself. The
      // counter is refreshed once, below.
      QSignalBlocker block(greeting_);
      greeting_->setPlainText(text.left(keep));
      // Replacing the text puts the cursor at the start, and typing would go on there.
      greeting_->moveCursor(QTextCursor::End);
    }
    RefreshCounter();
  });
  // The greeting was set before its handler was connected, so the counter needs this first call.
  RefreshCounter();
  pages_->setCurrentIndex(0);
}

void HongBaoDialog::Open() {
  // Modality must be set before the window is shown; changing it on a visible window has no
  // effect.
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
}

// Stores the kind first, because RefreshHint and Send read it from then on. The hint is computed
// from the values already in the fields, so the second page opens with it filled in.
void HongBaoDialog::ChooseKind(uint8_t kind) {
  kind_ = kind;
  // The lucky hint stands even when the part comes to 0; the ordinary one
  // needs the part.
  const auto hint = HongBaoHint(kind_, money_->text().toStdU16String(), count_->text().toStdU16String());
  if (hint) {
    hint_->setText(Lines(*hint));
  } else if (kind_ == kHongBaoLucky) {
    hint_->setText(Lines(u"您已经准备了" + count_->text().toStdU16String() + u"个红包，\r\n每个红包点数不等。"));
  }
  pages_->setCurrentIndex(1);
  // Set after the page switch, since a field on a hidden page cannot take the focus yet.
  money_->setFocus();
}

void HongBaoDialog::RefreshHint() {
  const auto hint = HongBaoHint(kind_, money_->text().toStdU16String(), count_->text().toStdU16String());
  // Without a new hint the label keeps its last text.
  if (hint) hint_->setText(Lines(*hint));
}

// Counts the text after trimming, since the greeting's handler cuts it before calling this.
void HongBaoDialog::RefreshCounter() {
  word_counter_->setText(Q(HongBaoWordCounter(greeting_->toPlainText().toStdU16String())));
}

// Reads the fields afresh, so it does not depend on the hint being up to date.
void HongBaoDialog::Send() {
  const HongBaoSend send = DecideHongBaoSend(kind_, money_->text().toStdU16String(),
                                             count_->text().toStdU16String(),
                                             greeting_->toPlainText().toStdU16String());
  if (!send.request) {
    // Any field other than the count leads to the money. Selecting the whole text lets the next
    // key replace it.
    QLineEdit* field = send.focus == HongBaoField::Count ? count_ : money_;
    field->setFocus();
    field->selectAll();
    return;
  }
  // The callback runs before the dialog may close. With the box unchecked the dialog stays open
  // with its values, and another press sends again.
  if (OnSendHongBaoEvent) OnSendHongBaoEvent(*send.request);
  if (auto_close_->isChecked()) accept();
}

void HongBaoDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The pen is 2 pixels wide and centred on the path, so an inset of 1 keeps the whole border
  // inside the window.
  path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, QColor(226, 64, 52));
  fill.setColorAt(1, QColor(178, 28, 28));
  p.fillPath(path, fill);
  p.setPen(QPen(QColor(246, 196, 83), 2));
  p.drawPath(path);
}

void HongBaoDialog::mousePressEvent(QMouseEvent* event) {
  // The background moves the window.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
    // There is no title bar, so the platform is asked to take over the drag. The window handle is
    // null until the native window exists, hence the test.
    windowHandle()->startSystemMove();
    return;
  }
  QDialog::mousePressEvent(event);
}

// Sees the four fields it was installed on; Enter on a focused button still presses that button.
bool HongBaoDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Return is the main key and Enter the one on the number pad.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves on, as a tab would, and never sends.
      focusNextChild();
      // Consumes the key, so neither the field nor the dialog sees it.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace client::room
