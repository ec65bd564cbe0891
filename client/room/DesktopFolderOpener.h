#pragma once

// The desktop's file manager opens a folder (the chat's snapshot link), its
// viewer a file (a snapshot): as file URLs, never through a shell.

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "client/room/RoomActionPorts.h"

namespace client::room {

class DesktopFolderOpener final : public DesktopOpener {
 public:
  void OpenFolder(const std::filesystem::path& folder) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }
  void OpenFile(const std::filesystem::path& file) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
};

}  // namespace client::room
