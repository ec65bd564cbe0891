#include "client/shell/ClientApplication.h"

#include <exception>
#include <string>

#include "client/base/DailyLog.h"

namespace client {

ClientApplication::ClientApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ClientApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    WriteDailyLog(std::string("unhandled exception: ") + e.what());
  } catch (...) {
    WriteDailyLog("unhandled exception");
  }
  return false;
}

}  // namespace client
