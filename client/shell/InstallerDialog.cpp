#include "client/shell/InstallerDialog.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/base/DailyLog.h"
#include "client/shell/InstallerDownload.h"
#include "client/widgets/MsgDlg.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace client {

InstallerDialog::InstallerDialog(QString address, std::filesystem::path target, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), address_(std::move(address)), target_(std::move(target)) {
  setWindowTitle(QStringLiteral("系统升级"));
  setFixedSize(415, 149);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(QStringLiteral("升级列表："), this));
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("RzPanel1"));
  panel->setStyleSheet(QStringLiteral("QWidget#RzPanel1{border:1px solid #b8c4d4;background:#f6f8fb;}"));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* inner = new QVBoxLayout(panel);
  auto* row = new QHBoxLayout();
  lblDesc_ = new QLabel(panel);
  lblDesc_->setTextFormat(Qt::PlainText);
  lblProgress_ = new QLabel(QStringLiteral("0/0"), panel);
  lblProgress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(lblDesc_, 1);
  row->addWidget(lblProgress_);
  inner->addLayout(row);
  ProgressBar1_ = new QProgressBar(panel);
  ProgressBar1_->setTextVisible(false);
  ProgressBar1_->setRange(0, 1000);
  inner->addWidget(ProgressBar1_);
  root->addWidget(panel);
  auto* buttons = new QHBoxLayout();
  btnBeginUpdate_ = new QPushButton(QStringLiteral("开始升级"), this);
  btnBeginUpdate_->hide();
  btnCancel_ = new QPushButton(QStringLiteral("取消升级"), this);
  buttons->addStretch(1);
  buttons->addWidget(btnBeginUpdate_);
  buttons->addWidget(btnCancel_);
  root->addLayout(buttons);
  connect(btnBeginUpdate_, &QPushButton::clicked, this, [this] { Begin(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { CancelDownload(); });
}

InstallerDialog::~InstallerDialog() = default;

void InstallerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  cancelled_ = false;
  lblProgress_->setText(QStringLiteral("0/0"));
  lblDesc_->clear();
  ProgressBar1_->setValue(0);
  // The start button is pressed for the user a moment after the dialog shows.
  QTimer::singleShot(7, this, [this] {
    if (btnBeginUpdate_->isEnabled()) btnBeginUpdate_->click();
  });
}

void InstallerDialog::Begin() {
  if (download_) return;
  btnBeginUpdate_->setEnabled(false);
  lblDesc_->setText(QStringLiteral("正在下载：") + QString::fromStdString(target_.filename().string()));
  QPointer<InstallerDialog> self(this);
  InstallerDownload::Events events;
  // From the worker's thread: each goes on to the dialog's.
  events.progress = [self](int64_t done, int64_t total) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, done, total] {
          if (!self || self->cancelled_) return;
          self->lblProgress_->setText(QString::fromStdU16String(InstallerProgressText(done, total)));
          self->ProgressBar1_->setValue(static_cast<int>(total > 0 ? done * 1000 / total : 0));
        },
        Qt::QueuedConnection);
  };
  events.finished = [self](bool ok) {
    QMetaObject::invokeMethod(
        self.data(), [self, ok] {
          if (self) self->Finished(ok);
        },
        Qt::QueuedConnection);
  };
  download_ = std::make_unique<InstallerDownload>(address_.toStdString(), target_, std::move(events));
  download_->Start();
}

void InstallerDialog::Finished(bool ok) {
  if (cancelled_) return;
  if (ok) {
    btnBeginUpdate_->setText(QStringLiteral("完成"));
    btnBeginUpdate_->setEnabled(true);
    btnCancel_->setEnabled(false);
    done(kOk);
    return;
  }
  const QString text = QStringLiteral("下载文件失败，请重新进行升级, 或者重新下载安装！");
  if (failure_box) {
    failure_box(text);
  } else {
    ShowMsgDlg(text, QStringLiteral("信息提示"));
  }
  done(kAbort);
}

void InstallerDialog::CancelDownload() {
  cancelled_ = true;
  if (download_) download_->Cancel();
  // The worker is waited for here, so no part of the file stays behind.
  download_.reset();
  done(kCancel);
}

void InstallerDialog::closeEvent(QCloseEvent* event) {
  cancelled_ = true;
  if (download_) download_->Cancel();
  download_.reset();
  QDialog::closeEvent(event);
}

bool RunFullInstaller(const QString& address, const InstallerPorts& ports, QWidget* parent) {
  if (!InstallerAddressAllowed(address.toStdU16String())) {
    // Nothing from an address the client cannot trust is run: the user
    // gets the new version through the browser instead.
    const QString text = QStringLiteral("客户端版本过低，请在浏览器中下载安装新版本！");
    if (ports.message) {
      ports.message(text);
    } else {
      ShowMsgDlg(text, QStringLiteral("信息提示"));
    }
    if (ports.open_external) ports.open_external(address);
    return false;
  }
  const auto target = platform::program_folder() / kInstallerName;
  int result = 0;
  {
    InstallerDialog dialog(address, target, parent);
    result = ports.run_dialog ? ports.run_dialog(dialog) : dialog.exec();
  }
  std::error_code ec;
  if (result != InstallerDialog::kOk || !std::filesystem::is_regular_file(target, ec)) return false;
  if (::chmod(target.c_str(), 0700) != 0) {
    WriteDailyLog("the installer could not be made runnable");
    return false;
  }
  platform::StartOptions options;
  options.detach = true;
  const auto started = platform::start_process({target.string(), target.string()}, options);
  if (started.pid <= 0) {
    WriteDailyLog("the installer did not start: error " + std::to_string(started.error));
    return false;
  }
  return true;
}

}  // namespace client
