#pragma once

// A mic's video shown larger in a floating, always-on-top tool window: three
// sizes stepped by the enlarge and shrink buttons; pressing the picture drags
// the window. Its display model is the engines' zoom hook: the engine adds
// pictures from its own thread, taken only while the window shows.

#include <QPoint>
#include <QWidget>
#include <memory>

#include "client/av/core/VideoDisplayModel.h"
#include "client/av/core/ZoomSteps.h"
#include "client/av/ui/VideoDisplay.h"

namespace client {
class TPNGButton;
}

namespace av {

class ScaleVideoWindow : public QWidget {
  Q_OBJECT

 public:
  // `model` null: a display model of its own.
  explicit ScaleVideoWindow(QWidget* owner, std::shared_ptr<VideoDisplayModel> model = nullptr);
  ~ScaleVideoWindow() override;

  // Shows the window: centred on its owner's window, or beside the owner's
  // mic frame where that place would cover the frame.
  void ShowCentred();
  void AddFrame(const uint8_t* AFrame, int32_t ASize) { model_->AddFrame(AFrame, ASize); }
  void Enlarge();
  void Shrink();

  const std::shared_ptr<VideoDisplayModel>& model() const { return model_; }
  const ZoomSteps& steps() const { return steps_; }
  QWidget* pnlMain() const { return pnlMain_; }
  client::TPNGButton* btnEnlarge() const { return enlarge_; }
  client::TPNGButton* btnShrink() const { return shrink_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void apply_size();

  QWidget* owner_;
  ZoomSteps steps_;
  std::shared_ptr<VideoDisplayModel> model_;
  QWidget* pnlMain_;
  std::unique_ptr<VideoDisplay> display_;
  client::TPNGButton* enlarge_;
  client::TPNGButton* shrink_;
  QPoint drag_from_;
  bool dragging_ = false;
};

}  // namespace av
