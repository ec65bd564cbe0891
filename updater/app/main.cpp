// The updater: brings the client's installation up to the version its
// update list names. Command line: name, client path, list address, flag,
// automatic ("1"), and optionally the client's process id.
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/app/UpdateWindow.h"
#include "updater/core/StartUp.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The arguments are read before Qt sees them: Qt would take "-style" or
  // "-platform" out of the positional data.
  const std::vector<std::string> args(argv, argv + argc);
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) program = fs::absolute(argv[0], ec);

  const auto context = updater::StartUp(args, program);
  if (!context) return 0;
  if (context->update_listed) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    // Not the display name: Qt appends that to every window title here.
    QApplication::setApplicationName(QString::fromStdString(context->app_name) + QStringLiteral("升级程序"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.0.1"));
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [](QSessionManager&) {
      // Logoff and shutdown cannot be told apart here.
      QMessageBox::information(nullptr, QApplication::applicationName(), QStringLiteral("关机或重启"));
    });
    {
      updater::UpdateWindow window(*context, {}, QSystemTrayIcon::isSystemTrayAvailable());
      QObject::connect(&window, &updater::UpdateWindow::closed, &app, &QCoreApplication::quit,
                       Qt::QueuedConnection);
      window.ShowAtStart();
      if (window.controller().Create()) QApplication::exec();
    }
  }
  updater::Finish(*context);
  return 0;
}
