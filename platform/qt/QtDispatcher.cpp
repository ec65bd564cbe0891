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
      // Called from any thread: only schedules a pump.
      dispatcher_([this] {
        // Qt guards its event list and hands the event over with locks that
        // ThreadSanitizer cannot see (Qt is not built with it): posters take
        // a lock of ours, and the release below, acquired in event(), shows
        // the hand-over. The user-interface thread never takes that lock.
        std::lock_guard lock(post_mutex_);
        auto* e = new QEvent(pump_event());
        posted_.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(this, e);
      }) {}

QtDispatcher::~QtDispatcher() = default;

QEvent::Type QtDispatcher::pump_event() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool QtDispatcher::event(QEvent* e) {
  posted_.load(std::memory_order_acquire);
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
