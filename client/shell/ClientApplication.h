#pragma once

#include <QApplication>

namespace client {

// The client's application object: an exception that escapes an event
// handler goes to the daily log (no dialog) and the program goes on.
class ClientApplication : public QApplication {
 public:
  ClientApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace client
