#include "platform/qt/QtDispatcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace platform::qt {

namespace {
// Holds a registration for its parent and ends it when the parent goes.
class TargetHolder final : public QObject {
 public:
  TargetHolder(WindowHandle handle, QObject* owner) : QObject(owner), handle_(handle) {}
  ~TargetHolder() override { unregister_target(handle_); }

 private:
  WindowHandle handle_;
};
}  // namespace

QtDispatcher::QtDispatcher(QObject* parent)
    : QObject(parent),
      // Called under the queue's lock from any thread: only schedules a pump.
      dispatcher_([this] { QCoreApplication::postEvent(this, new QEvent(pump_event())); }) {}

QtDispatcher::~QtDispatcher() = default;

QEvent::Type QtDispatcher::pump_event() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool QtDispatcher::event(QEvent* e) {
  if (e->type() != pump_event()) return QObject::event(e);
  // An exception must not unwind through the Qt event loop.
  try {
    dispatcher_.pump();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "a posted window message threw: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "a posted window message threw\n");
  }
  return true;
}

WindowHandle attach_target(QObject* owner, Handler handler) {
  Dispatcher* dispatcher = Dispatcher::current();
  if (owner == nullptr || dispatcher == nullptr) return 0;
  const WindowHandle handle = register_target(*dispatcher, std::move(handler));
  if (handle != 0) new TargetHolder(handle, owner);
  return handle;
}

}  // namespace platform::qt
