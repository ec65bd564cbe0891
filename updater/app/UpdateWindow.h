#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "updater/core/UpdateController.h"

namespace updater {

// The updater's only window: description, figure, bar and three buttons,
// with an animated tray icon. The update steps live in UpdateController;
// this class shows what they say and forwards the window's events.
class UpdateWindow : public QWidget, public UpdateView {
  Q_OBJECT

 public:
  // `tray`: whether to use a tray icon (false when the desktop has none).
  UpdateWindow(const UpdateContext& context, UpdateController::Options options, bool tray);
  ~UpdateWindow() override;

  UpdateController& controller() { return *controller_; }
  bool has_tray() const { return tray_ != nullptr; }
  // Where the window goes at start: hidden behind the tray icon, or
  // minimised when there is no tray to reach it from.
  void ShowAtStart();

  // UpdateView
  void SetCaption(const std::string& text) override;
  void SetDesc(const std::string& text) override;
  void SetFigure(const std::string& text) override;
  void SetBar(int64_t position, int64_t maximum) override;
  void SetButtonVisible(UpdateButton button, bool visible) override;
  void SetButtonCaption(UpdateButton button, const std::string& text) override;
  void ShowAndRaise() override;
  void HideWindow() override;
  void AwaitUser() override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  void StartTimer() override;
  void Close() override;
  void ProcessMessages() override;

  QLabel* desc_label() const { return desc_; }
  QLabel* figure_label() const { return figure_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* button(UpdateButton which) const;

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void NextFrame();

  QLabel* desc_;
  QLabel* figure_;
  QProgressBar* bar_;
  QPushButton* now_;
  QPushButton* next_;
  QPushButton* hide_;
  QTimer step_timer_;
  QTimer frame_timer_;
  QSystemTrayIcon* tray_ = nullptr;
  std::vector<QIcon> frames_;
  size_t frame_ = 0;
  int label_top_ = 12;
  int label_height_ = 12;
  std::unique_ptr<UpdateController> controller_;
};

// A nested event loop that returns after `ms`; the window paints meanwhile.
void WaitWithEvents(int64_t ms);

// The font of the window: "宋体" 12 px, through the CJK fallback font.
QFont WindowFont();

}  // namespace updater
