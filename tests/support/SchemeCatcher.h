#pragma once

// A desktop handler for a made-up scheme: whatever a page hands the desktop
// for that scheme lands in `opened` instead of starting a program. A click
// into a page that is repeated until the page shows it took it (a browser
// drops input until its first frame is up). And a page with a link of that
// scheme above a link to another page, with the clicks on both.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <string>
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

// The scheme the pages below link to; a SchemeCatcher of it sees what
// reaches the desktop.
inline constexpr char kProbeScheme[] = "chamberlyprobe";

// A page titled "links" with two blocks a user can click, 300 x 100 each
// from the page's top left: a link of kProbeScheme (its click turns the
// title to "clicked"), then a link to `next` on the same site.
inline std::string SchemeLinksPage(const std::string& next) {
  return "<html><head><title>links</title></head><body style='margin:0'>"
         "<a href='" + std::string(kProbeScheme) + "://run/x' onclick=\"document.title='clicked'\""
         " style='display:block;width:300px;height:100px'>run</a>"
         "<a href='" + next + "' style='display:block;width:300px;height:100px'>next</a>"
         "</body></html>";
}

// In `view` showing SchemeLinksPage: clicks the scheme's link until the
// click shows, then the next page's link until that page (titled
// `next_title`) shows, so the first click's navigation was decided before
// the second's page.
inline ::testing::AssertionResult ClickSchemeLinkThenNext(QWebEngineView* view, const QString& next_title,
                                                          int deadline_ms) {
  if (!WaitServingEvents([&] { return view->title() == QStringLiteral("links"); }, deadline_ms))
    return ::testing::AssertionFailure() << "the links page did not show: " << view->title().toStdString();
  const auto proxy = [view] { return view->focusProxy(); };
  if (!ClickUntil(proxy, QPoint(150, 50), [&] { return view->title() == QStringLiteral("clicked"); }, deadline_ms))
    return ::testing::AssertionFailure() << "the scheme's link took no click";
  // The next page's link is taken once a load starts after the scheme's
  // link was decided (a click given again while the page loads would start
  // it over); a decided link of an unknown scheme ends as a failed load.
  WaitServingEvents([&] { return !view->page()->isLoading(); }, deadline_ms);
  bool next_started = false;
  const QMetaObject::Connection watch =
      QObject::connect(view, &QWebEngineView::loadStarted, view, [&] { next_started = true; });
  const bool taken = ClickUntil(proxy, QPoint(150, 150), [&] { return next_started; }, deadline_ms);
  QObject::disconnect(watch);
  if (!taken) return ::testing::AssertionFailure() << "the next page's link took no click";
  if (!WaitServingEvents([&] { return view->title() == next_title; }, deadline_ms))
    return ::testing::AssertionFailure() << "the next page did not show: " << view->title().toStdString();
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
