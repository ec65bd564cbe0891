#pragma once

// "系统升级": the full installer's download dialog, and the run of the
// installer it fetched.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace client {

class InstallerDownload;

class InstallerDialog final : public QDialog {
 public:
  // The dialog's results: OK (the file is in place), Cancel, Abort (failed).
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  static constexpr int kAbort = 3;

  InstallerDialog(QString address, std::filesystem::path target, QWidget* parent = nullptr);
  ~InstallerDialog() override;

  // "取消升级": the transfer stops, nothing is kept.
  void CancelDownload();

  QLabel* lblDesc() const { return lblDesc_; }
  QLabel* lblProgress() const { return lblProgress_; }
  QProgressBar* progress() const { return ProgressBar1_; }
  QPushButton* btnCancel() const { return btnCancel_; }
  // The failure box (tests answer it).
  std::function<void(const QString& text)> failure_box;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Begin();
  void Finished(bool ok);

  QString address_;
  std::filesystem::path target_;
  std::unique_ptr<InstallerDownload> download_;
  bool cancelled_ = false;
  QLabel* lblDesc_;
  QLabel* lblProgress_;
  QProgressBar* ProgressBar1_;
  QPushButton* btnBeginUpdate_;
  QPushButton* btnCancel_;
};

struct InstallerPorts {
  std::function<void(const QString& text)> message;         // a box, caption "信息提示"
  std::function<void(const QString& address)> open_external;  // the system's browser
  // The dialog's run; empty: shown modally here.
  std::function<int(InstallerDialog& dialog)> run_dialog;
};

// Fetches the installer from `address` into the program folder and starts
// it when the dialog ends with OK. An address that may not be run (not
// https, not a host of the service) is handed to the system's browser after
// a box instead; nothing is fetched. True when the installer was started.
bool RunFullInstaller(const QString& address, const InstallerPorts& ports, QWidget* parent = nullptr);

}  // namespace client
