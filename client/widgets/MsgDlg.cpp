/*
 * Shows a modal message box sized to its text and centred over the program's window. ShowMsgDlg
 * runs the box at once or queues it on the event loop, and both ways end in show_modal, which sets
 * the caption, then the text, then the position. That order matters: SetMsg replaces an empty
 * caption and fixes the size, and centre needs the final size. The main window is shared state,
 * used both as the box's parent and as the first choice to centre on.
 */
#include "client/widgets/MsgDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "client/base/MsgDlgLayout.h"
#include "platform/Messages.h"

namespace client {

namespace {

// QPointer turns null when the window is destroyed, so a box made later gets no dangling parent.
QPointer<QWidget>& main_window() {
  static QPointer<QWidget> w;
  return w;
}

const QString kDefaultCaption = QStringLiteral("信息提示");

void centre(QWidget& box) {
  QRect area;
  if (QWidget* m = main_window(); m && m->isVisible())
    area = m->frameGeometry();
  else if (QWidget* a = QApplication::activeWindow(); a && a != &box)
    area = a->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  // For an 800 by 600 area at the origin and a 234 by 152 box, the centre is (399, 299) and the
  // box moves to (282, 223).
  if (area.isValid()) box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
}

void show_modal(const QString& msg, const QString& caption) {
  TfrmMsgDlg box(main_window());
  box.setWindowTitle(caption);
  box.SetMsg(msg);
  centre(box);
  box.exec();
}

}  // namespace

TfrmMsgDlg::TfrmMsgDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      lbl_msg_(new QLabel(this)),
      btn1_(new QPushButton(QStringLiteral("确定"), this)) {
  // The static initialiser runs once, with the first box, before the font below is made.
  static const bool fonts_mapped = (InstallFontSubstitutions(), true);
  (void)fonts_mapped;
  setWindowTitle(kDefaultCaption);
  // "宋体" 12 px, drawn with Noto Serif CJK (see InstallFontSubstitutions).
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  lbl_msg_->setFont(font);
  lbl_msg_->setWordWrap(true);
  lbl_msg_->setTextFormat(Qt::PlainText);  // messages may carry service text
  lbl_msg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbl_msg_->setGeometry(18, 27, 200, 73);
  btn1_->setDefault(true);
  connect(btn1_, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(234, 152);
}

void TfrmMsgDlg::SetMsg(const QString& msg) {
  if (windowTitle().isEmpty()) setWindowTitle(kDefaultCaption);
  lbl_msg_->setText(msg);
  const QFontMetrics fm(lbl_msg_->font());
  const QRect one_line = fm.boundingRect(QRect(0, 0, 240, 180), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                         msg);
  auto g = MsgDlgLayout(one_line.width(), one_line.height(), kMsgDlgButtonWidth, kMsgDlgButtonHeight);
  // The text is measured again at the label width the layout chose, with a height large enough not
  // to limit it, plus 4 px. The second layout step then fits the label to that height.
  const int wrapped = fm.boundingRect(QRect(0, 0, g.label.width, 100000), Qt::TextWordWrap, msg).height() + 4;
  g = MsgDlgFitLabel(g, wrapped);
  setFixedSize(g.width, g.height);
  btn1_->setGeometry(g.button.left, g.button.top, g.button.width, g.button.height);
  lbl_msg_->setGeometry(g.label.left, g.label.top, g.label.width, g.label.height);
}

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  QFont::insertSubstitutions(QStringLiteral("SimSun"), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  QFont::insertSubstitutions(QStringLiteral("黑体"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
}

void SetMsgDlgMainWindow(QWidget* window) { main_window() = window; }

void ShowMsgDlg(const QString& msg, const QString& caption) {
  // The queued call captures both strings by value, since the caller's references may be gone when
  // it runs.
  if (platform::serving_cross_thread_send()) {
    // Shown from the event loop once the sender has its answer.
    QTimer::singleShot(0, qApp, [msg, caption] { show_modal(msg, caption); });
    return;
  }
  show_modal(msg, caption);
}

}  // namespace client
