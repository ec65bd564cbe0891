#pragma once

// The desktop's file manager opens a folder (the chat's snapshot link).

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
};

}  // namespace client::room
