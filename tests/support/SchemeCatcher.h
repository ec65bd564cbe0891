#pragma once

// A desktop handler for a made-up scheme: whatever a page hands the desktop
// for that scheme lands in `opened` instead of starting a program. And a
// click into a page that is repeated until the page shows it took it (a
// browser drops input until its first frame is up).

#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

#include "tests/support/EventLoopWait.h"

namespace testsupport {

class SchemeCatcher final : public QObject {
  Q_OBJECT
 public:
  explicit SchemeCatcher(QString scheme) : scheme_(std::move(scheme)) {
    QDesktopServices::setUrlHandler(scheme_, this, "open");
  }
  ~SchemeCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
  Q_INVOKABLE void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
  std::vector<std::string> opened;

 private:
  QString scheme_;
};

// Clicks `at` in the page behind `proxy` (a browser's focus proxy) until
// `taken` holds, giving each click half a second to show; false at the
// deadline.
inline bool ClickUntil(const std::function<QWidget*()>& proxy, QPoint at, const std::function<bool()>& taken,
                       int deadline_ms) {
  return WaitServingEvents(
      [&] {
        QWidget* target = proxy();
        if (target == nullptr) return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        return WaitServingEvents(taken, 500);
      },
      deadline_ms);
}

}  // namespace testsupport
