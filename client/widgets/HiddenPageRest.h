#pragma once

// A browser page that stays hidden gives back what it holds. After a while
// hidden it is frozen (its scripts and timers stop), and after a further
// while discarded (its renderer process ends with it); shown again it is
// active at once, and a discarded page loads its address anew. Each step
// is the browser's own recommendation, so a page that is still loading,
// plays sound or holds form input the user typed is never discarded. The
// delays keep a page the user only looked away from for a moment as it was.

#include <QObject>
#include <QTimer>
#include <QWebEnginePage>
#include <chrono>

namespace client {

class HiddenPageRest final : public QObject {
 public:
  struct Delays {
    std::chrono::milliseconds freeze{std::chrono::seconds(10)};  // hidden, until frozen
    std::chrono::milliseconds discard{std::chrono::seconds(30)};  // frozen, until discarded
  };
  // Follows `page` for its life (a child of it).
  HiddenPageRest(QWebEnginePage* page, Delays delays);

 private:
  void Recommended(QWebEnginePage::LifecycleState state);

  QWebEnginePage* page_;
  Delays delays_;
  QTimer step_;
};

}  // namespace client
