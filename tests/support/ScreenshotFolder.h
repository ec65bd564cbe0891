#pragma once

// Where a test writes its pictures: the folder CHAMBERLY_SCREENSHOTS names,
// made; empty when the variable is not set. ctest runs a test in its build
// folder, so a relative folder is taken from where the command was typed.

#include <QDir>
#include <QString>

namespace testsupport {

inline QString ScreenshotFolder() {
  QString dir = qEnvironmentVariable("CHAMBERLY_SCREENSHOTS");
  if (dir.isEmpty()) return dir;
  if (QDir::isRelativePath(dir) && qEnvironmentVariableIsSet("PWD")) {
    dir = QDir(qEnvironmentVariable("PWD")).absoluteFilePath(dir);
  }
  QDir().mkpath(dir);
  return dir;
}

}  // namespace testsupport
