#include "client/av/ui/TipInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace av {

namespace {
QPointer<TipInfo>& instance() {
  static QPointer<TipInfo> tip;
  return tip;
}

QWidget* main_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<TipInfo*>(w) && w->windowType() == Qt::Window) return w;
  return nullptr;
}
}  // namespace

TipInfo::TipInfo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("提示"));
  setFixedSize(267, 111);
  setModal(true);
  lblTip_ = new QLabel(QStringLiteral("确定要关闭此麦吗？"), this);
  lblTip_->setGeometry(16, 16, 235, 40);
  lblTip_->setWordWrap(true);
  auto* yes = new QPushButton(QStringLiteral("是"), this);
  auto* no = new QPushButton(QStringLiteral("否"), this);
  yes->setGeometry(50, 70, 75, 26);
  no->setGeometry(142, 70, 75, 26);
  yes->setDefault(true);
  connect(yes, &QPushButton::clicked, this, [this] { done(1); });
  connect(no, &QPushButton::clicked, this, [this] { done(2); });
}

int TipInfo::ShowTip(const QString& ATip) {
  auto& tip = instance();
  if (!tip) tip = new TipInfo(nullptr);
  tip->lblTip_->setText(ATip);
  if (QWidget* owner = main_window()) {
    tip->move(owner->geometry().center() - QPoint(tip->width() / 2, tip->height() / 2));
  }
  const int r = tip->exec();
  return r == 1 ? 1 : 2;  // Escape and closing reject: 0
}

bool TipInfo::Showing() { return instance() && instance()->isVisible(); }

TipInfo* TipInfo::Instance() { return instance().data(); }

}  // namespace av
