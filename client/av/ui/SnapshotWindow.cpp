#include "client/av/ui/SnapshotWindow.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

namespace av {

namespace {
QUrl file_url(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }
}  // namespace

SnapshotWindow::SnapshotWindow(std::function<void(const QUrl&)> open, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      open_(open ? std::move(open) : [](const QUrl& u) { QDesktopServices::openUrl(u); }) {
  setWindowTitle(QStringLiteral("拍照"));
  setFixedSize(256, 113);
  auto* label = new QLabel(QStringLiteral("拍照成功（点击浏览，浏览照片）"), this);
  label->setGeometry(12, 16, 232, 24);
  label->setAlignment(Qt::AlignCenter);
  btnPath_ = new QPushButton(QStringLiteral("照片目录"), this);
  btnView_ = new QPushButton(QStringLiteral("浏览"), this);
  btnCancel_ = new QPushButton(QStringLiteral("取消"), this);
  btnPath_->setGeometry(10, 66, 76, 28);
  btnView_->setGeometry(92, 66, 72, 28);
  btnCancel_->setGeometry(170, 66, 76, 28);
  connect(btnView_, &QPushButton::clicked, this, [this] {
    open_(file_url(BmpName));
    close();
  });
  connect(btnPath_, &QPushButton::clicked, this, [this] {
    open_(file_url(FilePath));
    close();
  });
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::close);
}

}  // namespace av
