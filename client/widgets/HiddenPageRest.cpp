#include "client/widgets/HiddenPageRest.h"

namespace client {

HiddenPageRest::HiddenPageRest(QWebEnginePage* page, Delays delays)
    : QObject(page), page_(page), delays_(delays) {
  step_.setSingleShot(true);
  connect(&step_, &QTimer::timeout, this, [this] {
    // Taken only if the browser still recommends it: the page may have
    // been shown, or have started to load, meanwhile.
    const auto state = page_->recommendedState();
    if (state != QWebEnginePage::LifecycleState::Active && state != page_->lifecycleState()) {
      page_->setLifecycleState(state);
    }
  });
  connect(page_, &QWebEnginePage::recommendedStateChanged, this,
          [this](QWebEnginePage::LifecycleState state) { Recommended(state); });
}

void HiddenPageRest::Recommended(QWebEnginePage::LifecycleState state) {
  using State = QWebEnginePage::LifecycleState;
  if (state == page_->lifecycleState()) {
    step_.stop();
    return;
  }
  if (state == State::Active) {
    // Shown (the browser makes a shown page active itself) or busy again.
    step_.stop();
    if (page_->lifecycleState() != State::Active) page_->setLifecycleState(State::Active);
    return;
  }
  step_.start(state == State::Frozen ? delays_.freeze : delays_.discard);
}

}  // namespace client
