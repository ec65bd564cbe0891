// game URL [WIDTH [HEIGHT [CAPTION [INSTANCE]]]]: one page in a window. A
// second start with the same instance name brings the running window
// forward and ends. GAME_TRACE=1 writes what it does to standard error.

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QWebEngineView>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "client/base/AppRegistry.h"
#include "platform/Process.h"
#include "tools/game/GameArgs.h"
#include "tools/game/GameWindow.h"
#include "updater/core/StartUp.h"

namespace {

bool Tracing() {
  const char* t = std::getenv("GAME_TRACE");
  // Unset, empty and exactly "0" mean off; any other text, even "00", means on.
  return t && *t && std::string(t) != "0";
}

void Trace(const std::string& line) {
  if (Tracing()) std::cerr << "game: " << line << std::endl;
}

// Exceptions of the event loop end up as a line, never as the program's end.
class GameApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  // Qt does not support exceptions passing through its event loop, so they are stopped here; false
  // reports the event as not handled.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      std::cerr << "game: exception in the event loop: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "game: exception in the event loop" << std::endl;
    }
    return false;
  }
};

// Asks the running copy to come forward.
void AskToShow(uint32_t pid) {
  // 0 means that no other copy was found in the registry.
  if (pid == 0) return;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(game::ShowSocketName(pid)));
  // No event loop runs in a second start, so connecting and writing are driven by blocking waits
  // of at most 3 seconds each. A failure is silent, and the program ends either way.
  if (!socket.waitForConnected(3000)) return;
  socket.write("show\n");
  socket.waitForBytesWritten(3000);
  socket.disconnectFromServer();
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are read here; the application gets the program's name only.
  const std::vector<std::string> args(argv, argv + argc);
  const game::GameArgs g = game::ParseGameArgs(args, std::chrono::system_clock::now());
  // QApplication keeps a reference to this count, so it must live as long as app. With the name
  // alone, Qt cannot take a page address or caption for one of its own options.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  // Has effect only when set before the application object is created.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  GameApplication app(qt_argc, qt_argv);
  // The icon is optional and lies beside the program: "/opt/game" looks for "/opt/game.ico".
  const std::string self = platform::process_executable(::getpid());
  if (!self.empty() && QFileInfo::exists(QString::fromStdString(self + ".ico"))) {
    app.setWindowIcon(QIcon(QString::fromStdString(self + ".ico")));
  }

  client::AppRegistry registry(game::GameBlockName(g.instance), game::GameRegistryRules());
  // The rules allow a limit of up to 2; it is set to 1 before Open so that a second copy is turned
  // away.
  registry.SetMaxCount(1);
  if (!registry.Open()) {
    Trace("already running: " + g.instance);
    AskToShow(registry.FirstOther());
    return 0;
  }

  // Cut before the window is built, because its constructor centres it by the size it is given. On
  // a screen with 1920 usable pixels a width of 3000 becomes 1920; with no screen the sizes stay.
  int width = g.width, height = g.height;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = game::ClampToScreen(width, screen->availableGeometry().width());
    height = game::ClampToScreen(height, screen->availableGeometry().height());
  }
  game::GameWindow window(QString::fromStdString(g.caption), width, height,
                          QStringLiteral("game-") + QString::fromStdString(updater::InstanceName(g.instance)));
  // Declared after window and so destroyed before it, as the handlers below refer to window.
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  const QString socket_name = QString::fromStdString(game::ShowSocketName(registry.Own()));
  // A socket file left by a process that ended abruptly would make listen fail. The name carries
  // this process's own id, so no other running copy is using it.
  QLocalServer::removeServer(socket_name);
  // If listening fails the window still opens; it just cannot be called forward.
  if (server.listen(socket_name)) {
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QLocalSocket* s = server.nextPendingConnection()) {
        // The socket pointer is captured by value, since the loop variable is gone when data
        // arrives.
        QObject::connect(s, &QLocalSocket::readyRead, s, [&, s] {
          if (s->readAll().startsWith("show")) {
            Trace("show");
            window.ShowApp();
          }
        });
        // Frees each socket when its peer leaves; otherwise it would stay with the server until
        // exit.
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  window.show();
  window.Open(QString::fromStdString(g.url));
  Trace("shown " + std::to_string(window.width()) + "x" + std::to_string(window.height()) + " " + g.caption + " " +
        g.instance);
  // Loading is asynchronous and reports through the event loop, so connecting after Open misses
  // nothing.
  QObject::connect(window.view(), &QWebEngineView::loadFinished, &window,
                   [](bool ok) { Trace(ok ? "loaded" : "load failed"); });
  const int rc = app.exec();
  server.close();
  return rc;
}
