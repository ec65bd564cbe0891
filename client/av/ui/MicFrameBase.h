#pragma once

// What the receive and send mic frames' widgets share: the animated level
// picture of the title bar, the one-second countdown timer (running only
// while the frame shows and its model counts down), and a private frame's
// bottom bar, shown while the mouse is over the frame. Each frame says
// whether it is private, whether its countdown runs, which widget is its
// bottom bar and how it lays its parts out.
//
// Threads: the user-interface thread.

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <string_view>

class QMovie;

namespace client {
class TPNGButton;
}

namespace av {

class MicFrameBase : public QWidget {
  Q_OBJECT

 public:
  bool countdownActive() const { return countdown_.isActive(); }

 protected:
  explicit MicFrameBase(QWidget* parent);
  ~MicFrameBase() override;

  virtual bool frame_is_private() const = 0;
  virtual bool countdown_running() const = 0;
  virtual QWidget* bottom_bar() const = 0;
  virtual void layout_parts() = 0;

  struct TitleBar {
    QWidget* panel;
    QLabel* level;  // `level_size` square at (4, 4), scaled
    QLabel* nick;   // plain text, a hand cursor
    QLabel* time;   // "00:00", right-aligned, hidden
  };
  // The frame's light background and its title bar's parts.
  TitleBar make_title_bar(int level_size);
  // A square caption button of the frame's bars.
  static client::TPNGButton* make_caption_button(QWidget* parent, std::u16string_view caption, int size);

  // The title bar's level picture in `label`: the animated file, or nothing
  // for an empty name. Nothing changes when the file is the one shown.
  void set_level_picture(QLabel* label, const std::filesystem::path& file);
  // Starts or stops the countdown timer as the model and visibility say.
  void update_timer();
  bool hovered() const { return hovered_; }

  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

  QTimer countdown_;

 private:
  QMovie* levelMovie_ = nullptr;
  std::filesystem::path levelFile_;
  bool hovered_ = false;
};

}  // namespace av
