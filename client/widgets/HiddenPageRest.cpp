#include "client/widgets/HiddenPageRest.h"

namespace client {

HiddenPageRest::HiddenPageRest(QWebEnginePage* page, Delays delays)
    : QObject(page), page_(page), delays_(delays) {
  step_.setSingleShot(true);
  connect(&step_, &QTimer::timeout, this, [this] {
    // The browser's recommendation as it is now (a page shown or busy
    // again meanwhile was made active at once, and the step stopped).
    const auto state = page_->recommendedState();
    if (state != page_->lifecycleState()) page_->setLifecycleState(state);
  });
  connect(page_, &QWebEnginePage::recommendedStateChanged, this,
          [this](QWebEnginePage::LifecycleState state) { Recommended(state); });
}

void HiddenPageRest::Recommended(QWebEnginePage::LifecycleState state) {
  using State = QWebEnginePage::LifecycleState;
  if (state == State::Active || state == page_->lifecycleState()) {
    // Shown (the browser makes a shown page active itself), busy again, or
    // already where the browser recommends: no step is due.
    step_.stop();
    if (page_->lifecycleState() != state) page_->setLifecycleState(state);
    return;
  }
  step_.start(state == State::Frozen ? delays_.freeze : delays_.discard);
}

}  // namespace client
