#pragma once

// Shown after a snapshot was saved ("拍照"): opens the picture ("浏览") or its
// folder ("照片目录") through the desktop, then closes; "取消" closes.

#include <QDialog>
#include <QUrl>
#include <filesystem>
#include <functional>

class QPushButton;

namespace av {

class SnapshotWindow : public QDialog {
  Q_OBJECT

 public:
  // `open`: how a file URL reaches the desktop (null: QDesktopServices).
  explicit SnapshotWindow(std::function<void(const QUrl&)> open = nullptr, QWidget* parent = nullptr);

  std::filesystem::path FilePath;  // the snapshot folder
  std::filesystem::path BmpName;   // the saved file

  QPushButton* btnPath() const { return btnPath_; }
  QPushButton* btnView() const { return btnView_; }
  QPushButton* btnCancel() const { return btnCancel_; }

 private:
  std::function<void(const QUrl&)> open_;
  QPushButton* btnPath_;
  QPushButton* btnView_;
  QPushButton* btnCancel_;
};

}  // namespace av
